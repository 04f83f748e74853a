#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/Error.hpp"

namespace kavori {

// The keys from the root of a decoded document to a value.
using CodingPath = std::vector<std::string>;

enum class DecodingErrorCase { typeMismatch, valueNotFound, keyNotFound, dataCorrupted };

// Why decoding a value from JSON failed, as the platform's JSON decoder says
// it: the case, the expected type, where, and a debug description.
class DecodingError final : public CaseError<DecodingError, DecodingErrorCase> {
 public:
  static DecodingError typeMismatch(std::string type, CodingPath path,
                                    std::string debugDescription) {
    return DecodingError(DecodingErrorCase::typeMismatch, std::move(type), std::move(path),
                         std::move(debugDescription));
  }
  static DecodingError valueNotFound(std::string type, CodingPath path,
                                     std::string debugDescription) {
    return DecodingError(DecodingErrorCase::valueNotFound, std::move(type), std::move(path),
                         std::move(debugDescription));
  }
  // `key` is the missing member's name.
  static DecodingError keyNotFound(std::string key, CodingPath path, std::string debugDescription) {
    return DecodingError(DecodingErrorCase::keyNotFound, std::move(key), std::move(path),
                         std::move(debugDescription));
  }
  static DecodingError dataCorrupted(CodingPath path, std::string debugDescription) {
    return DecodingError(DecodingErrorCase::dataCorrupted, {}, std::move(path),
                         std::move(debugDescription));
  }

  static std::string_view caseName(DecodingErrorCase c);

  // The expected type (typeMismatch, valueNotFound) or the missing key
  // (keyNotFound); empty for dataCorrupted.
  const std::string& subject() const { return subject_; }
  const CodingPath& codingPath() const { return codingPath_; }
  const std::string& debugDescription() const { return debugDescription_; }
  std::string description() const override;

 private:
  DecodingError(DecodingErrorCase c, std::string subject, CodingPath path,
                std::string debugDescription)
      : CaseError(c, ErrorCase::Plain{}),
        subject_(std::move(subject)),
        codingPath_(std::move(path)),
        debugDescription_(std::move(debugDescription)) {}

  std::string subject_;
  CodingPath codingPath_;
  std::string debugDescription_;
};

}  // namespace kavori
