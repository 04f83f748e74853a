#include "platform/Keychain.hpp"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>
#include <utility>

#include "platform/CheckedFile.hpp"
#include "platform/FileDescriptor.hpp"
#include "platform/KeychainSeal.hpp"
#include "platform/Log.hpp"
#include "platform/Paths.hpp"

namespace kavori {
namespace {

// Longer than a keeper's time-out: the first process to open a new database
// holds its write lock while the keeper answers.
constexpr int busyTimeoutMilliseconds = 10000;

constexpr std::string_view keyCheckContext = "kavori.keychain.key-check";

// A value sealed: version, nonce, the value, the tag.
constexpr std::size_t maximumSealedLength =
    1 + keychain_seal::nonceSize + Keychain::maximumValueLength + 16;

std::string_view classText(KeychainItemClass itemClass) {
  switch (itemClass) {
    case KeychainItemClass::genericPassword:
      return "genp";
  }
  return "genp";
}

std::string_view accessibilityText(KeychainAccessibility accessible) {
  switch (accessible) {
    case KeychainAccessibility::whenUnlocked:
      return "whenUnlocked";
    case KeychainAccessibility::afterFirstUnlock:
      return "afterFirstUnlock";
    case KeychainAccessibility::whenUnlockedThisDeviceOnly:
      return "whenUnlockedThisDeviceOnly";
    case KeychainAccessibility::afterFirstUnlockThisDeviceOnly:
      return "afterFirstUnlockThisDeviceOnly";
    case KeychainAccessibility::whenPasscodeSetThisDeviceOnly:
      return "whenPasscodeSetThisDeviceOnly";
  }
  return "whenUnlocked";
}

// A failure of the database or its files; the caller sees errSecInvalidKeychain.
class DatabaseFailure final : public Error {
 public:
  explicit DatabaseFailure(std::string detail) : detail_(std::move(detail)) {}
  std::string description() const override { return detail_; }

 private:
  std::string detail_;
};

// The keychain cannot be opened for a reason with a status of its own.
class KeychainRefusal final : public Error {
 public:
  KeychainRefusal(KeychainStatus status, std::string detail)
      : status_(status), detail_(std::move(detail)) {}
  KeychainStatus status() const { return status_; }
  std::string description() const override { return detail_; }

 private:
  KeychainStatus status_;
  std::string detail_;
};

DatabaseFailure sqliteFailure(sqlite3* db, int code, std::string_view what) {
  std::string detail(what);
  detail += ": ";
  detail += sqlite3_errstr(code);
  if (db) {
    detail += " (";
    detail += sqlite3_errmsg(db);
    detail += ")";
  }
  return DatabaseFailure(std::move(detail));
}

struct CloseConnection {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Connection = std::unique_ptr<sqlite3, CloseConnection>;

struct FinalizeStatement {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, FinalizeStatement>;

Statement prepare(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* raw = nullptr;
  const int rc = sqlite3_prepare_v3(db, sql.c_str(), static_cast<int>(sql.size() + 1),
                                    SQLITE_PREPARE_PERSISTENT, &raw, nullptr);
  Statement statement(raw);
  if (rc != SQLITE_OK) throw sqliteFailure(db, rc, "prepare");
  return statement;
}

void execute(sqlite3* db, const char* sql) {
  const int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) throw sqliteFailure(db, rc, sql);
}

// One use of a prepared statement. Values are bound without copying, so the
// use ends (reset, bindings cleared) before the caller's buffers can go.
class StatementUse {
 public:
  explicit StatementUse(sqlite3_stmt* statement) : statement_(statement) {}
  ~StatementUse() {
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
  }
  StatementUse(const StatementUse&) = delete;
  StatementUse& operator=(const StatementUse&) = delete;

  void text(const char* name, std::string_view value) {
    // A null pointer would bind SQL NULL, not the empty text.
    check(sqlite3_bind_text(statement_, index(name), value.data() ? value.data() : "",
                            static_cast<int>(value.size()), SQLITE_STATIC));
  }
  void blob(const char* name, ByteView value) {
    static const std::uint8_t none = 0;
    check(sqlite3_bind_blob(statement_, index(name), value.empty() ? &none : value.data(),
                            static_cast<int>(value.size()), SQLITE_STATIC));
  }
  void integer(const char* name, std::int64_t value) {
    check(sqlite3_bind_int64(statement_, index(name), value));
  }
  int step() { return sqlite3_step(statement_); }
  sqlite3_stmt* get() const { return statement_; }

