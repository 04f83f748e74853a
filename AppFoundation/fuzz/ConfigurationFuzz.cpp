// The bundle's Info.plist is the first file either program reads. Whatever it
// holds (XML or binary, any value types, any text), the configuration is read
// or the fatal path is taken with a message naming the key; nothing else.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "AppFoundation/Configuration.hpp"
#include "fuzz/ScratchFolder.hpp"
#include "platform/Bundle.hpp"

using namespace kavori;

namespace {
struct Stopped {
  std::string message;
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::filesystem::path app = [] {
    const auto path = fuzz::scratchFolder() / "Kavori.app";
    std::filesystem::create_directories(path / "Contents");
    return path;
  }();
  {
    std::ofstream out(app / "Contents" / "Info.plist", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  const DirectoryBundle bundle(app);
  (void)AppBuild::isLocalBuild(bundle);
  try {
    const auto configuration =
        Configuration::read(bundle, [](const std::string& message) { throw Stopped{message}; });
    // What was read is usable as read.
    if (configuration.appGroup.empty()) std::abort();
    (void)configuration.apiBaseURL.appendingPath("graphql");
  } catch (const Stopped& stopped) {
    if (stopped.message.find("Info.plist") == std::string::npos) std::abort();
  }
  return 0;
}
