#pragma once

// The keychain: generic-password items of one user, kept in one SQLite
// database under the user's data folder and shared by both programs. Values
// are encrypted at rest (AES-256-GCM under the user's master key, the item's
// identity bound as associated data); attributes are stored as they are, so
// that queries and compare-and-replace run inside the database.
//
// The four item functions answer with the platform's status codes.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Bytes.hpp"
#include "platform/DeviceMasterKey.hpp"
#include "platform/KeychainAccessibility.hpp"
#include "platform/MasterKey.hpp"
#include "platform/Random.hpp"

namespace kavori {

using KeychainStatus = std::int32_t;

inline constexpr KeychainStatus errSecSuccess = 0;
// The query names something that cannot be done (an update that changes
// nothing, a value longer than Keychain::maximumValueLength).
inline constexpr KeychainStatus errSecParam = -50;
inline constexpr KeychainStatus errSecDuplicateItem = -25299;
inline constexpr KeychainStatus errSecItemNotFound = -25300;
// The keychain cannot be used: the database fails or is refused (not the
// person's own plain file, or writable by others), its key file is refused
// (not the person's own, or open to others), or an item's value does not
// decrypt under the master key (damaged, moved to another item, or written
// under another key) or is longer than any written. Never a wrong value.
inline constexpr KeychainStatus errSecInvalidKeychain = -25295;
// The keeper of the master key does not answer now (the Secret Service that
// holds it is unreachable or locked); like a keychain not yet unlocked.
inline constexpr KeychainStatus errSecInteractionNotAllowed = -25308;

enum class KeychainItemClass { genericPassword };

// Which items a call is about. An absent field matches every value.
struct KeychainQuery {
  KeychainItemClass itemClass = KeychainItemClass::genericPassword;
  std::string service;
  // Absent: items of every access group.
  std::optional<std::string> accessGroup;
  std::optional<std::string> account;
  // Present: only items whose generic attribute has exactly these bytes (an
  // item without one never matches).
  std::optional<Bytes> generic;
};

// What an update changes; absent fields stay as they are.
struct KeychainAttributeChanges {
  std::optional<Bytes> data;
  std::optional<KeychainAccessibility> accessible;
  std::optional<Bytes> generic;
};

// A new item.
struct KeychainItem {
  KeychainItemClass itemClass = KeychainItemClass::genericPassword;
  std::string service;
  // Absent: the default access group (the empty name).
  std::optional<std::string> accessGroup;
  std::string account;
  Bytes data;
  KeychainAccessibility accessible = KeychainAccessibility::whenUnlocked;
  std::optional<Bytes> generic;
  bool synchronizable = false;
};

class Keychain;

// The four item functions as replaceable values, so that a store can also run
// over a substitute keychain. Each may be called from any thread.
struct KeychainItemAPI {
  // The first matching item (ordered by access group); its value goes to
  // `data` when one is given.
  std::function<KeychainStatus(const KeychainQuery& query, std::optional<Bytes>* data)>
      copyMatching;
  // Changes every matching item, in one statement.
  std::function<KeychainStatus(const KeychainQuery& query, const KeychainAttributeChanges& changes)>
      update;
  std::function<KeychainStatus(const KeychainItem& item)> add;
  // Deletes every matching item.
  std::function<KeychainStatus(const KeychainQuery& query)> remove;

  // The functions of `keychain`, which they keep alive.
  static KeychainItemAPI over(std::shared_ptr<Keychain> keychain);
};

// One user's keychain database, "keychain.db" in `directory` (made 0700, and
// never a link; the database and its journal files are 0600). Nothing
// touches the disk until the
// first call. Safe to call from any thread; other processes may use the same
// database at the same time.
//
// Its master key is also the device master key: enclave keys are sealed under
// the same key the keychain keeps, held by the same keeper.
class Keychain final : public DeviceMasterKey {
 public:
  // `keepers` in order of preference. When the database is first made, the
  // first keeper that answers keeps (or already holds) the master key; the
  // database records which one, and from then on the key is only looked for
  // there, so that no value is ever written under a second key.
  Keychain(std::filesystem::path directory, std::vector<std::shared_ptr<MasterKeyKeeper>> keepers,
           std::shared_ptr<RandomSource> random);
  ~Keychain();
  Keychain(const Keychain&) = delete;
  Keychain& operator=(const Keychain&) = delete;

  // The user's keychain: the Secret Service keeps the master key when it
  // answers, else the key file beside the database.
  static std::shared_ptr<Keychain> forUser(std::filesystem::path directory,
                                           std::shared_ptr<RandomSource> random);

  // The longest value an item holds: a session with its tokens, the
  // largest, takes a few kilobytes.
  static constexpr std::size_t maximumValueLength = 256 * 1024;

  static std::filesystem::path databasePath(const std::filesystem::path& directory) {
    return directory / "keychain.db";
  }
  static std::filesystem::path keyFilePath(const std::filesystem::path& directory) {
    return directory / "keychain.key";
  }

  KeychainStatus copyMatching(const KeychainQuery& query, std::optional<Bytes>* data);
  KeychainStatus update(const KeychainQuery& query, const KeychainAttributeChanges& changes);
  KeychainStatus add(const KeychainItem& item);
  KeychainStatus remove(const KeychainQuery& query);

  // The master key of this keychain (opening it if needed). Throws
  // MasterKeyKeeperError when its keeper does not answer or the database
  // cannot be opened. Once the keychain is open (by its first item function,
  // which callers run on the worker pool) the key is kept: this returns it at
  // once, without waiting for other calls on the database or asking the keeper.
  MasterKey masterKey() override;

 private:
  class Database;
  std::unique_ptr<Database> database_;
};

}  // namespace kavori