  std::string_view columnText(int column) const {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    return text ? std::string_view(
                      text, static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)))
                : std::string_view();
  }
  ByteView columnBlob(int column) const {
    const auto* blob = static_cast<const std::uint8_t*>(sqlite3_column_blob(statement_, column));
    return blob ? ByteView(blob, static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)))
                : ByteView();
  }

 private:
  int index(const char* name) const {
    const int i = sqlite3_bind_parameter_index(statement_, name);
    if (i == 0) throw DatabaseFailure(std::string("no parameter ") + name);
    return i;
  }
  void check(int rc) const {
    if (rc != SQLITE_OK) throw sqliteFailure(sqlite3_db_handle(statement_), rc, "bind");
  }

  sqlite3_stmt* statement_;
};

// Statement shapes. Every statement text is made from the fixed pieces below
// and cached by shape; values only ever reach SQLite as bound parameters.
enum class Kind : unsigned { select = 0, selectData = 1, update = 2, insert = 3, remove = 4 };
enum : unsigned {
  whereAccount = 1u << 0,
  whereAccessGroup = 1u << 1,
  whereGeneric = 1u << 2,
  setData = 1u << 3,
  setAccessible = 1u << 4,
  setGeneric = 1u << 5,
};

unsigned whereShape(const KeychainQuery& query) {
  return (query.account ? whereAccount : 0u) | (query.accessGroup ? whereAccessGroup : 0u) |
         (query.generic ? whereGeneric : 0u);
}

std::string whereClause(unsigned shape) {
  std::string sql = " WHERE class = :class AND service = :service";
  if (shape & whereAccount) sql += " AND account = :account";
  if (shape & whereAccessGroup) sql += " AND access_group = :access_group";
  if (shape & whereGeneric) sql += " AND generic = :generic";
  return sql;
}

std::string statementText(Kind kind, unsigned shape) {
  switch (kind) {
    case Kind::select:
      return "SELECT 1 FROM items" + whereClause(shape) + " LIMIT 1";
    case Kind::selectData:
      // A value longer than any we write is left where it is (SQLite reads
      // a value's length without its bytes) and comes back as NULL.
      return "SELECT class, service, account, access_group, CASE WHEN length(data) <= " +
             std::to_string(maximumSealedLength) + " THEN data END FROM items" +
             whereClause(shape) + " ORDER BY access_group LIMIT 1";
    case Kind::update: {
      // The value is sealed by the database itself, row by row, so that each
      // row's identity is bound to its own value and the whole change,
      // compare included, stays one statement.
      std::string set;
      auto add = [&set](const char* assignment) {
        if (!set.empty()) set += ", ";
        set += assignment;
      };
      if (shape & setData) add("data = kavori_seal(:data, class, service, account, access_group)");
      if (shape & setAccessible) add("accessible = :accessible");
      if (shape & setGeneric) add("generic = :new_generic");
      return "UPDATE items SET " + set + whereClause(shape);
    }
    case Kind::insert:
      return "INSERT INTO items (class, service, account, access_group, data, generic, accessible, "
             "synchronizable) VALUES (:class, :service, :account, :access_group, "
             "kavori_seal(:data, :class, :service, :account, :access_group), :generic, "
             ":accessible, "
             ":synchronizable)";
    case Kind::remove:
      return "DELETE FROM items" + whereClause(shape);
  }
  return {};
}

// A table with row ids: a value of a few KiB (a session) stays on its row's
// page, where a table without them would move it to overflow pages.
constexpr const char* schema =
    "CREATE TABLE IF NOT EXISTS items ("
    " class TEXT NOT NULL,"
    " service TEXT NOT NULL,"
    " account TEXT NOT NULL,"
    " access_group TEXT NOT NULL,"
    " data BLOB NOT NULL,"
    " generic BLOB,"
    " accessible TEXT NOT NULL,"
    " synchronizable INTEGER NOT NULL,"
    " PRIMARY KEY (class, service, account, access_group)"
    ");"
    "CREATE TABLE IF NOT EXISTS meta (name TEXT PRIMARY KEY, value BLOB NOT NULL) WITHOUT ROWID;";

}  // namespace

