// The keychain's read and compare-and-replace of a 2 KiB item, each beside
// its floor: the same work on plain SQLite, without encryption.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <stdexcept>
#include <string>

#include "platform/Keychain.hpp"
#include "testing/TempDir.hpp"

namespace kavori {
namespace {

constexpr std::size_t itemSize = 2048;

std::shared_ptr<Keychain> keychainIn(const std::filesystem::path& directory) {
  return std::make_shared<Keychain>(
      directory,
      std::vector<std::shared_ptr<MasterKeyKeeper>>{
          std::make_shared<FileMasterKeyKeeper>(Keychain::keyFilePath(directory))},
      std::make_shared<SystemRandom>());
}

KeychainQuery sessionQuery() {
  KeychainQuery query;
  query.service = "org.kavori.app";
  query.accessGroup = "TEAMID1234.group.org.kavori";
  query.account = "org.kavori.session";
  return query;
}

// A keychain holding one 2 KiB tagged item.
struct SessionKeychain {
  SessionKeychain() : keychain(keychainIn(temp.path() / "kavori")) {
    KeychainItem item;
    item.service = "org.kavori.app";
    item.accessGroup = "TEAMID1234.group.org.kavori";
    item.account = "org.kavori.session";
    item.data = value;
    item.generic = bytesOf("tag-0");
    item.accessible = KeychainAccessibility::afterFirstUnlockThisDeviceOnly;
    if (keychain->add(item) != errSecSuccess) throw std::runtime_error("add failed");
  }

  testing::TempDir temp;
  Bytes value = SystemRandom().bytes(itemSize);
  std::shared_ptr<Keychain> keychain;
};

// A plain connection with the keychain's settings, its statements prepared once.
struct PlainConnection {
  explicit PlainConnection(const std::filesystem::path& file) {
    if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) throw std::runtime_error("open failed");
    sqlite3_busy_timeout(db, 10000);
    sqlite3_exec(db, "PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL;", nullptr, nullptr,
                 nullptr);
  }
  ~PlainConnection() {
    for (auto* statement : statements) sqlite3_finalize(statement);
    sqlite3_close(db);
  }
  sqlite3_stmt* prepare(const char* sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK)
      throw std::runtime_error(sqlite3_errmsg(db));
    statements.push_back(statement);
    return statement;
  }
  void bindIdentity(sqlite3_stmt* statement, int first) {
    sqlite3_bind_text(statement, first, "genp", -1, SQLITE_STATIC);
    sqlite3_bind_text(statement, first + 1, "org.kavori.app", -1, SQLITE_STATIC);
    sqlite3_bind_text(statement, first + 2, "org.kavori.session", -1, SQLITE_STATIC);
    sqlite3_bind_text(statement, first + 3, "TEAMID1234.group.org.kavori", -1, SQLITE_STATIC);
  }

  sqlite3* db = nullptr;
  std::vector<sqlite3_stmt*> statements;
};

constexpr const char* byIdentity =
    " WHERE class = ? AND service = ? AND account = ? AND access_group = ?";

void KeychainRead(benchmark::State& state) {
  SessionKeychain fixture;
  const KeychainQuery query = sessionQuery();
  for (auto _ : state) {
    std::optional<Bytes> data;
    if (fixture.keychain->copyMatching(query, &data) != errSecSuccess)
      state.SkipWithError("read failed");
    benchmark::DoNotOptimize(data);
  }
}
BENCHMARK(KeychainRead);

// The floor: the same row of the same database, its sealed bytes copied out
// as they are.
void PlainSQLiteRead(benchmark::State& state) {
  SessionKeychain fixture;
  PlainConnection plain(Keychain::databasePath(fixture.temp.path() / "kavori"));
  sqlite3_stmt* select =
      plain.prepare((std::string("SELECT data FROM items") + byIdentity).c_str());
  for (auto _ : state) {
    plain.bindIdentity(select, 1);
    if (sqlite3_step(select) != SQLITE_ROW) state.SkipWithError("read failed");
    const auto* blob = static_cast<const std::uint8_t*>(sqlite3_column_blob(select, 0));
    Bytes data(blob, blob + sqlite3_column_bytes(select, 0));
    benchmark::DoNotOptimize(data);
    sqlite3_reset(select);
  }
}
BENCHMARK(PlainSQLiteRead);

void KeychainCompareAndReplace(benchmark::State& state) {
  SessionKeychain fixture;
  KeychainQuery query = sessionQuery();
  int tag = 0;
  for (auto _ : state) {
    query.generic = bytesOf("tag-" + std::to_string(tag));
    const KeychainAttributeChanges changes{fixture.value,
                                           KeychainAccessibility::afterFirstUnlockThisDeviceOnly,
                                           bytesOf("tag-" + std::to_string(tag + 1))};
    if (fixture.keychain->update(query, changes) != errSecSuccess)
      state.SkipWithError("replace failed");
    ++tag;
  }
}
BENCHMARK(KeychainCompareAndReplace);

// The floor: one UPDATE with the tag in its WHERE clause, on a table of the
// same shape in a database with the same settings, the value in the clear.
void PlainSQLiteCompareAndReplace(benchmark::State& state) {
  testing::TempDir temp;
  PlainConnection plain(temp.path() / "plain.db");
  sqlite3_exec(plain.db,
               "CREATE TABLE items (class TEXT NOT NULL, service TEXT NOT NULL, account TEXT NOT "
               "NULL, access_group "
               "TEXT NOT NULL, data BLOB NOT NULL, generic BLOB, accessible TEXT NOT NULL, "
               "synchronizable INTEGER "
               "NOT NULL, PRIMARY KEY (class, service, account, access_group));"
               "INSERT INTO items VALUES ('genp', 'org.kavori.app', 'org.kavori.session', "
               "'TEAMID1234.group.org.kavori', zeroblob(2048), CAST('tag-0' AS BLOB), "
               "'afterFirstUnlockThisDeviceOnly', 0);",
               nullptr, nullptr, nullptr);
  const Bytes value = SystemRandom().bytes(itemSize);
  sqlite3_stmt* update =
      plain.prepare((std::string("UPDATE items SET data = ?, accessible = ?, generic = ?") +
                     byIdentity + " AND generic = ?")
                        .c_str());
  int tag = 0;
  for (auto _ : state) {
    const std::string expected = "tag-" + std::to_string(tag);
    const std::string next = "tag-" + std::to_string(tag + 1);
    sqlite3_bind_blob(update, 1, value.data(), static_cast<int>(value.size()), SQLITE_STATIC);
    sqlite3_bind_text(update, 2, "afterFirstUnlockThisDeviceOnly", -1, SQLITE_STATIC);
    sqlite3_bind_blob(update, 3, next.data(), static_cast<int>(next.size()), SQLITE_STATIC);
    plain.bindIdentity(update, 4);
    sqlite3_bind_blob(update, 8, expected.data(), static_cast<int>(expected.size()), SQLITE_STATIC);
    if (sqlite3_step(update) != SQLITE_DONE || sqlite3_changes(plain.db) != 1)
      state.SkipWithError("replace failed");
    sqlite3_reset(update);
    ++tag;
  }
}
BENCHMARK(PlainSQLiteCompareAndReplace);

}  // namespace
}  // namespace kavori
