#pragma once

#include <filesystem>
#include <memory>

#include "KavoriCredentialProvider/ProviderStepScreens.hpp"
#include "platform/Paths.hpp"

namespace kavori {

// The person in front of the test build's step view, as a file of the test
// says: on the choice screen it picks the identity at "choose" (an index),
// on the other screens it presses "press" ("Set up"; "nothing" leaves every
// screen as it is, the choice too; anything else, or no file, closes the
// screen as Cancel or OK does).
//
//   {"choose": 1, "press": "Cancel"}
//
// Only the test build has it; the shipped program shows the real view.
class ScriptedPerson final : public ProviderStepScreens {
 public:
  ScriptedPerson(std::filesystem::path file, Executor core)
      : file_(std::move(file)), core_(std::move(core)) {}

  // "<data home>/kavori/test-person.json"
  static std::filesystem::path file(const UserDirectories& directories) {
    return directories.kavoriData() / "test-person.json";
  }

  void show(const ProviderRequests::Snapshot& snapshot,
            const std::shared_ptr<ProviderRequests>& requests) override;
  void close() override {}

 private:
  std::filesystem::path file_;
  Executor core_;
  Task<void> setUp_;
};

}  // namespace kavori
