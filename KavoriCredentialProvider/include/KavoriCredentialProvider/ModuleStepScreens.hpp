#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

#include "KavoriCredentialProvider/ProviderStepScreens.hpp"
#include "KavoriCredentialProvider/StepViewModuleLibrary.hpp"
#include "platform/Async.hpp"
#include "platform/Log.hpp"

namespace kavori {

// The shipped program's step view: the view module, opened only when the
// first screen must be shown, so that an answer without one (a signature for
// a single match, a refusal) never loads the toolkit. The module runs its own
// thread; its presses are posted here to the core executor and become the
// request state machine's operations. A module that is missing, broken or
// cannot show a window ends the request as failed, with the reason logged.
class ModuleStepScreens final : public ProviderStepScreens {
 public:
  // "KavoriProviderStepView.so" in the running program's own folder.
  static std::filesystem::path besideTheProgram();

  ModuleStepScreens(Executor core, std::filesystem::path module);
  ~ModuleStepScreens() override;
  ModuleStepScreens(const ModuleStepScreens&) = delete;
  ModuleStepScreens& operator=(const ModuleStepScreens&) = delete;

  void show(const ProviderRequests::Snapshot& snapshot,
            const std::shared_ptr<ProviderRequests>& requests) override;
  void close() override;

 private:
  class Presses;

  // Opens the module and its view; false after logging when it cannot.
  bool openView();

  std::filesystem::path module_;
  Logger logger_;
  std::shared_ptr<Presses> presses_;
  std::optional<StepViewModuleLibrary> library_;
  KavoriStepView* view_ = nullptr;
  bool failed_ = false;
};

}  // namespace kavori
