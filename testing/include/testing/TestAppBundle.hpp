#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace kavori::testing {

// An app bundle laid out as the build lays out Kavori.app, with the
// extension's bundle inside it, whose executable is the test child program:
// started by the workspace, it notes how it was started (its argument, pid,
// session, open descriptors, standard input and output, working folder) and
// runs until this object goes, which kills it.
class TestAppBundle {
 public:
  explicit TestAppBundle(const std::filesystem::path& folder);
  ~TestAppBundle();
  TestAppBundle(const TestAppBundle&) = delete;
  TestAppBundle& operator=(const TestAppBundle&) = delete;

  // "<folder>/Kavori.app"
  const std::filesystem::path& appBundle() const { return app_; }
  // "<app>/Contents/PlugIns/KavoriCredentialProvider.appex"
  std::filesystem::path extensionBundle() const;

  // How the app was started: its note, once there is one. Waits up to
  // `limit` of real time, so that a broken test fails instead of hanging.
  std::optional<std::map<std::string, std::string>> launch(
      std::chrono::milliseconds limit = std::chrono::seconds(20)) const;
  // Whether the app has noted a start by now, without waiting.
  bool launched() const;

 private:
  std::filesystem::path app_;
  std::filesystem::path executable_;
};

}  // namespace kavori::testing
