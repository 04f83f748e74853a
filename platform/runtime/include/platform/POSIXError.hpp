#pragma once

#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/Error.hpp"

namespace kavori {

// A failed system call, in the POSIX error domain's vocabulary: the errno
// value is the code, so a report names it "NSPOSIXErrorDomain.<code>".
class POSIXError final : public Error {
 public:
  static constexpr const char* domain = "NSPOSIXErrorDomain";

  explicit POSIXError(int code) : code_(code) {}

  // The error of the current errno; EIO when errno holds no code the system
  // knows (so a report never carries a meaningless number).
  static POSIXError fromErrno(int errnoValue = errno);

  int code() const { return code_; }
  std::string typeName() const override { return "POSIXError"; }
  std::optional<ErrorObject> errorObject() const override { return ErrorObject{domain, code_}; }
  std::string description() const override;

 private:
  int code_;
};

}  // namespace kavori
