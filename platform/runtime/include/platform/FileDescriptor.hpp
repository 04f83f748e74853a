#pragma once

#include <unistd.h>

#include <utility>

namespace kavori {

// An open file descriptor, closed when the object goes. Closing a descriptor
// also releases the flock(2) locks taken through it.
class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() { reset(); }
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }

  // Closes now and answers whether the kernel accepted the data written
  // through it (close(2) can report a failed write-back).
  bool close() {
    const int fd = std::exchange(fd_, -1);
    return fd < 0 || ::close(fd) == 0;
  }

  // Gives the descriptor up without closing it; the caller closes it.
  int release() { return std::exchange(fd_, -1); }

  void reset() {
    // The descriptor is gone after close(2) whatever it answers (even EINTR
    // on Linux), so it is never closed twice.
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  }

 private:
  int fd_ = -1;
};

}  // namespace kavori
