#include "platform/LockFile.hpp"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

#include "platform/POSIXError.hpp"

namespace kavori {

FileDescriptor LockFile::open() const {
  int fd = -1;
  do {
    fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) throw POSIXError::fromErrno();
  return FileDescriptor(fd);
}

FileDescriptor LockFile::holdShared() const {
  FileDescriptor fd = open();
  int status = 0;
  do {
    status = ::flock(fd.get(), LOCK_SH);
  } while (status != 0 && errno == EINTR);
  if (status != 0) {
    const POSIXError error = POSIXError::fromErrno();
    fd.reset();
    throw error;
  }
  return fd;
}

bool LockFile::isLockedElsewhere() const {
  FileDescriptor fd;
  try {
    fd = open();
  } catch (const POSIXError&) {
    return false;
  }
  // Closing the descriptor right after releases the lock if it was granted.
  return ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0;
}

}  // namespace kavori
