#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/Keychain.hpp"
#include "platform/MasterKey.hpp"
#include "testing/CaptureLogSink.hpp"
#include "testing/HostileFiles.hpp"
#include "testing/TempDir.hpp"

namespace kavori {
namespace {

namespace fs = std::filesystem;
using testing::ScopedLogCapture;
using testing::TempDir;

unsigned modeOf(const fs::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return 0;
  return info.st_mode & 07777;
}

Bytes fileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool contains(const Bytes& haystack, std::string_view needle) {
  return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) !=
         haystack.end();
}

KeychainQuery queryFor(std::string service, std::optional<std::string> account,
                       std::optional<std::string> accessGroup = std::nullopt) {
  KeychainQuery query;
  query.service = std::move(service);
  query.account = std::move(account);
  query.accessGroup = std::move(accessGroup);
  return query;
}

KeychainItem itemFor(std::string service, std::string account, std::string_view data,
                     std::optional<std::string> accessGroup = std::nullopt,
                     std::optional<std::string_view> tag = std::nullopt) {
  KeychainItem item;
  item.service = std::move(service);
  item.account = std::move(account);
  item.accessGroup = std::move(accessGroup);
  item.data = bytesOf(data);
  if (tag) item.generic = bytesOf(*tag);
  item.accessible = KeychainAccessibility::afterFirstUnlockThisDeviceOnly;
  return item;
}

// A keeper that stands in for the Secret Service: it answers or not, as told.
class FakeKeeper final : public MasterKeyKeeper {
 public:
  explicit FakeKeeper(std::string name) : name_(std::move(name)) {}
  std::string name() const override { return name_; }
  std::optional<MasterKey> load() override {
    if (!answers) throw MasterKeyKeeperError(MasterKeyKeeperErrorCase::notAnswering, "test");
    return key;
  }
  void store(const MasterKey& k) override {
    if (!answers) throw MasterKeyKeeperError(MasterKeyKeeperErrorCase::notAnswering, "test");
    ++stores;
    key = k;
  }

  bool answers = true;
  std::optional<MasterKey> key;
  int stores = 0;

 private:
  std::string name_;
};

class KeychainTest : public ::testing::Test {
 protected:
  fs::path directory() const { return temp.path() / "data" / "kavori"; }
  fs::path database() const { return Keychain::databasePath(directory()); }
  fs::path keyFile() const { return Keychain::keyFilePath(directory()); }

  std::shared_ptr<Keychain> open(std::vector<std::shared_ptr<MasterKeyKeeper>> keepers = {}) const {
    if (keepers.empty()) keepers.push_back(std::make_shared<FileMasterKeyKeeper>(keyFile()));
    return std::make_shared<Keychain>(directory(), std::move(keepers),
                                      std::make_shared<SystemRandom>());
  }

  static std::optional<Bytes> read(Keychain& keychain, const KeychainQuery& query,
                                   KeychainStatus& status) {
    std::optional<Bytes> data;
    status = keychain.copyMatching(query, &data);
    return data;
  }

  static std::optional<std::string> readText(Keychain& keychain, const KeychainQuery& query) {
    KeychainStatus status = 0;
    const auto data = read(keychain, query, status);
    if (status != errSecSuccess || !data) return std::nullopt;
    return textOf(*data);
  }

