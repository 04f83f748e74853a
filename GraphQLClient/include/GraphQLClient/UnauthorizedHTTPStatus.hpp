#pragma once

#include <optional>
#include <string>

#include "GraphQLClient/DPoPChallenge.hpp"
#include "platform/Error.hpp"

namespace kavori {

// The API refused a request with 401. `challenge` is what its
// "WWW-Authenticate" said, or nothing when it said nothing the app knows.
class UnauthorizedHTTPStatus final : public Error {
 public:
  explicit UnauthorizedHTTPStatus(std::optional<DPoPChallenge> challenge) : challenge_(challenge) {}

  const std::optional<DPoPChallenge>& challenge() const { return challenge_; }

  std::string typeName() const override { return "UnauthorizedHTTPStatus"; }
  std::string description() const override { return "The server refused the request (401)."; }

 private:
  std::optional<DPoPChallenge> challenge_;
};

}  // namespace kavori
