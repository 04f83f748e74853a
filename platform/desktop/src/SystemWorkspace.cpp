#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "platform/DetachedProgram.hpp"
#include "platform/PropertyList.hpp"
#include "platform/Workspace.hpp"

namespace kavori {

std::optional<std::filesystem::path> SystemWorkspace::executable(
    const std::filesystem::path& bundle) {
  std::ifstream in(bundle / "Contents" / "Info.plist", std::ios::binary);
  if (!in) return std::nullopt;
  const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto info = parsePropertyList(bytes);
  const auto* dictionary = info ? info->asDictionary() : nullptr;
  if (!dictionary) return std::nullopt;
  const auto entry = dictionary->find("CFBundleExecutable");
  const auto* name = entry == dictionary->end() ? nullptr : entry->second.asString();
  // The name must not lead out of the bundle's MacOS folder.
  if (!name || name->empty() || *name == "." || *name == ".." ||
      name->find('/') != std::string::npos || name->find('\0') != std::string::npos) {
    return std::nullopt;
  }
  return bundle / "Contents" / "MacOS" / *name;
}

asio::awaitable<bool> SystemWorkspace::openApplication(std::filesystem::path bundle,
                                                       OpenConfiguration configuration) {
  auto start = [bundle = std::move(bundle), activates = configuration.activates]() noexcept {
    try {
      const auto program = executable(bundle);
      const std::string argument(activates ? LaunchArgument::activate : LaunchArgument::background);
      return program.has_value() && startDetached(*program, {argument});
    } catch (const std::exception&) {
      return false;
    }
  };
  co_return co_await pool_.run(std::move(start));
}

}  // namespace kavori
