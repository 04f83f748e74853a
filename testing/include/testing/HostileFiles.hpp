#pragma once

// What another program, or another person, may leave where a file of ours is
// expected, for the tests of every reader of such a file: a FIFO (a reader
// that opens it the usual way waits for a writer for ever), a link to
// somewhere else, a file of a gigabyte, a file of another user.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace kavori::testing {

inline void plantFIFO(const std::filesystem::path& file) {
  std::filesystem::create_directories(file.parent_path());
  if (::mkfifo(file.c_str(), 0600) != 0)
    throw std::system_error(errno, std::generic_category(), "mkfifo " + file.string());
}

inline void plantLink(const std::filesystem::path& file, const std::filesystem::path& target) {
  std::filesystem::create_directories(file.parent_path());
  std::filesystem::create_symlink(target, file);
}

// 1 GiB, sparse: it takes no room on the disk.
inline void plantGigabyte(const std::filesystem::path& file) {
  std::filesystem::create_directories(file.parent_path());
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0 || ::ftruncate(fd, off_t{1} << 30) != 0) {
    const int error = errno;
    if (fd >= 0) ::close(fd);
    throw std::system_error(error, std::generic_category(), "truncate " + file.string());
  }
  ::close(fd);
}

// The user the other-owner fixtures are given to.
inline constexpr uid_t anotherUser = 65534;  // nobody

// Gives `file` (not what it links to) to another user: only root can. False
// where that cannot be done; a test then skips what needs it.
inline bool giveToAnotherUser(const std::filesystem::path& file) {
  return ::geteuid() == 0 && ::lchown(file.c_str(), anotherUser, anotherUser) == 0;
}

inline uid_t ownerOf(const std::filesystem::path& file) {
  struct stat status {};
  return ::lstat(file.c_str(), &status) == 0 ? status.st_uid : uid_t(-1);
}

}  // namespace kavori::testing
