#pragma once

#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Error.hpp"
#include "platform/Log.hpp"
#include "platform/UserDefaults.hpp"

namespace kavori {

enum class UserDefaultsErrorCase {
  // The suite name is not a plain file name (it could leave the folder).
  invalidSuiteName,
  // The value holds something the property-list file cannot hold exactly (a
  // text with a NUL character, a date too far from 2001).
  unrepresentableValue,
  // The suite's file exists but cannot be read, so a write would lose what it
  // holds; nothing was written.
  unreadableSuite,
  // The suite's file could not be written; it still holds what it held.
  writeFailed,
};

class UserDefaultsError final : public CaseError<UserDefaultsError, UserDefaultsErrorCase> {
 public:
  UserDefaultsError(UserDefaultsErrorCase c, std::string detail)
      : CaseError(c), detail_(std::move(detail)) {}
  static std::string_view caseName(UserDefaultsErrorCase c);
  std::string description() const override;

 private:
  std::string detail_;
};

// A suite of user defaults kept in one property-list file,
// "<directory>/<suite>.plist", shared by every process of the user.
//
// Every read parses the file afresh, so it sees what any process wrote last.
// A write takes an exclusive lock on "<suite>.plist.lock", reads the file,
// changes one key and replaces the file atomically (a temporary file renamed
// over it), so writes of different keys by different processes never lose
// each other. Readers take no lock: they always see a whole file.
//
// A file that does not parse reads as empty. The first write to it moves the
// damaged bytes aside to "<suite>.plist.corrupt" (or ".corrupt-2", ...,
// never replacing an earlier copy) before the new file takes its place. A
// file that exists but cannot be read also reads as empty, and writes to it
// are refused with `unreadableSuite`, since what it holds is unknown. So
// does anything but the person's own plain file, not writable by the group
// or others and at most `maximumFileSize` long: a link, a FIFO, a file of
// another user (CheckedFile.hpp). The first such read is logged.
//
// `set` and `remove` throw `UserDefaultsError` when nothing was stored.
class FileUserDefaults final : public UserDefaults {
 public:
  // Throws `UserDefaultsError` (`invalidSuiteName`) unless the suite name is
  // 1 to 200 letters, digits, '.', '_' or '-' and does not start with '.'.
  // The folder is made (0700) on the first write; it is never a link (the
  // folder holding it is taken as it stands: Paths.hpp).
  FileUserDefaults(std::filesystem::path directory, std::string suiteName);

  static bool isValidSuiteName(std::string_view name);

  // The longest suite file read: a suite holds a few notes, switches and
  // the passkey rows, some kilobytes.
  static constexpr std::size_t maximumFileSize = 4 * 1024 * 1024;

  const std::string& suiteName() const { return suiteName_; }
  const std::filesystem::path& fileURL() const { return file_; }

  std::optional<PlistValue> object(const std::string& key) const override;
  void set(const std::string& key, PlistValue value) override;
  void remove(const std::string& key) override;

 private:
  struct Contents;
  Contents load() const;
  // Applies `change` to the stored dictionary under the suite's lock; writes
  // only when `change` returns true.
  template <class Change>
  void update(Change change);
  void replaceFile(const PlistDictionary& values, bool damaged);

  std::filesystem::path directory_;
  std::string suiteName_;
  std::filesystem::path file_;
  std::filesystem::path lockFile_;
  Logger log_;
  mutable std::atomic<bool> refusalLogged_{false};
};

}  // namespace kavori
