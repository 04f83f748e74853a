#include "platform/Paths.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "platform/FileDescriptor.hpp"

namespace kavori {
namespace {

std::filesystem::path homeDirectory() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir) return entry->pw_dir;
  return "/tmp";
}

std::filesystem::path fromEnvironment(const char* name, const std::filesystem::path& fallback) {
  // The XDG rules: only an absolute path counts.
  if (const char* value = std::getenv(name); value && *value == '/') return value;
  return fallback;
}

// The folders of `path` as they stand, links followed: those missing are
// made 0700 (a base made with the umask's mode would let anyone look in),
// those there are left as they are.
void makeFollowingLinks(const std::filesystem::path& path) {
  std::filesystem::path prefix;
  for (const auto& component : path) {
    prefix /= component;
    if (std::filesystem::is_directory(prefix)) continue;
    if (::mkdir(prefix.c_str(), 0700) != 0) {
      // Another process may have made it meanwhile; anything else fails here.
      if (errno == EEXIST && std::filesystem::is_directory(prefix)) continue;
      throw std::system_error(errno, std::generic_category(), "mkdir " + prefix.string());
    }
    // The umask may have taken bits from 0700.
    if (::chmod(prefix.c_str(), 0700) != 0) {
      throw std::system_error(errno, std::generic_category(), "chmod " + prefix.string());
    }
  }
}

int openFolder(int at, const std::filesystem::path& name, int flags) {
  int fd = -1;
  do {
    fd = ::openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | flags);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

}  // namespace

UserDirectories UserDirectories::fromEnvironment() {
  const auto home = homeDirectory();
  return UserDirectories{kavori::fromEnvironment("XDG_DATA_HOME", home / ".local" / "share"),
                         kavori::fromEnvironment("XDG_CONFIG_HOME", home / ".config")};
}

void createPrivateDirectory(const std::filesystem::path& directory,
                            const std::filesystem::path& base) {
  const std::filesystem::path below =
      directory.lexically_normal().lexically_relative(base.lexically_normal());
  if (below.empty() || *below.begin() == ".." || below == ".") {
    throw std::system_error(EINVAL, std::generic_category(),
                            directory.string() + " is not below " + base.string());
  }
  makeFollowingLinks(base);
  FileDescriptor folder(openFolder(AT_FDCWD, base, 0));
  if (!folder) throw std::system_error(errno, std::generic_category(), "open " + base.string());

  // Below the base, folder by folder through descriptors: what is made or
  // tightened is the folder that was looked at, never what a link names.
  std::filesystem::path walked = base;
  for (const auto& component : below) {
    walked /= component;
    FileDescriptor next(openFolder(folder.get(), component, O_NOFOLLOW));
    bool made = false;
    if (!next && errno == ENOENT) {
      // Another process may make it meanwhile; it is looked at all the same.
      made = ::mkdirat(folder.get(), component.c_str(), 0700) == 0;
      if (!made && errno != EEXIST) {
        throw std::system_error(errno, std::generic_category(), "mkdir " + walked.string());
      }
      next = FileDescriptor(openFolder(folder.get(), component, O_NOFOLLOW));
    }
    if (!next) {
      int error = errno;
      // With O_DIRECTORY, Linux answers a link with ENOTDIR: tell it apart.
      struct stat status {};
      if (error == ENOTDIR &&
          ::fstatat(folder.get(), component.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
          S_ISLNK(status.st_mode)) {
        error = ELOOP;
      }
      if (error == ELOOP) {
        throw std::system_error(error, std::generic_category(),
                                walked.string() + " is a symbolic link, not a folder");
      }
      if (error == ENOTDIR) {
        throw std::system_error(error, std::generic_category(),
                                walked.string() + " is not a folder");
      }
      throw std::system_error(error, std::generic_category(), "open " + walked.string());
    }
    // The umask may have taken bits from 0700.
    if (made && ::fchmod(next.get(), 0700) != 0) {
      throw std::system_error(errno, std::generic_category(), "chmod " + walked.string());
    }
    folder = std::move(next);
  }

  // The folder itself is private even when it was there already, but only
  // when it is the person's: another user's folder is left as it is.
  struct stat status {};
  if (::fstat(folder.get(), &status) != 0) {
    throw std::system_error(errno, std::generic_category(), "stat " + directory.string());
  }
  if (status.st_uid != ::geteuid()) {
    throw std::system_error(EPERM, std::generic_category(),
                            directory.string() + " belongs to another user");
  }
  if ((status.st_mode & 07777) != 0700 && ::fchmod(folder.get(), 0700) != 0) {
    throw std::system_error(errno, std::generic_category(), "chmod " + directory.string());
  }
}

}  // namespace kavori
