#pragma once

#include <string>
#include <string_view>

#include "platform/Error.hpp"

namespace kavori {

enum class ProviderProtocolErrorCase {
  // The input ended before a whole length header was read.
  noRequest,
  // The input ended inside a frame: fewer bytes than its header announced.
  shortFrame,
  // The frame was not whole within the time it has once its first byte came
  // (ProviderInput::frameWithin); the caller kept the input open.
  frameTimedOut,
  // The header announced more than the largest frame this program reads.
  frameTooLong,
  // The frame's bytes are no JSON document (invalid UTF-8 included).
  notJSON,
  // The document is no request this program knows: a member missing, of the
  // wrong kind, or an unknown request name.
  badRequest,
  // Reading the input or writing the answer failed.
  ioFailed,
};

// Why a request could not be read from the caller. Each case is answered
// with a failed end whose message is `description()`.
class ProviderProtocolError final
    : public CaseError<ProviderProtocolError, ProviderProtocolErrorCase> {
 public:
  ProviderProtocolError(ProviderProtocolErrorCase c, std::string detail)
      : CaseError(c), detail_(std::move(detail)) {}

  static std::string_view caseName(ProviderProtocolErrorCase c);
  const std::string& detail() const { return detail_; }
  std::string description() const override { return detail_; }

 private:
  std::string detail_;
};

}  // namespace kavori
