#pragma once

#include <cstdint>
#include <string>

#include "platform/Error.hpp"

namespace kavori {

// A failure of the device-attestation service, in the vocabulary of the
// platform framework that reports it: its error domain and codes leave the
// Mac in reports ("DCError.3").
class DCError final : public Error {
 public:
  static constexpr const char* domain = "com.apple.devicecheck.error";
  enum Code : std::int64_t {
    unknownSystemFailure = 0,
    featureUnsupported = 1,
    invalidInput = 2,
    invalidKey = 3,
    serverUnavailable = 4,
  };

  explicit DCError(std::int64_t code, std::string detail = {})
      : code_(code), detail_(std::move(detail)) {}

  std::int64_t code() const { return code_; }
  std::string typeName() const override { return "DCError"; }
  std::optional<ErrorObject> errorObject() const override { return ErrorObject{domain, code_}; }
  std::string description() const override;

  bool operator==(const DCError& other) const { return code_ == other.code_; }

 private:
  std::int64_t code_;
  std::string detail_;
};

}  // namespace kavori
