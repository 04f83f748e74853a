#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/AppGroupCredentialIdentityStore.hpp"
#include "platform/AtomicFile.hpp"
#include "platform/CredentialIdentityStoreError.hpp"
#include "testing/FileLook.hpp"
#include "testing/HostileFiles.hpp"
#include "testing/TempDir.hpp"

namespace kavori {
namespace {

using testing::contentsOf;
using testing::modeOf;
using testing::namesIn;

PasskeyCredentialIdentity entry(int n) {
  return {"rp" + std::to_string(n) + ".example", "Acme, Engineer",
          Bytes(32, static_cast<std::uint8_t>(n)), bytesOf("user-" + std::to_string(n)),
          "ob-" + std::to_string(n)};
}

class AppGroupCredentialIdentityStoreTest : public ::testing::Test {
 protected:
  testing::TempDir temp;
  std::filesystem::path container = temp.path() / "kavori" / "groups" / "group.org.kavori";
  AppGroupCredentialIdentityStore store{container};
};

TEST_F(AppGroupCredentialIdentityStoreTest, TheListFileAsTheProviderHostReadsIt) {
  store.replaceCredentialIdentityEntries({PasskeyCredentialIdentity{
      "login.example.com", "Acme \"Labs\", Engineer", {0xFB, 0xFF}, {0x01}, "ob/1"}});

  EXPECT_EQ(contentsOf(container / "credential-identities.json"),
            R"({"passkeys":[{"relyingPartyIdentifier":"login.example.com",)"
            R"("userName":"Acme \"Labs\", Engineer","credentialID":"-_8","userHandle":"AQ",)"
            R"("recordIdentifier":"ob/1"}]})");
  EXPECT_EQ(modeOf(container), 0700u);
  EXPECT_EQ(modeOf(container / "credential-identities.json"), 0600u);
  EXPECT_EQ(namesIn(container), std::vector<std::string>{"credential-identities.json"})
      << "no temporary file is left";

