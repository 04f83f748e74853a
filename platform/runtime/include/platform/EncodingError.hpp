#pragma once

#include <string>
#include <string_view>

#include "platform/DecodingError.hpp"
#include "platform/Error.hpp"

namespace kavori {

enum class EncodingErrorCase { invalidValue };

// Why encoding a value as JSON failed, as the platform's JSON encoder says it:
// a value that JSON cannot carry (a number that is not finite, text that is not
// valid UTF-8), where it sits, and a debug description.
class EncodingError final : public CaseError<EncodingError, EncodingErrorCase> {
 public:
  static EncodingError invalidValue(CodingPath path, std::string debugDescription) {
    return EncodingError(std::move(path), std::move(debugDescription));
  }

  static std::string_view caseName(EncodingErrorCase) { return "invalidValue"; }

  const CodingPath& codingPath() const { return codingPath_; }
  const std::string& debugDescription() const { return debugDescription_; }
  std::string description() const override { return debugDescription_; }

 private:
  EncodingError(CodingPath path, std::string debugDescription)
      : CaseError(EncodingErrorCase::invalidValue, ErrorCase::Plain{}),
        codingPath_(std::move(path)),
        debugDescription_(std::move(debugDescription)) {}

  CodingPath codingPath_;
  std::string debugDescription_;
};

}  // namespace kavori
