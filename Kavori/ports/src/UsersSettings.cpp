#include "Kavori/UsersSettings.hpp"

namespace kavori {
namespace {

// Each desktop's page of user accounts. Budgie comes before GNOME, whose
// name its sessions carry too.
const std::vector<DesktopSettingsProgram::Known>& knownPrograms() {
  static const std::vector<DesktopSettingsProgram::Known> known = {
      {"Budgie", "budgie-control-center", {"users"}}, {"GNOME", "gnome-control-center", {"users"}},
      {"KDE", "systemsettings", {"kcm_users"}},       {"KDE", "systemsettings5", {"kcm_users"}},
      {"X-Cinnamon", "cinnamon-settings", {"user"}},  {"LXQt", "lxqt-admin-user", {}},
  };
  return known;
}

}  // namespace

std::optional<UsersSettings::Command> UsersSettings::command(std::string_view currentDesktop,
                                                             const FindProgram& find) {
  return DesktopSettingsProgram::choose(knownPrograms(), currentDesktop, find);
}

void UsersSettings::open() {
  DesktopSettingsProgram::open(knownPrograms(), "UsersSettings", "user accounts");
}

}  // namespace kavori
