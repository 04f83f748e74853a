#include "Kavori/SystemThisMac.hpp"

#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <vector>

#include "Kavori/MacModelName.hpp"
#include "platform/Unicode.hpp"
#include "platform/VariableAssignments.hpp"

namespace kavori {
namespace {

std::optional<std::string> present(std::optional<std::string> text) {
  if (!text || text->empty() || !isValidUTF8(*text)) return std::nullopt;
  return text;
}

struct PasswordEntry {
  std::string name;
  std::string home;
};

std::optional<PasswordEntry> passwordEntry() {
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  for (;;) {
    const int error = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found);
    if (error == ERANGE && buffer.size() < (1u << 20)) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    if (error != 0 || found == nullptr) return std::nullopt;
    return PasswordEntry{entry.pw_name ? entry.pw_name : "", entry.pw_dir ? entry.pw_dir : ""};
  }
}

}  // namespace

std::string SystemThisMac::osVersion() const {
  const OperatingSystemVersion version = host_->operatingSystemVersion();
  return std::to_string(version.majorVersion) + "." + std::to_string(version.minorVersion) + "." +
         std::to_string(version.patchVersion);
}

std::optional<std::string> SystemThisMac::osBuild() const {
  if (const auto release = VariableAssignments::osRelease(root_)) {
    if (auto build = present(release->value("BUILD_ID"))) return build;
  }
  utsname system{};
  if (::uname(&system) != 0) return std::nullopt;
  return present(std::string(system.version));
}

std::optional<std::string> SystemThisMac::model() const {
  return MacModelName(root_).read();
}

std::optional<std::string> SystemThisMac::language() const {
  const auto languages = host_->preferredLanguages();
  if (languages.empty()) return std::nullopt;
  return present(languages.front());
}

std::optional<std::string> SystemThisMac::computerName() const {
  if (const auto machine = VariableAssignments::read(root_ / "etc/machine-info")) {
    if (auto pretty = present(machine->value("PRETTY_HOSTNAME"))) return pretty;
  }
  char name[HOST_NAME_MAX + 1] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return std::nullopt;
  return present(std::string(name));
}

std::string SystemThisMac::userName() const {
  const auto entry = passwordEntry();
  return entry ? entry->name : std::string();
}

std::optional<std::string> SystemThisMac::homeDirectory() const {
  const auto entry = passwordEntry();
  if (!entry) return std::nullopt;
  return present(entry->home);
}

}  // namespace kavori
