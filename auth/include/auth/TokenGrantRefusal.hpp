#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/Error.hpp"

namespace kavori {

// The token endpoint answered without granting: any status but 200, with the
// texts of the answer's error object when its body held one.
class TokenGrantRefusal final : public Error {
 public:
  TokenGrantRefusal(std::int64_t status, std::optional<std::string> error,
                    std::optional<std::string> errorDescription)
      : status_(status), error_(std::move(error)), errorDescription_(std::move(errorDescription)) {}

  // The HTTP status; 0 for an answer that is not HTTP.
  std::int64_t status() const { return status_; }
  // The error object's "error".
  const std::optional<std::string>& error() const { return error_; }
  // The error object's "error_description".
  const std::optional<std::string>& errorDescription() const { return errorDescription_; }

  std::string typeName() const override { return "TokenGrantRefusal"; }
  std::string description() const override;

  bool operator==(const TokenGrantRefusal& other) const {
    return status_ == other.status_ && error_ == other.error_ &&
           errorDescription_ == other.errorDescription_;
  }

 private:
  std::int64_t status_;
  std::optional<std::string> error_;
  std::optional<std::string> errorDescription_;
};

}  // namespace kavori