class Keychain::Database {
 public:
  Database(std::filesystem::path directory, std::vector<std::shared_ptr<MasterKeyKeeper>> keepers,
           std::shared_ptr<RandomSource> random)
      : directory_(std::move(directory)),
        keepers_(std::move(keepers)),
        random_(std::move(random)) {}

  // Runs one item function with the database open, answering every failure
  // with a status.
  template <class Operation>
  KeychainStatus perform(Operation operation) {
    std::lock_guard lock(mutex_);
    try {
      openIfNeeded();
      return operation();
    } catch (const KeychainRefusal& refusal) {
      logger_.error("The keychain cannot be opened: {}", {priv(refusal.description())});
      return refusal.status();
    } catch (const std::exception& failure) {
      logger_.error("Keychain database failure: {}", {priv(failure.what())});
      return errSecInvalidKeychain;
    }
  }

  MasterKey masterKey() {
    // Once the database is open its key never changes, so enclave key
    // operations take it from here: they must not wait for a statement (or a
    // busy database) on another thread, nor ask the keeper again.
    {
      std::lock_guard kept(keptMutex_);
      if (kept_) return *kept_;
    }
    std::lock_guard lock(mutex_);
    try {
      openIfNeeded();
    } catch (const KeychainRefusal& refusal) {
      throw MasterKeyKeeperError(MasterKeyKeeperErrorCase::notAnswering, refusal.description());
    } catch (const MasterKeyKeeperError&) {
      throw;
    } catch (const std::exception& failure) {
      throw MasterKeyKeeperError(MasterKeyKeeperErrorCase::failed, failure.what());
    }
    return *key_;
  }

  KeychainStatus copyMatching(const KeychainQuery& query, std::optional<Bytes>* data) {
    const Kind kind = data ? Kind::selectData : Kind::select;
    StatementUse use(statement(kind, whereShape(query)));
    bindWhere(use, query);
    const int rc = use.step();
    if (rc == SQLITE_DONE) return errSecItemNotFound;
    if (rc != SQLITE_ROW) throw sqliteFailure(connection_.get(), rc, "read");
    if (data) {
      if (sqlite3_column_type(use.get(), 4) == SQLITE_NULL) {
        logger_.error("A keychain item of {} is longer than any value written; it is not read",
                      {pub(query.service)});
        return errSecInvalidKeychain;
      }
      const keychain_seal::ItemIdentity identity{use.columnText(0), use.columnText(1),
                                                 use.columnText(2), use.columnText(3)};
      auto value =
          keychain_seal::open(*key_, use.columnBlob(4), keychain_seal::associatedData(identity));
      if (!value) {
        logger_.error("A keychain item of {} does not decrypt", {pub(query.service)});
        return errSecInvalidKeychain;
      }
      *data = std::move(*value);
    }
    return errSecSuccess;
  }

  KeychainStatus update(const KeychainQuery& query, const KeychainAttributeChanges& changes) {
    const unsigned set = (changes.data ? setData : 0u) | (changes.accessible ? setAccessible : 0u) |
                         (changes.generic ? setGeneric : 0u);
    if (set == 0) return errSecParam;
    if (changes.data && changes.data->size() > maximumValueLength) return errSecParam;
    StatementUse use(statement(Kind::update, whereShape(query) | set));
    bindWhere(use, query);
    if (changes.data) use.blob(":data", *changes.data);
    if (changes.accessible) use.text(":accessible", accessibilityText(*changes.accessible));
    if (changes.generic) use.blob(":new_generic", *changes.generic);
    const int rc = use.step();
    if (rc != SQLITE_DONE) throw sqliteFailure(connection_.get(), rc, "update");
    return sqlite3_changes(connection_.get()) > 0 ? errSecSuccess : errSecItemNotFound;
  }

  KeychainStatus add(const KeychainItem& item) {
    if (item.data.size() > maximumValueLength) return errSecParam;
    StatementUse use(statement(Kind::insert, 0));
    use.text(":class", classText(item.itemClass));
    use.text(":service", item.service);
    use.text(":account", item.account);
    use.text(":access_group", item.accessGroup ? std::string_view(*item.accessGroup) : "");
    use.blob(":data", item.data);
    if (item.generic) use.blob(":generic", *item.generic);
    use.text(":accessible", accessibilityText(item.accessible));
    use.integer(":synchronizable", item.synchronizable ? 1 : 0);
    const int rc = use.step();
    if (rc == SQLITE_CONSTRAINT_PRIMARYKEY) return errSecDuplicateItem;
    if (rc != SQLITE_DONE) throw sqliteFailure(connection_.get(), rc, "add");
    return errSecSuccess;
  }

