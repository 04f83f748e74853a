#include "platform/Paths.hpp"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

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

}  // namespace

UserDirectories UserDirectories::fromEnvironment() {
  const auto home = homeDirectory();
  return UserDirectories{kavori::fromEnvironment("XDG_DATA_HOME", home / ".local" / "share"),
                         kavori::fromEnvironment("XDG_CONFIG_HOME", home / ".config")};
}

void createPrivateDirectory(const std::filesystem::path& directory) {
  // Folder by folder, so that every one made here is private, not only the
  // last: "<data home>/kavori/groups" made with the umask's mode would let
  // anyone list the app groups. Folders that exist are left as they are.
  std::filesystem::path prefix;
  for (const auto& component : directory) {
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
  // The folder itself is private even when it was there already.
  if (::chmod(directory.c_str(), 0700) != 0) {
    throw std::system_error(errno, std::generic_category(), "chmod " + directory.string());
  }
}

}  // namespace kavori