  store.replaceCredentialIdentityEntries({});
  EXPECT_EQ(contentsOf(store.listFile()), R"({"passkeys":[]})");
}

TEST_F(AppGroupCredentialIdentityStoreTest, ReadsBackWhatItWroteAndNothingElse) {
  EXPECT_TRUE(store.credentialIdentityEntries().empty()) << "no file: no entries";
  const std::vector<PasskeyCredentialIdentity> entries = {entry(1), entry(2)};
  store.replaceCredentialIdentityEntries(entries);
  EXPECT_EQ(store.credentialIdentityEntries(), entries);

  const std::vector<std::string> unreadable = {
      "",
      "[]",
      R"({"passkeys":{}})",
      R"({"passkeys":[{"relyingPartyIdentifier":"a","userName":"b","credentialID":"AQ",)"
      R"("userHandle":"AQ"}]})",
      R"({"passkeys":[{"relyingPartyIdentifier":"a","userName":"b","credentialID":"A+Q",)"
      R"("userHandle":"AQ","recordIdentifier":"c"}]})",
  };
  for (const std::string& contents : unreadable) {
    SCOPED_TRACE(contents);
    try {
      (void)AppGroupCredentialIdentityStore::decoded(contents);
      ADD_FAILURE() << "read";
    } catch (const CredentialIdentityStoreError& error) {
      EXPECT_EQ(error.kind(), CredentialIdentityStoreErrorCase::unreadable);
    }
  }
}

// A list that is not the person's own plain file is not read: a link to
// another list, a FIFO (its opening waited for a writer for ever), a
// gigabyte (read whole before), a file another user placed.
TEST_F(AppGroupCredentialIdentityStoreTest, AListThatIsNotThePersonsOwnPlainFileIsUnreadable) {
  namespace fs = std::filesystem;
  const fs::path elsewhere = temp.path() / "elsewhere.json";
  std::ofstream(elsewhere) << AppGroupCredentialIdentityStore::encoded({entry(1)});
  const std::pair<const char*, std::function<bool()>> plantings[] = {
      {"a link to a list elsewhere",
       [&] {
         testing::plantLink(store.listFile(), elsewhere);
         return true;
       }},
      {"a FIFO",
       [&] {
         testing::plantFIFO(store.listFile());
         return true;
       }},
      {"a gigabyte",
       [&] {
         testing::plantGigabyte(store.listFile());
         return true;
       }},
      {"another user's",
       [&] {
         fs::copy_file(elsewhere, store.listFile());
         return testing::giveToAnotherUser(store.listFile());
       }},
  };
  for (const auto& [what, plant] : plantings) {
    SCOPED_TRACE(what);
    fs::create_directories(container);
    fs::remove(store.listFile());
    if (!plant()) continue;  // no second user: only root can make one
    try {
      (void)store.credentialIdentityEntries();
      ADD_FAILURE() << "read";
    } catch (const CredentialIdentityStoreError& error) {
      EXPECT_EQ(error.kind(), CredentialIdentityStoreErrorCase::unreadable);
    }
  }
}

TEST_F(AppGroupCredentialIdentityStoreTest, TheSwitchIsTheFlagFileBesideTheList) {
  EXPECT_FALSE(store.state().isEnabled);
  store.setEnabled(true);
  store.setEnabled(true);
  EXPECT_TRUE(store.state().isEnabled);
  EXPECT_TRUE(std::filesystem::is_regular_file(container / "credential-provider-enabled"));
  EXPECT_EQ(modeOf(container / "credential-provider-enabled"), 0600u);
  store.setEnabled(false);
  store.setEnabled(false);
  EXPECT_FALSE(store.state().isEnabled);

  std::filesystem::create_directory(store.enabledFlag());
  EXPECT_FALSE(store.state().isEnabled) << "only a file turns it on";
}

TEST_F(AppGroupCredentialIdentityStoreTest, AFailedReplacementLeavesTheListAsItWas) {
  store.replaceCredentialIdentityEntries({entry(1)});
  const std::string before = contentsOf(store.listFile());

  PasskeyCredentialIdentity notUTF8 = entry(2);
  notUTF8.userName = "Acme \xC3";
  EXPECT_THROW(store.replaceCredentialIdentityEntries({notUTF8}), CredentialIdentityStoreError);
  EXPECT_EQ(contentsOf(store.listFile()), before);

  // A folder where the file goes: the rename fails, after the data was written.
  AppGroupCredentialIdentityStore blocked(temp.path() / "blocked");
  std::filesystem::create_directories(blocked.listFile() / "inside");
  EXPECT_THROW(blocked.replaceCredentialIdentityEntries({entry(1)}), CredentialIdentityStoreError);
  EXPECT_EQ(namesIn(temp.path() / "blocked"),
            std::vector<std::string>{"credential-identities.json"})
      << "the temporary file is removed";
}

TEST_F(AppGroupCredentialIdentityStoreTest, AConcurrentReaderNeverSeesAPartialList) {
  std::vector<PasskeyCredentialIdentity> small = {entry(1)};
  std::vector<PasskeyCredentialIdentity> large;
  for (int n = 0; n < 1000; ++n) large.push_back(entry(n % 250));
  store.replaceCredentialIdentityEntries(small);

  std::atomic<bool> writing{true};
  std::atomic<int> reads{0};
  std::set<std::size_t> sizesSeen;
  std::string failure;
  std::thread reader([&] {
    const AppGroupCredentialIdentityStore host(container);
    while (writing || reads < 20) {
      try {
        sizesSeen.insert(host.credentialIdentityEntries().size());
      } catch (const std::exception& error) {
        failure = error.what();
        return;
      }
      ++reads;
    }
  });
  for (int round = 0; round < 40 && failure.empty(); ++round) {
    store.replaceCredentialIdentityEntries(round % 2 == 0 ? large : small);
  }
  writing = false;
  reader.join();

  EXPECT_EQ(failure, "");
  EXPECT_GE(reads.load(), 20);
  for (const std::size_t size : sizesSeen) EXPECT_TRUE(size == 1 || size == 1000) << size;
}

}  // namespace
}  // namespace kavori