  KeychainStatus remove(const KeychainQuery& query) {
    StatementUse use(statement(Kind::remove, whereShape(query)));
    bindWhere(use, query);
    const int rc = use.step();
    if (rc != SQLITE_DONE) throw sqliteFailure(connection_.get(), rc, "delete");
    return sqlite3_changes(connection_.get()) > 0 ? errSecSuccess : errSecItemNotFound;
  }

 private:
  void openIfNeeded() {
    if (connection_) return;
    createPrivateDirectory(directory_, directory_.parent_path());
    const auto path = databasePath(directory_);
    // Made here, 0600, so that SQLite's journal files (which take the
    // database's mode) are private too. Only the person's own plain file is
    // opened (and tightened): a FIFO would hold SQLite's first read for
    // ever, and a database another user could write cannot be trusted.
    const FileDescriptor fd(
        ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
    if (!fd) {
      if (errno == ELOOP) refuseDatabase(path, "is a symbolic link");
      throw DatabaseFailure("open " + path.string() + ": " + std::strerror(errno));
    }
    try {
      // SQLite reads its pages as it needs them; the values it hands out
      // are bounded one by one (maximumValueLength).
      CheckedFile::check(fd.get(), path,
                         {std::numeric_limits<std::size_t>::max(), CheckedFile::Owner::person});
    } catch (const CheckedFileError& refused) {
      refuseDatabase(path, refused.reason());
    }
    if (::fchmod(fd.get(), 0600) != 0)
      throw DatabaseFailure("chmod " + path.string() + ": " + std::strerror(errno));

    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(
        path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_NOMUTEX,
        nullptr);
    Connection connection(raw);
    if (rc != SQLITE_OK) throw sqliteFailure(connection.get(), rc, "open " + path.string());
    sqlite3* const db = connection.get();
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, busyTimeoutMilliseconds);
    {
      const Statement journal = prepare(db, "PRAGMA journal_mode = WAL");
      const int step = sqlite3_step(journal.get());
      const auto* mode = step == SQLITE_ROW ? sqlite3_column_text(journal.get(), 0) : nullptr;
      if (!mode || std::strcmp(reinterpret_cast<const char*>(mode), "wal") != 0) {
        throw sqliteFailure(db, step == SQLITE_ROW ? SQLITE_ERROR : step, "journal_mode = WAL");
      }
    }
    execute(db, "PRAGMA synchronous = FULL");

    // The key is settled under the database's write lock, so that two
    // programs opening a new keychain at once agree on one keeper and one key.
    execute(db, "BEGIN IMMEDIATE");
    std::optional<MasterKey> key;
    std::shared_ptr<MasterKeyKeeper> keeper;
    try {
      execute(db, schema);
      std::tie(keeper, key) = settleKey(db);
      execute(db, "COMMIT");
    } catch (...) {
      sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
      throw;
    }

    key_ = std::move(key);
    {
      std::lock_guard kept(keptMutex_);
      kept_ = key_;
    }
    const int registered =
        sqlite3_create_function_v2(db, "kavori_seal", 5, SQLITE_UTF8 | SQLITE_DIRECTONLY, this,
                                   &Database::sealFunction, nullptr, nullptr, nullptr);
    if (registered != SQLITE_OK) throw sqliteFailure(db, registered, "register kavori_seal");
    statements_.clear();
    connection_ = std::move(connection);
    logger_.notice("Keychain master key kept by {}", {pub(keeper->name())});
  }

  [[noreturn]] void refuseDatabase(const std::filesystem::path& path, const std::string& reason) {
    logger_.error("The keychain's database is refused: it {}", {pub(reason)});
    throw DatabaseFailure(path.string() + " " + reason);
  }