  // Changes the database behind the keychain's back, as a damaged disk or
  // another program would.
  void tamper(const std::string& sql) const {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(database().c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    const std::string message = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    ASSERT_EQ(rc, SQLITE_OK) << message;
  }

  TempDir temp;
};

TEST_F(KeychainTest, MakesItsPrivateFolderAndFilesOnFirstUseOnly) {
  const auto keychain = open();
  EXPECT_FALSE(fs::exists(directory()));

  ASSERT_EQ(keychain->add(itemFor("svc", "a", "value")), errSecSuccess);
  EXPECT_EQ(modeOf(directory()), 0700u);
  EXPECT_EQ(modeOf(database()), 0600u);
  EXPECT_EQ(modeOf(keyFile()), 0600u);
  EXPECT_EQ(fileBytes(keyFile()).size(), MasterKey::size);
  // The journal files take the database's mode.
  EXPECT_EQ(modeOf(database().string() + "-wal"), 0600u);
  EXPECT_EQ(modeOf(database().string() + "-shm"), 0600u);
}

TEST_F(KeychainTest, AnswersWithThePlatformStatuses) {
  const auto keychain = open();
  const auto a = queryFor("svc", "a");
  KeychainStatus status = 0;

  EXPECT_FALSE(read(*keychain, a, status));
  EXPECT_EQ(status, errSecItemNotFound);
  EXPECT_EQ(keychain->update(a, {bytesOf("x"), std::nullopt, std::nullopt}), errSecItemNotFound);
  EXPECT_EQ(keychain->remove(a), errSecItemNotFound);

  EXPECT_EQ(keychain->add(itemFor("svc", "a", "one", std::nullopt, "t1")), errSecSuccess);
  EXPECT_EQ(keychain->add(itemFor("svc", "a", "two")), errSecDuplicateItem);
  EXPECT_EQ(readText(*keychain, a), "one");
  EXPECT_EQ(keychain->copyMatching(a, nullptr), errSecSuccess);

  auto taggedOther = a;
  taggedOther.generic = bytesOf("t2");
  EXPECT_EQ(keychain->update(taggedOther, {bytesOf("x"), std::nullopt, std::nullopt}),
            errSecItemNotFound);
  EXPECT_EQ(keychain->copyMatching(taggedOther, nullptr), errSecItemNotFound);
  auto tagged = a;
  tagged.generic = bytesOf("t1");
  EXPECT_EQ(keychain->update(tagged, {bytesOf("three"), std::nullopt, bytesOf("t2")}),
            errSecSuccess);
  EXPECT_EQ(readText(*keychain, taggedOther), "three");
  EXPECT_EQ(keychain->update(a, {}), errSecParam);

  EXPECT_EQ(keychain->remove(a), errSecSuccess);
  EXPECT_EQ(keychain->remove(a), errSecItemNotFound);
}

TEST_F(KeychainTest, EmptyValuesAndEmptyTagsAreKeptAsSuch) {
  const auto keychain = open();
  ASSERT_EQ(keychain->add(itemFor("svc", "empty", "", std::nullopt, "")), errSecSuccess);
  ASSERT_EQ(keychain->add(itemFor("svc", "untagged", "v")), errSecSuccess);

  KeychainStatus status = 0;
  const auto empty = read(*keychain, queryFor("svc", "empty"), status);
  EXPECT_EQ(status, errSecSuccess);
  EXPECT_EQ(empty, Bytes{});

  // An empty tag is a tag; an item without one never matches a tag.
  auto emptyTag = queryFor("svc", std::nullopt);
  emptyTag.generic = Bytes{};
  EXPECT_EQ(readText(*keychain, emptyTag), "");
  emptyTag.account = "untagged";
  EXPECT_EQ(keychain->copyMatching(emptyTag, nullptr), errSecItemNotFound);
}

TEST_F(KeychainTest, KeepsNoValueInTheClearOnDisk) {
  const auto keychain = open();
  const std::string token = "kavori-token-" + hexEncode(SystemRandom().bytes(12));
  std::string large;
  while (large.size() < 2048) large += token;
  const std::string replaced = "kavori-replaced-" + hexEncode(SystemRandom().bytes(12));

  ASSERT_EQ(keychain->add(itemFor("svc", "large", large)), errSecSuccess);
  ASSERT_EQ(keychain->add(itemFor("svc", "small", token, "group")), errSecSuccess);
  ASSERT_EQ(
      keychain->update(queryFor("svc", "small"), {bytesOf(replaced), std::nullopt, bytesOf("tag")}),
      errSecSuccess);
  ASSERT_EQ(readText(*keychain, queryFor("svc", "large")), large);
  ASSERT_EQ(readText(*keychain, queryFor("svc", "small")), replaced);

  const std::vector<fs::path> files{database(), database().string() + "-wal",
                                    database().string() + "-shm"};
  ASSERT_TRUE(contains(fileBytes(files[1]), "svc")) << "the write is expected in the WAL file";
  for (const auto& file : files) {
    const Bytes bytes = fileBytes(file);
    EXPECT_FALSE(contains(bytes, token)) << file;
    EXPECT_FALSE(contains(bytes, replaced)) << file;
  }

  // Also once the journal has been folded into the database.
  tamper("PRAGMA wal_checkpoint(TRUNCATE)");
  const Bytes folded = fileBytes(database());
  EXPECT_TRUE(contains(folded, "svc"));
  EXPECT_FALSE(contains(folded, token));
  EXPECT_FALSE(contains(folded, replaced));
}

struct Tampering {
  const char* name;
  // What the damaged item's value becomes (an SQL expression over the row).
  const char* newData;
};

void PrintTo(const Tampering& tampering, std::ostream* out) {
  *out << tampering.name;
}

class KeychainTamperingTest : public KeychainTest,
                              public ::testing::WithParamInterface<Tampering> {};

TEST_P(KeychainTamperingTest, AValueThatDoesNotOpenReadsAsAFailureNeverAsBytes) {
  const auto keychain = open();
  ASSERT_EQ(keychain->add(itemFor("svc", "a", "value of a", "g1")), errSecSuccess);
  ASSERT_EQ(keychain->add(itemFor("svc", "b", "value of b", "g1")), errSecSuccess);
  ASSERT_EQ(keychain->add(itemFor("svc", "b", "b of g2", "g2")), errSecSuccess);
  ASSERT_EQ(keychain->add(itemFor("other", "b", "b of other", "g1")), errSecSuccess);

  tamper(std::string("UPDATE items SET data = ") + GetParam().newData +
         " WHERE service = 'svc' AND account = 'b' AND access_group = 'g1'");

  const auto damaged = queryFor("svc", "b", "g1");
  KeychainStatus status = 0;
  const auto data = read(*keychain, damaged, status);
  EXPECT_EQ(status, errSecInvalidKeychain);
  EXPECT_FALSE(data);
  // The item is still there; only its value is refused, and nothing else is.
  EXPECT_EQ(keychain->copyMatching(damaged, nullptr), errSecSuccess);
  EXPECT_EQ(readText(*keychain, queryFor("svc", "a")), "value of a");
  EXPECT_EQ(readText(*keychain, queryFor("svc", "b", "g2")), "b of g2");
}

// The sealed form: version (1) | nonce (12) | ciphertext | tag (16).
constexpr const char* flipped(int position) {
  switch (position) {
    case 5:
      return "substr(data, 1, 4) || CASE WHEN substr(data, 5, 1) = X'00' THEN X'01' ELSE X'00' END "
             "|| "
             "substr(data, 6)";
    case 20:
      return "substr(data, 1, 19) || CASE WHEN substr(data, 20, 1) = X'00' THEN X'01' ELSE X'00' "
             "END || "
             "substr(data, 21)";
    default:
      return "substr(data, 1, length(data) - 1) || CASE WHEN substr(data, -1, 1) = X'00' THEN "
             "X'01' ELSE "
             "X'00' END";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Damage, KeychainTamperingTest,
    ::testing::Values(
        Tampering{"FlippedNonceByte", flipped(5)}, Tampering{"FlippedCiphertextByte", flipped(20)},
        Tampering{"FlippedTagByte", flipped(-1)}, Tampering{"Truncated", "substr(data, 1, 20)"},
        Tampering{"UnknownFormat", "X'02' || substr(data, 2)"},
        // Longer than any value written: not even read.
        Tampering{"LongerThanAnyValue", "zeroblob(300000)"},
        Tampering{"ValueOfAnotherAccount",
                  "(SELECT data FROM items WHERE service = 'svc' AND account = 'a')"},
        Tampering{"ValueOfAnotherGroup",
                  "(SELECT data FROM items WHERE service = 'svc' AND account = 'b' AND "
                  "access_group = 'g2')"},
        Tampering{"ValueOfAnotherService", "(SELECT data FROM items WHERE service = 'other')"}),
    [](const ::testing::TestParamInfo<Tampering>& info) { return std::string(info.param.name); });

TEST_F(KeychainTest, AKeyThatDoesNotOpenTheKeychainIsRefusedAndNothingIsWrittenUnderIt) {
  ASSERT_EQ(open()->add(itemFor("svc", "a", "value")), errSecSuccess);
  const Bytes key = fileBytes(keyFile());

  {
    std::ofstream out(keyFile(), std::ios::binary | std::ios::trunc);
    const Bytes other = SystemRandom().bytes(MasterKey::size);
    out.write(reinterpret_cast<const char*>(other.data()),
              static_cast<std::streamsize>(other.size()));
  }
  const auto wrongKey = open();
  KeychainStatus status = 0;
  EXPECT_FALSE(read(*wrongKey, queryFor("svc", "a"), status));
  EXPECT_EQ(status, errSecInvalidKeychain);
  EXPECT_EQ(wrongKey->add(itemFor("svc", "b", "value")), errSecInvalidKeychain);

  // A lost key file is not replaced by a new key.
  fs::remove(keyFile());
  EXPECT_EQ(open()->add(itemFor("svc", "b", "value")), errSecInvalidKeychain);
  EXPECT_FALSE(fs::exists(keyFile()));

  {
    std::ofstream out(keyFile(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(key.data()), static_cast<std::streamsize>(key.size()));
  }
  // Put back as a private key is: the person's alone.
  fs::permissions(keyFile(), fs::perms::owner_read | fs::perms::owner_write);
  const auto restored = open();
  EXPECT_EQ(readText(*restored, queryFor("svc", "a")), "value");
  EXPECT_EQ(restored->copyMatching(queryFor("svc", "b"), nullptr), errSecItemNotFound);
}

// Something else where a file of the keychain should be: a link to a good
// one elsewhere, a FIFO (SQLite's first read, or the key file's opening,
// waited for a writer for ever), a gigabyte, a file another user could have
// written or placed. Each is refused with a line that says why, and is left
// as it was.
struct Planting {
  const char* what;
  // Puts it at the file; false when it cannot be made here.
  std::function<bool(const fs::path& file, const fs::path& good)> plant;
  const char* reason;
};

bool writeCopy(const fs::path& file, const fs::path& good, fs::perms mode) {
  fs::copy_file(good, file);
  fs::permissions(file, mode);
  return true;
}

const fs::perms rw = fs::perms::owner_read | fs::perms::owner_write;
const fs::perms rwr = rw | fs::perms::group_read | fs::perms::others_read;

const Planting linkToAGoodOne{"a link to a good one",
                              [](const fs::path& f, const fs::path& g) {
                                testing::plantLink(f, g);
                                return true;
                              },
                              "is a symbolic link"};
const Planting aFIFO{"a FIFO",
                     [](const fs::path& f, const fs::path&) {
                       testing::plantFIFO(f);
                       return true;
                     },
                     "is a FIFO"};
const Planting anotherUsers{"another user's, readable by all",
                            [](const fs::path& f, const fs::path& g) {
                              return writeCopy(f, g, rwr) && testing::giveToAnotherUser(f);
                            },
                            "belongs to user 65534"};

// What a planted file is, to tell that it was left as it was: its kind, and
// its bytes when it holds few (the gigabyte, its size).
struct Planted {
  fs::file_type type;
  Bytes bytes;
  std::uintmax_t size = 0;

  static Planted at(const fs::path& file) {
    Planted planted{fs::symlink_status(file).type(), {}};
    if (planted.type != fs::file_type::regular) return planted;
    planted.size = fs::file_size(file);
    if (planted.size < 4096) planted.bytes = fileBytes(file);
    return planted;
  }
  bool operator==(const Planted&) const = default;
};

TEST_F(KeychainTest, AKeyFileThatIsNotThePersonsAloneOpensNothingAndIsLeftAsItIs) {
  ASSERT_EQ(open()->add(itemFor("svc", "a", "value")), errSecSuccess);
  const fs::path good = temp.path() / "good.key";
  fs::copy_file(keyFile(), good);
  const Planting plantings[] = {
      linkToAGoodOne,
      aFIFO,
      {"a gigabyte",
       [](const fs::path& f, const fs::path&) {
         testing::plantGigabyte(f);
         return true;
       },
       "holds more than the 32 bytes read"},
      {"the key, readable by others",
       [](const fs::path& f, const fs::path& g) { return writeCopy(f, g, rwr); },
       "has mode 0644, open to the group or others"},
      anotherUsers,
  };
  for (const Planting& planting : plantings) {
    SCOPED_TRACE(planting.what);
    fs::remove(keyFile());
    if (!planting.plant(keyFile(), good)) continue;  // no second user: only root can make one
    const Planted planted = Planted::at(keyFile());
    ScopedLogCapture log;
    const auto keychain = open();
    KeychainStatus status = 0;
    EXPECT_FALSE(read(*keychain, queryFor("svc", "a"), status));
    EXPECT_EQ(status, errSecInvalidKeychain);
    EXPECT_EQ(keychain->add(itemFor("svc", "b", "value")), errSecInvalidKeychain);
    EXPECT_TRUE(Planted::at(keyFile()) == planted) << "left as it was";
    const auto lines = log.sink().records("keychain");
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const LogRecord& r) {
      return r.redacted().starts_with(std::string("The keychain's key file is refused: it ") +
                                      planting.reason);
    })) << planting.reason;
  }
  fs::remove(keyFile());
  fs::copy_file(good, keyFile());
  EXPECT_EQ(readText(*open(), queryFor("svc", "a")), "value");
}

TEST_F(KeychainTest, ADatabaseThatIsNotThePersonsOwnPlainFileIsRefusedAndLeftAsItIs) {
  ASSERT_EQ(open()->add(itemFor("svc", "a", "value")), errSecSuccess);
  const fs::path good = temp.path() / "good.db";
  fs::copy_file(database(), good);
  const Planting plantings[] = {
      linkToAGoodOne,
      aFIFO,
      {"writable by the group",
       [](const fs::path& f, const fs::path& g) {
         return writeCopy(f, g, rw | fs::perms::group_write);
       },
       "has mode 0620, writable by the group or others"},
      anotherUsers,
  };
  for (const Planting& planting : plantings) {
    SCOPED_TRACE(planting.what);
    fs::remove(database());
    if (!planting.plant(database(), good)) continue;  // no second user: only root can make one
    const Planted planted = Planted::at(database());
    ScopedLogCapture log;
    EXPECT_EQ(open()->copyMatching(queryFor("svc", "a"), nullptr), errSecInvalidKeychain);
    EXPECT_TRUE(Planted::at(database()) == planted) << "left as it was";
    if (planted.type == fs::file_type::regular) {
      EXPECT_NE(modeOf(database()), 0600u) << "tightened";
    }
    const auto lines = log.sink().records("keychain");
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const LogRecord& r) {
      return r.redacted().starts_with(std::string("The keychain's database is refused: it ") +
                                      planting.reason);
    })) << planting.reason;
  }
}

