#include "KavoriCredentialProvider/StepViewModuleError.hpp"

namespace kavori {

std::string_view StepViewModuleError::caseName(StepViewModuleErrorCase c) {
  switch (c) {
    case StepViewModuleErrorCase::cannotLoad:
      return "cannotLoad";
    case StepViewModuleErrorCase::noEntry:
      return "noEntry";
    case StepViewModuleErrorCase::otherVersion:
      return "otherVersion";
    case StepViewModuleErrorCase::cannotShow:
      return "cannotShow";
  }
  return "unknown";
}

}  // namespace kavori
