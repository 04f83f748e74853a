#include "testing/TestAppBundle.hpp"

#include <signal.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "platform/PropertyList.hpp"
#include "testing/ChildProcess.hpp"

namespace kavori::testing {
namespace {

std::optional<std::map<std::string, std::string>> readNote(const std::filesystem::path& file) {
  std::ifstream in(file);
  if (!in) return std::nullopt;
  std::map<std::string, std::string> fields;
  std::string line;
  while (std::getline(in, line)) {
    const auto space = line.find(' ');
    fields[line.substr(0, space)] = space == std::string::npos ? "" : line.substr(space + 1);
  }
  return fields;
}

}  // namespace

TestAppBundle::TestAppBundle(const std::filesystem::path& folder)
    : app_(folder / "Kavori.app"), executable_(app_ / "Contents" / "MacOS" / "Kavori") {
  std::filesystem::create_directories(executable_.parent_path());
  std::filesystem::create_directories(extensionBundle() / "Contents" / "MacOS");
  std::ofstream(app_ / "Contents" / "Info.plist") << xmlPropertyList(PlistValue(PlistDictionary{
      {"CFBundleExecutable", "Kavori"}, {"CFBundleIdentifier", "org.kavori.macos"}}));
  std::filesystem::create_symlink(testChildProgram(), executable_);
}

TestAppBundle::~TestAppBundle() {
  if (const auto note = readNote(executable_.string() + ".launched")) {
    if (const auto pid = note->find("pid"); pid != note->end()) {
      ::kill(static_cast<pid_t>(std::stol(pid->second)), SIGKILL);
    }
  }
}

std::filesystem::path TestAppBundle::extensionBundle() const {
  return app_ / "Contents" / "PlugIns" / "KavoriCredentialProvider.appex";
}

bool TestAppBundle::launched() const {
  return std::filesystem::exists(executable_.string() + ".launched");
}

std::optional<std::map<std::string, std::string>> TestAppBundle::launch(
    std::chrono::milliseconds limit) const {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!launched()) {
    if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return readNote(executable_.string() + ".launched");
}

}  // namespace kavori::testing