TEST_F(KeychainTest, AValueLongerThanAnyTheKeychainHoldsIsNotWritten) {
  const auto keychain = open();
  const std::string longest(Keychain::maximumValueLength, 'v');
  ASSERT_EQ(keychain->add(itemFor("svc", "a", longest)), errSecSuccess);
  EXPECT_EQ(readText(*keychain, queryFor("svc", "a")), longest);
  EXPECT_EQ(keychain->add(itemFor("svc", "b", longest + "v")), errSecParam);
  KeychainAttributeChanges changes;
  changes.data = bytesOf(longest + "v");
  EXPECT_EQ(keychain->update(queryFor("svc", "a"), changes), errSecParam);
  EXPECT_EQ(readText(*keychain, queryFor("svc", "a")), longest);
}

TEST_F(KeychainTest, AKeyFileOfTheWrongSizeIsRefused) {
  fs::create_directories(directory());
  std::ofstream(keyFile(), std::ios::binary) << "short";
  EXPECT_EQ(open()->add(itemFor("svc", "a", "value")), errSecInvalidKeychain);
  EXPECT_EQ(fileBytes(keyFile()), bytesOf("short"));
}

TEST_F(KeychainTest, TheFirstKeeperThatAnswersKeepsTheKeyAndOneLineSaysWhich) {
  const auto service = std::make_shared<FakeKeeper>("Secret Service");
  const auto file = std::make_shared<FileMasterKeyKeeper>(keyFile());
  {
    ScopedLogCapture log;
    const auto keychain = open({service, file});
    ASSERT_EQ(keychain->add(itemFor("svc", "a", "value")), errSecSuccess);
    ASSERT_EQ(readText(*keychain, queryFor("svc", "a")), "value");

    EXPECT_EQ(service->stores, 1);
    EXPECT_FALSE(fs::exists(keyFile()));
    const auto lines = log.sink().records("keychain");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].subsystem, platformLogSubsystem);
    EXPECT_EQ(lines[0].level, LogLevel::defaultLevel);
    EXPECT_EQ(lines[0].redacted(), "Keychain master key kept by Secret Service");
  }

  // It stays the keeper: when it does not answer, the keychain waits for it
  // rather than start a second key in the file.
  service->answers = false;
  EXPECT_EQ(open({service, file})->copyMatching(queryFor("svc", "a"), nullptr),
            errSecInteractionNotAllowed);
  EXPECT_FALSE(fs::exists(keyFile()));
  service->answers = true;
  EXPECT_EQ(readText(*open({service, file}), queryFor("svc", "a")), "value");
}

