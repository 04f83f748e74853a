#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/HTTPClient.hpp"

namespace kavori {

// The two refusals of a 401 that the app acts on.
enum class DPoPChallenge {
  // error="invalid_token": the access token is no longer good.
  invalidToken,
  // error="invalid_dpop_proof": the proof was not accepted.
  invalidDPoPProof,
};

// What a 401 answer's "WWW-Authenticate" says: the "error" parameter of its
// first DPoP challenge (scheme in any letter case), when that is one of the
// two values above, quoted; nothing otherwise. Several header fields count
// as one list.
std::optional<DPoPChallenge> parseDPoPChallenge(const HTTPResponse& answer);
// The same, from one "WWW-Authenticate" value.
std::optional<DPoPChallenge> parseDPoPChallenge(std::string_view headerValue);

// The challenges of a "WWW-Authenticate" value, in order: the value is cut at
// commas outside double quotes, each piece trimmed of spaces and tabs, empty
// pieces dropped, and every piece that does not open a challenge joined to
// the one before it with ", ".
std::vector<std::string> splitAuthenticateChallenges(std::string_view value);

// Whether a trimmed piece of a "WWW-Authenticate" value starts a challenge:
// its first token (up to white space or "=") is not empty and is the whole
// piece or followed by white space. A token followed by "=" is a parameter.
bool opensChallenge(std::string_view piece);

}  // namespace kavori
