#include "Kavori/AppAutostartEntry.hpp"

#include <system_error>

#include "platform/Workspace.hpp"

namespace kavori {

AutostartEntry appAutostartEntry(const UserDirectories& directories,
                                 const std::filesystem::path& bundle,
                                 const std::string& desktopFileId) {
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(bundle, error);
  if (error) absolute = bundle;
  // A bundle whose property list names no program still has the app's.
  const std::filesystem::path program =
      SystemWorkspace::executable(absolute).value_or(absolute / "Contents" / "MacOS" / "Kavori");
  return AutostartEntry(AutostartEntry::folderIn(directories), desktopFileId,
                        {"Kavori", program, {std::string(LaunchArgument::loginItem)}});
}

}  // namespace kavori
