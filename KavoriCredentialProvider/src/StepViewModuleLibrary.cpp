#include "KavoriCredentialProvider/StepViewModuleLibrary.hpp"

#include <dlfcn.h>

#include <string>
#include <utility>

#include "KavoriCredentialProvider/StepViewModuleError.hpp"

namespace kavori {

namespace {

std::string lastError() {
  const char* error = ::dlerror();
  return error ? error : "unknown error";
}

}  // namespace

StepViewModuleLibrary StepViewModuleLibrary::open(const std::filesystem::path& file) {
  using Case = StepViewModuleErrorCase;
  const std::string name = file.string();
  // A path without a slash would be searched for; this one is the file.
  if (!file.has_parent_path())
    throw StepViewModuleError(Case::cannotLoad,
                              "The step view module \"" + name + "\" is not a path to a file");
  ::dlerror();
  void* handle = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (!handle)
    throw StepViewModuleError(Case::cannotLoad,
                              "The step view module cannot be loaded: " + lastError());
  StepViewModuleLibrary library(handle, nullptr);
  ::dlerror();
  void* symbol = ::dlsym(handle, KAVORI_STEP_VIEW_ENTRY);
  if (!symbol)
    throw StepViewModuleError(Case::noEntry, "The step view module " + name + " has no " +
                                                 KAVORI_STEP_VIEW_ENTRY + ": " + lastError());
  const auto entry = reinterpret_cast<KavoriStepViewEntry>(symbol);
  const KavoriStepViewModule* module = entry();
  if (!module || module->version != KAVORI_STEP_VIEW_VERSION)
    throw StepViewModuleError(Case::otherVersion,
                              "The step view module " + name + " is of interface version " +
                                  (module ? std::to_string(module->version) : std::string("none")) +
                                  ", not " + std::to_string(KAVORI_STEP_VIEW_VERSION));
  if (!module->open || !module->show || !module->close)
    throw StepViewModuleError(Case::otherVersion,
                              "The step view module " + name + " lacks one of its functions");
  library.module_ = module;
  return library;
}

StepViewModuleLibrary::StepViewModuleLibrary(StepViewModuleLibrary&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)),
      module_(std::exchange(other.module_, nullptr)) {}

StepViewModuleLibrary::~StepViewModuleLibrary() {
  if (handle_) ::dlclose(handle_);
}

}  // namespace kavori
