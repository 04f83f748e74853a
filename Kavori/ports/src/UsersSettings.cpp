#include "Kavori/UsersSettings.hpp"

#include <algorithm>
#include <cstdlib>

#include "Kavori/AppLog.hpp"
#include "platform/DetachedProgram.hpp"
#include "platform/ProgramPath.hpp"

namespace kavori {
namespace {

struct Known {
  // As XDG_CURRENT_DESKTOP names the desktop.
  std::string_view desktop;
  std::string_view program;
  std::vector<std::string> arguments;
};

// Each desktop's page of user accounts. Budgie comes before GNOME, whose
// name its sessions carry too.
const std::vector<Known>& knownPrograms() {
  static const std::vector<Known> known = {
      {"Budgie", "budgie-control-center", {"users"}}, {"GNOME", "gnome-control-center", {"users"}},
      {"KDE", "systemsettings", {"kcm_users"}},       {"KDE", "systemsettings5", {"kcm_users"}},
      {"X-Cinnamon", "cinnamon-settings", {"user"}},  {"LXQt", "lxqt-admin-user", {}},
  };
  return known;
}

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (start <= text.size()) {
    const auto end = std::min(text.find(separator, start), text.size());
    if (end > start) parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

}  // namespace

std::optional<UsersSettings::Command> UsersSettings::command(std::string_view currentDesktop,
                                                             const FindProgram& find) {
  std::vector<const Known*> order;
  for (const std::string_view desktop : split(currentDesktop, ':')) {
    for (const Known& known : knownPrograms()) {
      if (known.desktop == desktop) order.push_back(&known);
    }
  }
  for (const Known& known : knownPrograms()) order.push_back(&known);
  for (const Known* known : order) {
    if (auto program = find(known->program)) return Command{std::move(*program), known->arguments};
  }
  return std::nullopt;
}

void UsersSettings::open() {
  const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
  const auto command = UsersSettings::command(
      desktop ? desktop : "", [](std::string_view name) { return findProgram(name); });
  const Logger log = AppLog::logger("UsersSettings");
  if (!command) {
    log.notice("no settings program of user accounts on this desktop");
    return;
  }
  if (!startDetached(command->program, command->arguments)) {
    log.error("settings of user accounts not started: {}", {pub(command->program.string())});
  }
}

}  // namespace kavori
