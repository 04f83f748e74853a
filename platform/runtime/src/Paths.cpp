#include "platform/Paths.hpp"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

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
  std::filesystem::create_directories(directory);
  if (::chmod(directory.c_str(), 0700) != 0) {
    throw std::system_error(errno, std::generic_category(), "chmod " + directory.string());
  }
}

}  // namespace kavori
