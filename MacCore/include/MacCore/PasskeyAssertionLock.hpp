#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string_view>

#include "platform/FileDescriptor.hpp"

namespace kavori {

// The lock file through which the app learns that the extension is answering
// a sign-in: the extension holds it shared for the whole answer; the app's
// update installer probes it and installs nothing while it is held. Only the
// flock(2) locks on the file matter, never its content.
class PasskeyAssertionLock {
 public:
  static constexpr std::string_view fileName = "assertion.lock";

  // A shared lock on the file, held until the last reference to the hold
  // goes: that closes its descriptor, which is the only way to release it.
  class Hold {
   public:
    explicit Hold(FileDescriptor descriptor) : descriptor_(std::move(descriptor)) {}
    std::int32_t descriptor() const { return descriptor_.get(); }

   private:
    FileDescriptor descriptor_;
  };

  explicit PasskeyAssertionLock(std::filesystem::path file) : file_(std::move(file)) {}
  // The lock file directly in the app-group container.
  static PasskeyAssertionLock inAppGroupContainer(const std::filesystem::path& container) {
    return PasskeyAssertionLock(container / fileName);
  }

  const std::filesystem::path& file() const { return file_; }

  // The file opened read-write, created 0600 when missing (never through a
  // symbolic link, closed on exec). Throws POSIXError (EIO for an errno the
  // system does not know).
  FileDescriptor openFile() const;
  // Waits while a probe holds its momentary exclusive lock, then holds the
  // file shared. Throws POSIXError when it cannot be opened or locked; the
  // caller decides what answering without the lock means.
  std::shared_ptr<const Hold> hold() const;
  // Whether any process holds a lock of either kind on the file through
  // another descriptor. Never blocks or fails: a file that cannot be opened
  // counts as free, any failure to lock as held.
  bool isHeld() const;

 private:
  std::filesystem::path file_;
};

}  // namespace kavori
