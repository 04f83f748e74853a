#include "Kavori/SettingsPresentation.hpp"

namespace kavori {

SettingsPresentation presentSettings(const SettingsSnapshot& snapshot, const std::string& hostName,
                                     Date now, const LocalDates& dates, const UIStrings& texts) {
  SettingsPresentation shown;
  if (snapshot.lastSynced) {
    shown.synced = texts("Synced %1", {dates.relative(*snapshot.lastSynced, now)});
  }
  if (snapshot.linkedPerson) {
    shown.person =
        SettingsPresentation::Person{snapshot.linkedPerson->name, snapshot.linkedPerson->initials};
  }
  shown.hostName = hostName.empty() ? texts("This computer") : hostName;
  shown.hostLine = texts("On %1", {shown.hostName});
  shown.offersSignOut = snapshot.session == SessionRead::Case::held;
  shown.openAtLogin = snapshot.openAtLogin == LoginItemStatus::registered;
  shown.loginItemRefused = snapshot.openAtLogin == LoginItemStatus::notAllowed;
  return shown;
}

}  // namespace kavori
