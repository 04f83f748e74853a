#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Paths.hpp"

namespace kavori {

// A program that the desktop session starts when the person logs in: a
// desktop entry file "<id>.desktop" in the user's autostart folder
// ($XDG_CONFIG_HOME/autostart), as the XDG autostart rules have it. The entry
// is enabled while the file is there and neither hides itself ("Hidden=true")
// nor is switched off by GNOME ("X-GNOME-Autostart-enabled=false").
//
// Every call works on the file at once and blocks: run it on the worker pool.
class AutostartEntry {
 public:
  enum class Status {
    // The session starts the program at login.
    enabled,
    // It does not, and the entry can be written.
    disabled,
    // It does not, and the entry cannot be written (the folder, or where it
    // would be made, does not let this user write).
    notAllowed,
  };

  // What the entry starts.
  struct Launch {
    // The entry's "Name".
    std::string name;
    // An absolute path.
    std::filesystem::path program;
    std::vector<std::string> arguments;
  };

  // `id` is the entry's desktop-file id, a reverse domain name without
  // ".desktop" ("org.kavori.app"), used as the file name as it stands.
  AutostartEntry(std::filesystem::path folder, std::string id, Launch launch);

  // "<configHome>/autostart".
  static std::filesystem::path folderIn(const UserDirectories& directories) {
    return directories.configHome / "autostart";
  }

  const std::filesystem::path& file() const { return file_; }

  // The longest entry read: one is a few hundred bytes, translations and all.
  static constexpr std::size_t maximumEntrySize = 64 * 1024;

  // Never fails: an entry that cannot be read does not start anything, nor
  // does anything but a plain file of at most `maximumEntrySize` bytes (a
  // link, a FIFO, a device: CheckedFile.hpp).
  Status status() const;
  // Writes the entry (replacing whatever is there, a hidden one included),
  // making the folder 0700 when it is missing. Throws POSIXError: EACCES or
  // EROFS when the folder cannot be written, EINVAL for a program
  // path that is not absolute, EILSEQ for a launch that is not UTF-8 text.
  void enable() const;
  // Removes the entry; nothing when there is none. Throws POSIXError.
  void disable() const;

  // The entry as written: UTF-8, every argument of "Exec" quoted.
  std::string contents() const;

 private:
  std::filesystem::path folder_;
  std::filesystem::path file_;
  Launch launch_;
};

}  // namespace kavori
