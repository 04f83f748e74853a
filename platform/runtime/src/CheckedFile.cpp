#include "platform/CheckedFile.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace kavori {
namespace {

using Case = CheckedFileErrorCase;

std::string systemReason(const char* what, int error) {
  return std::string("cannot be ") + what + ": " + std::strerror(error);
}

const char* kindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "is a folder";
  if (S_ISFIFO(mode)) return "is a FIFO";
  if (S_ISSOCK(mode)) return "is a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "is a device";
  if (S_ISLNK(mode)) return "is a symbolic link";
  return "is no regular file";
}

std::string octal(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

std::string sizeReason(std::size_t maximum) {
  return "holds more than the " + std::to_string(maximum) + " bytes read";
}

}  // namespace

std::string_view CheckedFileError::caseName(CheckedFileErrorCase c) {
  switch (c) {
    case Case::notFound:
      return "notFound";
    case Case::notRegularFile:
      return "notRegularFile";
    case Case::otherOwner:
      return "otherOwner";
    case Case::tooOpen:
      return "tooOpen";
    case Case::tooLarge:
      return "tooLarge";
    case Case::failed:
      return "failed";
  }
  return "failed";
}

FileDescriptor CheckedFile::open(const std::filesystem::path& file, const Rules& rules) {
  int fd = -1;
  do {
    // O_NONBLOCK: a FIFO opens without a writer, a device without waiting.
    // Reads of a regular file never block, whatever the flag.
    fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    const int error = errno;
    if (error == ENOENT) throw CheckedFileError(Case::notFound, file, "does not exist");
    // What O_NOFOLLOW answers for a link in the last component.
    if (error == ELOOP) throw CheckedFileError(Case::notRegularFile, file, "is a symbolic link");
    throw CheckedFileError(Case::failed, file, systemReason("opened", error));
  }
  FileDescriptor descriptor(fd);
  check(descriptor.get(), file, rules);
  return descriptor;
}

void CheckedFile::check(int descriptor, const std::filesystem::path& file, const Rules& rules) {
  struct stat status {};
  if (::fstat(descriptor, &status) != 0) {
    throw CheckedFileError(Case::failed, file, systemReason("examined", errno));
  }
  if (!S_ISREG(status.st_mode)) {
    throw CheckedFileError(Case::notRegularFile, file, kindOf(status.st_mode));
  }
  if (rules.owner != Owner::anyone) {
    if (status.st_uid != ::geteuid()) {
      throw CheckedFileError(Case::otherOwner, file,
                             "belongs to user " + std::to_string(status.st_uid) + ", not to " +
                                 std::to_string(::geteuid()));
    }
    const mode_t forbidden = rules.owner == Owner::personOnly ? mode_t{077} : mode_t{022};
    if ((status.st_mode & forbidden) != 0) {
      throw CheckedFileError(
          Case::tooOpen, file,
          "has mode " + octal(status.st_mode) +
              (rules.owner == Owner::personOnly ? ", open to the group or others (it must be 0600)"
                                                : ", writable by the group or others"));
    }
  }
  if (status.st_size < 0 || static_cast<std::uintmax_t>(status.st_size) > rules.maximumSize) {
    throw CheckedFileError(Case::tooLarge, file, sizeReason(rules.maximumSize));
  }
}

std::string CheckedFile::read(const std::filesystem::path& file, const Rules& rules) {
  const FileDescriptor descriptor = open(file, rules);
  std::string contents;
  char buffer[16384];
  for (;;) {
    const ssize_t got = ::read(descriptor.get(), buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw CheckedFileError(Case::failed, file, systemReason("read", errno));
    }
    if (got == 0) return contents;
    // A file that grows while it is read is no more trusted than one that
    // was large from the start.
    if (static_cast<std::size_t>(got) > rules.maximumSize - contents.size()) {
      throw CheckedFileError(Case::tooLarge, file, sizeReason(rules.maximumSize));
    }
    contents.append(buffer, static_cast<std::size_t>(got));
  }
}

}  // namespace kavori
