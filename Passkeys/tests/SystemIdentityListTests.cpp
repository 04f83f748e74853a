/*
 * Tests how passkey rows reach the system's list of credential identities, in two stages. The
 * first test turns rows into identities and checks the name shown for each. The others pass
 * identities through the adapter to a store that keeps its list in a temporary folder, then read
 * the store or the captured log. The store must be enabled before a replacement, or the adapter
 * only logs that nothing was listed.
 */
#include <gtest/gtest.h>

#include <asio/io_context.hpp>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "AppFoundation/Base64URL.hpp"
#include "CredentialsFixture.hpp"
#include "Passkeys/ASCredentialIdentityStoreAdapter.hpp"
#include "Passkeys/SystemCredentialIdentityStoreError.hpp"
#include "platform/AppGroupCredentialIdentityStore.hpp"
#include "platform/CredentialIdentityStoreError.hpp"
#include "testing/Async.hpp"
#include "testing/CaptureLogSink.hpp"
#include "testing/TempDir.hpp"

namespace kavori {
namespace {

TEST(SystemIdentitiesTest, OneEntryPerRowNamedByOrganizationAndJobTitle) {
  // All rows get the same credential id and organization name, so the expected entries differ only
  // by slot and job title.
  auto row = [](std::string orbadgeId, std::string rpId, std::optional<std::string> jobTitle) {
    PasskeyRow r = testing::rowOf(std::move(orbadgeId), std::move(rpId), testing::credentialOf(1));
    r.organizationName = "Acme (staging)";
    r.jobTitle = std::move(jobTitle);
    return r;
  };
  testing::SessionScript session;
  const DevicePasskeyCredentials credentials(std::make_shared<testing::InMemoryPasskeyRows>(),
                                             std::make_shared<testing::ScriptedKeyStore>(),
                                             session.function(), std::make_shared<NoDiagnostics>());
  // The rows cover a job title that is present, empty and absent. The last two must give the same
  // name, without a trailing comma. Orbadge A appears twice and rpId one.example twice, so merging
  // by either one alone would lose an entry.
  const std::vector<PasskeyRow> rows = {row("A", "one.example", "Engineer"),
                                        row("A", "two.example", ""),
                                        row("B", "one.example", std::nullopt)};

  const std::vector<SystemCredentialIdentity> identities = credentials.systemIdentities(rows);

  const std::string id = testing::credentialOf(1);
  // The first row's handle is expected in all three entries, which relies on rowOf giving the same
  // handle whatever the slot.
  const std::string handle = rows.front().userHandle;
  EXPECT_EQ(identities, (std::vector<SystemCredentialIdentity>{
                            {"one.example", "Acme (staging), Engineer", id, handle, "A"},
                            {"two.example", "Acme (staging)", id, handle, "A"},
                            {"one.example", "Acme (staging)", id, handle, "B"},
                        }));
}

class CredentialIdentityStoreAdapterTest : public ::testing::Test {
 protected:
  // entry(1) is "rp1.example" with 32 bytes of value 1 as credential id, "user-1" as user handle
  // and "ob-1" as record identifier. The two binary fields are base64url text here and raw bytes
  // once stored.
  static SystemCredentialIdentity entry(std::uint8_t n) {
    return {"rp" + std::to_string(n) + ".example", "Acme, Engineer", base64URLEncode(Bytes(32, n)),
            base64URLEncode(bytesOf("user-" + std::to_string(n))), "ob-" + std::to_string(n)};
  }
  void replace(std::vector<SystemCredentialIdentity> identities) {
    testing::runAsync(io, adapter.replaceCredentialIdentities(std::move(identities)));
  }
  // Each line is the level name, a space and the redacted message. Only records of the adapter's
  // own category are collected.
  std::vector<std::string> logged() {
    std::vector<std::string> out;
    for (const auto& r : capture.sink().records("ASCredentialIdentityStoreAdapter")) {
      out.push_back(logLevelName(r.level).data() + std::string(" ") + r.redacted());
    }
    return out;
  }

