#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kavori {

// Reading claims of a JWT without verifying it.
struct JwtClaims {
  JwtClaims() = delete;

  // The "sub" text of a JWT's payload, or nothing when the text is not three
  // "."-separated pieces whose middle one is base64url of a JSON object with
  // a string "sub". Neither the header nor the signature is looked at.
  static std::optional<std::string> subject(std::string_view jwt);
};

}  // namespace kavori
