#pragma once

#include <filesystem>

#include "platform/FileDescriptor.hpp"

namespace kavori {

// A file that only its flock(2) locks give meaning to, shared by the programs
// of this user. Its content is never read or written.
//
// Every descriptor to it is opened read-write, created 0600 when missing,
// never through a symbolic link and closed on exec, so a program this
// process starts can never keep a lock alive. The locks interoperate with
// util-linux flock(1) on the same file.
class LockFile {
 public:
  explicit LockFile(std::filesystem::path path) : path_(std::move(path)) {}

  const std::filesystem::path& path() const { return path_; }

  // Throws POSIXError (EIO for an errno the system does not know).
  FileDescriptor open() const;

  // A descriptor on which a shared lock is held until it is closed. Blocks
  // while another descriptor holds the exclusive lock. Throws POSIXError when
  // the file cannot be opened or locked (nothing stays open then).
  FileDescriptor holdShared() const;

  // Whether a lock of either kind is held on the file through another
  // descriptor, by any process: tries the exclusive lock without blocking and
  // releases it at once. Never blocks and never fails: a file that cannot be
  // opened counts as free, any failure to lock as held.
  bool isLockedElsewhere() const;

 private:
  std::filesystem::path path_;
};

}  // namespace kavori