TEST_F(KeychainTest, WithoutAnAnsweringSecretServiceTheKeyFileKeepsTheKeyFromThenOn) {
  const auto service = std::make_shared<FakeKeeper>("Secret Service");
  service->answers = false;
  const auto file = std::make_shared<FileMasterKeyKeeper>(keyFile());
  {
    ScopedLogCapture log;
    ASSERT_EQ(open({service, file})->add(itemFor("svc", "a", "value")), errSecSuccess);
    const auto lines = log.sink().records("keychain");
    const auto kept = std::count_if(lines.begin(), lines.end(), [](const LogRecord& r) {
      return r.level == LogLevel::defaultLevel &&
             r.redacted() == "Keychain master key kept by key file";
    });
    EXPECT_EQ(kept, 1);
  }
  EXPECT_TRUE(fs::exists(keyFile()));

  // A Secret Service that answers later does not take over.
  service->answers = true;
  EXPECT_EQ(readText(*open({service, file}), queryFor("svc", "a")), "value");
  EXPECT_EQ(service->stores, 0);
  EXPECT_FALSE(service->key);
}

TEST_F(KeychainTest, WithNoKeeperAnsweringTheKeychainIsUnavailableAndRetriesLater) {
  const auto service = std::make_shared<FakeKeeper>("Secret Service");
  service->answers = false;
  const auto keychain = open({service});
  EXPECT_EQ(keychain->add(itemFor("svc", "a", "value")), errSecInteractionNotAllowed);
  service->answers = true;
  EXPECT_EQ(keychain->add(itemFor("svc", "a", "value")), errSecSuccess);
}

