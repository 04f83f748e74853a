#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Error.hpp"

namespace kavori {

// The API answered with a status outside 200 to 299 (a 401 aside, which is
// UnauthorizedHTTPStatus). The answer's body is not kept.
class HTTPStatusFailure final : public Error, public NamedFailure {
 public:
  explicit HTTPStatusFailure(std::int64_t status) : status_(status) {}

  std::int64_t status() const { return status_; }

  std::string typeName() const override { return "HTTPStatusFailure"; }
  // Reported as the word and the code: HTTPStatusFailure.503.
  std::vector<std::string> failureNameParts() const override {
    return {"HTTPStatusFailure", std::to_string(status_)};
  }
  std::string description() const override {
    return "The server answered with HTTP status " + std::to_string(status_) + ".";
  }

 private:
  std::int64_t status_;
};

}  // namespace kavori
