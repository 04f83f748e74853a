#pragma once

#include <string>
#include <string_view>

#include "platform/Error.hpp"

namespace kavori {

enum class SoftwarePhoneErrorCase {
  // The phone program (or Node, which runs it) could not be started.
  notStarted,
  // It ended without an answer.
  failed,
  // Its answer is not the assertion it prints.
  unreadable,
};

// Why the local back end's software phone gave no assertion.
class SoftwarePhoneError final : public CaseError<SoftwarePhoneError, SoftwarePhoneErrorCase> {
 public:
  SoftwarePhoneError(SoftwarePhoneErrorCase c, std::string detail)
      : CaseError(c), detail_(std::move(detail)) {}
  static std::string_view caseName(SoftwarePhoneErrorCase c) {
    switch (c) {
      case SoftwarePhoneErrorCase::notStarted:
        return "notStarted";
      case SoftwarePhoneErrorCase::failed:
        return "failed";
      case SoftwarePhoneErrorCase::unreadable:
        return "unreadable";
    }
    return "failed";
  }
  std::string description() const override { return Error::description() + ": " + detail_; }

 private:
  std::string detail_;
};

}  // namespace kavori
