#include "Kavori/StartupApplicationsSettings.hpp"

namespace kavori {
namespace {

// Each desktop's page of startup applications; GNOME's comes as its own
// program ("Startup Applications"), where a desktop installs it.
const std::vector<DesktopSettingsProgram::Known>& knownPrograms() {
  static const std::vector<DesktopSettingsProgram::Known> known = {
      {"GNOME", "gnome-session-properties", {}},
      {"KDE", "systemsettings", {"kcm_autostart"}},
      {"KDE", "systemsettings5", {"kcm_autostart"}},
      {"XFCE", "xfce4-session-settings", {}},
      {"X-Cinnamon", "cinnamon-session-properties", {}},
      {"MATE", "mate-session-properties", {}},
      {"LXQt", "lxqt-config-session", {}},
  };
  return known;
}

}  // namespace

std::optional<StartupApplicationsSettings::Command> StartupApplicationsSettings::command(
    std::string_view currentDesktop, const FindProgram& find) {
  return DesktopSettingsProgram::choose(knownPrograms(), currentDesktop, find);
}

bool StartupApplicationsSettings::isAvailable() {
  return DesktopSettingsProgram::forSession(knownPrograms()).has_value();
}

void StartupApplicationsSettings::open() {
  DesktopSettingsProgram::open(knownPrograms(), "StartupApplicationsSettings",
                               "startup applications");
}

}  // namespace kavori
