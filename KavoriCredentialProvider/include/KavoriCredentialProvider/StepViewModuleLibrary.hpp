#pragma once

#include <filesystem>

#include "ProviderStepView/StepViewModule.h"

namespace kavori {

// The step view module, opened from its file. The toolkit it brings cannot be
// unloaded safely (it leaves exit handlers and threads behind), so the
// library stays mapped once opened; the handle is still released here.
class StepViewModuleLibrary {
 public:
  // Opens the module and checks its entry and interface version; throws
  // StepViewModuleError naming the file and what is wrong.
  static StepViewModuleLibrary open(const std::filesystem::path& file);

  StepViewModuleLibrary(StepViewModuleLibrary&& other) noexcept;
  StepViewModuleLibrary& operator=(StepViewModuleLibrary&&) = delete;
  StepViewModuleLibrary(const StepViewModuleLibrary&) = delete;
  StepViewModuleLibrary& operator=(const StepViewModuleLibrary&) = delete;
  ~StepViewModuleLibrary();

  const KavoriStepViewModule& module() const { return *module_; }

 private:
  StepViewModuleLibrary(void* handle, const KavoriStepViewModule* module)
      : handle_(handle), module_(module) {}

  void* handle_;
  const KavoriStepViewModule* module_;
};

}  // namespace kavori
