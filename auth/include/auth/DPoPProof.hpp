#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "auth/SessionKey.hpp"
#include "platform/Date.hpp"
#include "platform/URL.hpp"

namespace kavori {

// A DPoP proof (RFC 9449): a compact JWS, signed with ES256 by the session
// key, that proves possession of the key for one request. Made afresh for
// every request and never reused.
class DPoPProof {
 public:
  // The HTTP header that carries the proof.
  static constexpr std::string_view headerName = "DPoP";

  // The proof for a `method` request to `url` (sent without its query and
  // fragment), issued at `now` (whole seconds), identified by `jti` (callers
  // pass a fresh random UUID). With `accessToken` the proof binds it by its
  // SHA-256 ("ath"); without one it has no "ath". Throws SessionKeyError
  // (keyUnusable) when the key does not rebuild or sign.
  DPoPProof(const SessionKey& key, std::string_view method, const URL& url,
            std::optional<std::string_view> accessToken, Date now, std::string_view jti);

  // The header value: header, claims and signature, base64url, "."-separated.
  const std::string& jwt() const { return jwt_; }

  bool operator==(const DPoPProof&) const = default;

 private:
  std::string jwt_;
};

}  // namespace kavori