// The Secret Service keeper where no desktop session answers: it must give
// up at once without a bus (never start one), and within its time limit on a
// bus that is dead or silent; the user's keychain then keeps its key in the
// file.
TEST_F(KeychainTest, WithoutASessionBusTheUsersKeychainFallsBackToTheKeyFileAtOnce) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    alarm(20);  // a hang fails the test instead of stalling it
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    ::unsetenv("XDG_RUNTIME_DIR");
    int code = 0;
    try {
      SecretServiceMasterKeyKeeper("db").load();
      code = 1;
    } catch (const MasterKeyKeeperError& error) {
      if (error.kind() != MasterKeyKeeperErrorCase::notAnswering) code = 2;
    }
    // A bus address where nothing listens, and a bus that never answers.
    const auto nowhere = "unix:path=" + (temp.path() / "no-bus").string();
    const auto silent = temp.path() / "silent-bus";
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, silent.c_str(), sizeof(address.sun_path) - 1);
    if (::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(listener, 4) != 0) {
      _exit(5);
    }
    for (const std::string& bus : {nowhere, "unix:path=" + silent.string()}) {
      ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.c_str(), 1);
      try {
        SecretServiceMasterKeyKeeper("db", std::chrono::milliseconds(200)).load();
        code = 6;
      } catch (const MasterKeyKeeperError& error) {
        if (error.kind() != MasterKeyKeeperErrorCase::notAnswering) code = 7;
      }
    }
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");

    const auto keychain = Keychain::forUser(directory(), std::make_shared<SystemRandom>());
    if (code == 0 && keychain->add(itemFor("svc", "a", "value")) != errSecSuccess) code = 3;
    if (code == 0 && !fs::exists(keyFile())) code = 4;
    _exit(code);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(KeychainTest, QueriesWithoutAccountOrGroupReachEveryMatchingItemEachUnderItsOwnIdentity) {
  const auto keychain = open();
  ASSERT_EQ(keychain->add(itemFor("svc", "a", "a in g1", "g1")), errSecSuccess);
  ASSERT_EQ(keychain->add(itemFor("svc", "a", "a in g2", "g2")), errSecSuccess);
  ASSERT_EQ(keychain->add(itemFor("svc", "b", "b in g1", "g1")), errSecSuccess);
  ASSERT_EQ(keychain->add(itemFor("other", "a", "a of other", "g1")), errSecSuccess);

  EXPECT_EQ(readText(*keychain, queryFor("svc", "a")), "a in g1");
  EXPECT_EQ(readText(*keychain, queryFor("svc", "a", "g2")), "a in g2");

  // One update seals each row for its own identity: every value still opens.
  ASSERT_EQ(keychain->update(queryFor("svc", std::nullopt),
                             {bytesOf("same"), std::nullopt, bytesOf("t")}),
            errSecSuccess);
  EXPECT_EQ(readText(*keychain, queryFor("svc", "a", "g1")), "same");
  EXPECT_EQ(readText(*keychain, queryFor("svc", "a", "g2")), "same");
  EXPECT_EQ(readText(*keychain, queryFor("svc", "b", "g1")), "same");
  EXPECT_EQ(readText(*keychain, queryFor("other", "a")), "a of other");

  EXPECT_EQ(keychain->remove(queryFor("svc", std::nullopt, "g1")), errSecSuccess);
  EXPECT_EQ(keychain->copyMatching(queryFor("svc", "b"), nullptr), errSecItemNotFound);
  EXPECT_EQ(readText(*keychain, queryFor("svc", "a")), "same");
  EXPECT_EQ(readText(*keychain, queryFor("other", "a", "g1")), "a of other");
}