  // The order matters: the container path comes from temp, the store from the path, and the
  // adapter from the store and the workers. Destruction runs the other way, so the folder outlives
  // the store that writes in it.
  testing::TempDir temp;
  std::filesystem::path container = temp.path() / "groups" / "group.org.kavori";
  std::shared_ptr<AppGroupCredentialIdentityStore> store =
      std::make_shared<AppGroupCredentialIdentityStore>(container);
  asio::io_context io;
  WorkerPool workers{2};
  ASCredentialIdentityStoreAdapter adapter{store, workers};
  testing::ScopedLogCapture capture;
};

TEST_F(CredentialIdentityStoreAdapterTest, WithTheProviderOffNothingIsWrittenOrChecked) {
  SystemCredentialIdentity malformed = entry(3);
  // Decoding this id would throw. That replace() returns normally shows the provider's state is
  // looked at before any entry is decoded; the malformed entry still counts among the 3 rows
  // logged.
  malformed.credentialId = "not base64url!";
  replace({entry(1), entry(2), malformed});

  EXPECT_FALSE(std::filesystem::exists(store->listFile()));
  EXPECT_EQ(logged(), std::vector<std::string>{"default provider off; 3 rows not listed"});
}

TEST_F(CredentialIdentityStoreAdapterTest, WithTheProviderOnTheWholeListIsReplaced) {
  store->setEnabled(true);
  replace({entry(1), entry(2)});
  EXPECT_EQ(store->credentialIdentityEntries(),
            (std::vector<PasskeyCredentialIdentity>{
                {"rp1.example", "Acme, Engineer", Bytes(32, 1), bytesOf("user-1"), "ob-1"},
                {"rp2.example", "Acme, Engineer", Bytes(32, 2), bytesOf("user-2"), "ob-2"},
            }));

  // One entry after two: the earlier entries must disappear, not be merged with the new one.
  replace({entry(3)});
  ASSERT_EQ(store->credentialIdentityEntries().size(), 1u);
  EXPECT_EQ(store->credentialIdentityEntries().front().recordIdentifier, "ob-3");

  replace({});
  EXPECT_TRUE(store->credentialIdentityEntries().empty()) << "an empty list removes every entry";
  EXPECT_TRUE(logged().empty());
}

TEST_F(CredentialIdentityStoreAdapterTest, OneMalformedEntryWritesNothing) {
  store->setEnabled(true);
  // A known list is put in place first, so the test can tell a list left untouched from one that
  // was emptied or partly written.
  replace({entry(9)});
  std::vector<SystemCredentialIdentity> ten;
  for (std::uint8_t n = 1; n <= 10; ++n) ten.push_back(entry(n));
  // Index 6 is the entry for n = 7, with padding followed by another character. Six good entries
  // precede it and three follow, so writing entries while decoding them would leave a trace.
  ten[6].userHandle = "dXNlcg==x";

  EXPECT_THROW(replace(ten), SystemCredentialIdentityStoreError);
  ASSERT_EQ(store->credentialIdentityEntries().size(), 1u);
  EXPECT_EQ(store->credentialIdentityEntries().front().recordIdentifier, "ob-9");
}

TEST_F(CredentialIdentityStoreAdapterTest, TheStoresRefusalIsThrownAsItIs) {
  store->setEnabled(true);
  replace({entry(1)});
  // The list file's name taken by a folder: the new list cannot be put in place.
  std::filesystem::remove(store->listFile());
  std::filesystem::create_directory(store->listFile());
  // The file inside keeps the folder from being empty, so it can be neither removed nor replaced
  // as an empty folder could.
  std::ofstream(store->listFile() / "keep") << "x";
  try {
    replace({entry(2)});
    FAIL() << "the replacement succeeded";
  } catch (const CredentialIdentityStoreError& error) {
    // The store's own error type arrives here, unlike the malformed entry above, which the adapter
    // reports as SystemCredentialIdentityStoreError.
    EXPECT_EQ(error.kind(), CredentialIdentityStoreErrorCase::unwritable);
  }
}

}  // namespace
}  // namespace kavori
