#include "Kavori/LaunchKind.hpp"

#include <algorithm>
#include <exception>

#include "Kavori/AppLog.hpp"
#include "platform/Workspace.hpp"

namespace kavori {

AppStart LaunchKind::current(UserDefaults& appDefaults, const std::vector<std::string>& arguments) {
  const std::string key(startedByUpdateKey);
  const bool startedByUpdate = appDefaults.boolean(key).value_or(false);
  try {
    appDefaults.remove(key);
  } catch (const std::exception& e) {
    AppLog::logger("Launch").error("\"StartedByUpdate\" could not be removed: {}",
                                   {priv(e.what())});
  }
  if (startedByUpdate) return AppStart::afterAnUpdate;
  const bool atLogin = std::any_of(arguments.begin(), arguments.end(), [](const std::string& a) {
    return a == LaunchArgument::loginItem;
  });
  return atLogin ? AppStart::atLogin : AppStart::byThePerson;
}

std::string_view LaunchKind::name(AppStart start) {
  switch (start) {
    case AppStart::byThePerson:
      return "byThePerson";
    case AppStart::atLogin:
      return "atLogin";
    case AppStart::afterAnUpdate:
      return "afterAnUpdate";
  }
  return "byThePerson";
}

std::optional<AppStart> LaunchKind::named(std::string_view name) {
  for (const AppStart start : {AppStart::byThePerson, AppStart::atLogin, AppStart::afterAnUpdate}) {
    if (LaunchKind::name(start) == name) return start;
  }
  return std::nullopt;
}

}  // namespace kavori