TEST_F(KeychainTest, ServesManyThreadsAtOnce) {
  const auto keychain = open();
  std::vector<std::thread> threads;
  std::vector<int> failures(8, 0);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      const std::string account = "account-" + std::to_string(t);
      if (keychain->add(itemFor("svc", account, "0")) != errSecSuccess) ++failures[t];
      for (int i = 1; i <= 25; ++i) {
        const auto query = queryFor("svc", account);
        if (keychain->update(query, {bytesOf(std::to_string(i)), std::nullopt, std::nullopt}) !=
                errSecSuccess ||
            readText(*keychain, query) != std::to_string(i)) {
          ++failures[t];
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures, std::vector<int>(8, 0));
}

// Several programs race to replace the same item, each expecting the tag it
// read: the database lets exactly one through.
TEST_F(KeychainTest, CompareAndReplaceLetsExactlyOneOfSeveralProcessesWin) {
  constexpr int rounds = 10;
  constexpr int racers = 4;
  const auto keychain = open();
  const auto item = queryFor("svc", "session", "group");
  ASSERT_EQ(keychain->add(itemFor("svc", "session", "initial", "group", "round-0")), errSecSuccess);

  for (int round = 0; round < rounds; ++round) {
    const std::string expected = "round-" + std::to_string(round);
    int ready[2];
    int go[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(go), 0);
    std::vector<pid_t> children;
    for (int racer = 0; racer < racers; ++racer) {
      const pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        alarm(30);
        ::close(ready[0]);
        ::close(go[1]);
        // A program of its own: its own connection and its own key load.
        const auto mine = open();
        if (mine->copyMatching(item, nullptr) != errSecSuccess) _exit(3);
        const char byte = 'r';
        if (::write(ready[1], &byte, 1) != 1) _exit(4);
        char ignored = 0;
        (void)!::read(go[0], &ignored, 1);  // returns when the parent closes it
        auto expecting = item;
        expecting.generic = bytesOf(expected);
        const std::string value = "value-" + std::to_string(round) + "-" + std::to_string(racer);
        const std::string tag = "round-" + std::to_string(round + 1) + "-" + std::to_string(racer);
        const KeychainStatus status =
            mine->update(expecting, {bytesOf(value), std::nullopt, bytesOf(tag)});
        _exit(status == errSecSuccess ? 0 : status == errSecItemNotFound ? 1 : 2);
      }
      children.push_back(child);
    }
    ::close(ready[1]);
    ::close(go[0]);
    for (int racer = 0; racer < racers; ++racer) {
      char byte = 0;
      ASSERT_EQ(::read(ready[0], &byte, 1), 1) << "a racer did not get ready";
    }
    ::close(ready[0]);
    ::close(go[1]);  // the start signal, to every racer at once

    int winner = -1;
    int losers = 0;
    for (int racer = 0; racer < racers; ++racer) {
      int status = 0;
      ASSERT_EQ(waitpid(children[racer], &status, 0), children[racer]);
      ASSERT_TRUE(WIFEXITED(status));
      if (WEXITSTATUS(status) == 0) {
        EXPECT_EQ(winner, -1) << "two racers won round " << round;
        winner = racer;
      } else {
        EXPECT_EQ(WEXITSTATUS(status), 1) << "racer " << racer << " failed in round " << round;
        ++losers;
      }
    }
    ASSERT_NE(winner, -1) << "nobody won round " << round;
    EXPECT_EQ(losers, racers - 1);

    // The winner's value, whole, under the winner's tag; ready for the next round.
    auto winnersTag = item;
    winnersTag.generic =
        bytesOf("round-" + std::to_string(round + 1) + "-" + std::to_string(winner));
    EXPECT_EQ(readText(*keychain, winnersTag),
              "value-" + std::to_string(round) + "-" + std::to_string(winner));
    ASSERT_EQ(keychain->update(winnersTag, {std::nullopt, std::nullopt,
                                            bytesOf("round-" + std::to_string(round + 1))}),
              errSecSuccess);
  }
}

}  // namespace
}  // namespace kavori