  std::pair<std::shared_ptr<MasterKeyKeeper>, MasterKey> settleKey(sqlite3* db) {
    const Bytes checkContext = bytesOf(keyCheckContext);
    const auto recorded = metaValue(db, "keeper");
    if (recorded) {
      const std::string name = textOf(*recorded);
      const auto keeper = keeperNamed(name);
      if (!keeper) throw KeychainRefusal(errSecInvalidKeychain, "no keeper named " + name);
      const auto key = load(*keeper);
      if (!key)
        throw KeychainRefusal(errSecInvalidKeychain, name + " no longer holds the master key");
      const auto check = metaValue(db, "key-check");
      if (!check || !keychain_seal::open(*key, *check, checkContext)) {
        throw KeychainRefusal(errSecInvalidKeychain,
                              "the key that " + name + " holds does not open the keychain");
      }
      return {keeper, *key};
    }

    for (const auto& keeper : keepers_) {
      std::optional<MasterKey> key;
      try {
        key = keeper->load();
        if (!key) {
          const auto fresh = MasterKey::fromBytes(random_->bytes(MasterKey::size));
          if (!fresh) throw DatabaseFailure("the random source gave no key");
          keeper->store(*fresh);
          // What the keeper holds now, in case another program kept a key first.
          key = keeper->load();
        }
      } catch (const MasterKeyKeeperError& error) {
        if (error.kind() != MasterKeyKeeperErrorCase::notAnswering) {
          throw KeychainRefusal(errSecInvalidKeychain, keeper->name() + ": " + error.description());
        }
        logger_.info("{} does not answer: {}", {pub(keeper->name()), priv(error.description())});
        continue;
      }
      if (!key)
        throw KeychainRefusal(errSecInvalidKeychain,
                              keeper->name() + " did not keep the master key");
      const Bytes check =
          keychain_seal::seal(*key, random_->bytes(keychain_seal::nonceSize), {}, checkContext);
      setMetaValue(db, "keeper", bytesOf(keeper->name()));
      setMetaValue(db, "key-check", check);
      return {keeper, *key};
    }
    throw KeychainRefusal(errSecInteractionNotAllowed, "no keeper of the master key answers");
  }

  std::optional<MasterKey> load(MasterKeyKeeper& keeper) {
    try {
      return keeper.load();
    } catch (const MasterKeyKeeperError& error) {
      throw KeychainRefusal(error.kind() == MasterKeyKeeperErrorCase::notAnswering
                                ? errSecInteractionNotAllowed
                                : errSecInvalidKeychain,
                            keeper.name() + ": " + error.description());
    }
  }

  std::shared_ptr<MasterKeyKeeper> keeperNamed(const std::string& name) const {
    for (const auto& keeper : keepers_) {
      if (keeper->name() == name) return keeper;
    }
    return nullptr;
  }

  static std::optional<Bytes> metaValue(sqlite3* db, const char* name) {
    const Statement statement = prepare(db, "SELECT value FROM meta WHERE name = :name");
    StatementUse use(statement.get());
    use.text(":name", name);
    const int rc = use.step();
    if (rc == SQLITE_DONE) return std::nullopt;
    if (rc != SQLITE_ROW) throw sqliteFailure(db, rc, "read meta");
    const ByteView value = use.columnBlob(0);
    return Bytes(value.begin(), value.end());
  }

  static void setMetaValue(sqlite3* db, const char* name, ByteView value) {
    const Statement statement =
        prepare(db, "INSERT INTO meta (name, value) VALUES (:name, :value)");
    StatementUse use(statement.get());
    use.text(":name", name);
    use.blob(":value", value);
    const int rc = use.step();
    if (rc != SQLITE_DONE) throw sqliteFailure(db, rc, "write meta");
  }

  sqlite3_stmt* statement(Kind kind, unsigned shape) {
    const unsigned cacheKey = static_cast<unsigned>(kind) << 8 | shape;
    auto found = statements_.find(cacheKey);
    if (found == statements_.end()) {
      found = statements_.emplace(cacheKey, prepare(connection_.get(), statementText(kind, shape)))
                  .first;
    }
    return found->second.get();
  }

  static void bindWhere(StatementUse& use, const KeychainQuery& query) {
    use.text(":class", classText(query.itemClass));
    use.text(":service", query.service);
    if (query.account) use.text(":account", *query.account);
    if (query.accessGroup) use.text(":access_group", *query.accessGroup);
    if (query.generic) use.blob(":generic", *query.generic);
  }

  // kavori_seal(value, class, service, account, access_group): the value
  // sealed for that item under the master key, with a fresh nonce.
  static void sealFunction(sqlite3_context* context, int argc, sqlite3_value** argv) {
    auto* self = static_cast<Database*>(sqlite3_user_data(context));
    if (argc != 5 || sqlite3_value_type(argv[0]) != SQLITE_BLOB || !self->key_) {
      sqlite3_result_error(context, "kavori_seal: bad arguments", -1);
      return;
    }
    auto text = [](sqlite3_value* value) {
      const auto* chars = reinterpret_cast<const char*>(sqlite3_value_text(value));
      return chars ? std::string_view(chars, static_cast<std::size_t>(sqlite3_value_bytes(value)))
                   : std::string_view();
    };
    try {
      const auto* blob = static_cast<const std::uint8_t*>(sqlite3_value_blob(argv[0]));
      const ByteView plaintext =
          blob ? ByteView(blob, static_cast<std::size_t>(sqlite3_value_bytes(argv[0])))
               : ByteView();
      const keychain_seal::ItemIdentity identity{text(argv[1]), text(argv[2]), text(argv[3]),
                                                 text(argv[4])};
      const Bytes sealed =
          keychain_seal::seal(*self->key_, self->random_->bytes(keychain_seal::nonceSize),
                              plaintext, keychain_seal::associatedData(identity));
      sqlite3_result_blob64(context, sealed.data(), sealed.size(), SQLITE_TRANSIENT);
    } catch (const std::exception& failure) {
      sqlite3_result_error(context, failure.what(), -1);
    }
  }

  const std::filesystem::path directory_;
  const std::vector<std::shared_ptr<MasterKeyKeeper>> keepers_;
  const std::shared_ptr<RandomSource> random_;
  const Logger logger_ = UnifiedLog::logger(platformLogSubsystem, "keychain");

  std::mutex mutex_;
  std::optional<MasterKey> key_;
  // The settled key again, behind a lock that is held only to copy it.
  std::mutex keptMutex_;
  std::optional<MasterKey> kept_;
  Connection connection_;
  // After the connection, so that they are finalized before it closes.
  std::map<unsigned, Statement> statements_;
};

Keychain::Keychain(std::filesystem::path directory,
                   std::vector<std::shared_ptr<MasterKeyKeeper>> keepers,
                   std::shared_ptr<RandomSource> random)
    : database_(std::make_unique<Database>(std::move(directory), std::move(keepers),
                                           std::move(random))) {}

Keychain::~Keychain() = default;

std::shared_ptr<Keychain> Keychain::forUser(std::filesystem::path directory,
                                            std::shared_ptr<RandomSource> random) {
  std::vector<std::shared_ptr<MasterKeyKeeper>> keepers{
      std::make_shared<SecretServiceMasterKeyKeeper>(databasePath(directory).string()),
      std::make_shared<FileMasterKeyKeeper>(keyFilePath(directory)),
  };
  return std::make_shared<Keychain>(std::move(directory), std::move(keepers), std::move(random));
}

KeychainStatus Keychain::copyMatching(const KeychainQuery& query, std::optional<Bytes>* data) {
  return database_->perform([&] { return database_->copyMatching(query, data); });
}

KeychainStatus Keychain::update(const KeychainQuery& query,
                                const KeychainAttributeChanges& changes) {
  return database_->perform([&] { return database_->update(query, changes); });
}

MasterKey Keychain::masterKey() {
  return database_->masterKey();
}

KeychainStatus Keychain::add(const KeychainItem& item) {
  return database_->perform([&] { return database_->add(item); });
}

KeychainStatus Keychain::remove(const KeychainQuery& query) {
  return database_->perform([&] { return database_->remove(query); });
}

KeychainItemAPI KeychainItemAPI::over(std::shared_ptr<Keychain> keychain) {
  return KeychainItemAPI{
      [keychain](const KeychainQuery& query, std::optional<Bytes>* data) {
        return keychain->copyMatching(query, data);
      },
      [keychain](const KeychainQuery& query, const KeychainAttributeChanges& changes) {
        return keychain->update(query, changes);
      },
      [keychain](const KeychainItem& item) { return keychain->add(item); },
      [keychain](const KeychainQuery& query) { return keychain->remove(query); },
  };
}

}  // namespace kavori
