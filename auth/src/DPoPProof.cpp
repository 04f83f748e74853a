#include "auth/DPoPProof.hpp"

#include <cmath>
#include <cstdint>
#include <limits>

#include "AppFoundation/Base64URL.hpp"
#include "platform/JSONCoder.hpp"
#include "platform/SHA256.hpp"

namespace kavori {
namespace {

ByteView bytesOfText(std::string_view text) {
  return ByteView(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

// The request's URL without its query and fragment; scheme, authority and
// path stay exactly as written. A "?" or "#" can only start the query or the
// fragment: neither may stand unescaped before them.
std::string_view htu(const URL& url) {
  const std::string_view text = url.absoluteString();
  return text.substr(0, text.find_first_of("?#"));
}

// Whole seconds since 1970, the fraction dropped toward zero. A time outside
// what the integer holds is clamped rather than converted into nonsense.
std::int64_t issuedAt(Date now) {
  const double seconds = std::trunc(now.timeIntervalSince1970());
  if (std::isnan(seconds)) return 0;
  constexpr double limit = 9223372036854775807.0;  // rounds up to 2^63
  if (seconds >= limit) return std::numeric_limits<std::int64_t>::max();
  if (seconds <= -limit) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(seconds);
}

}  // namespace

DPoPProof::DPoPProof(const SessionKey& key, std::string_view method, const URL& url,
                     std::optional<std::string_view> accessToken, Date now, std::string_view jti) {
  const P256PublicKey::X963 x963 = key.publicKeyX963();
  const ByteView point(x963);

  // Built by hand: these bytes are signed, so their form is fixed here and
  // not left to an encoder (members in this order, no whitespace, "/" plain).
  std::string header = R"({"typ":"dpop+jwt","alg":"ES256","jwk":{"kty":"EC","crv":"P-256","x":")";
  header += base64URLEncode(point.subspan(1, 32));
  header += R"(","y":")";
  header += base64URLEncode(point.subspan(33, 32));
  header += R"("}})";

  std::string claims = R"({"jti":)";
  appendJSONString(claims, jti, JSONSlashes::unescaped);
  claims += R"(,"htm":)";
  appendJSONString(claims, method, JSONSlashes::unescaped);
  claims += R"(,"htu":)";
  appendJSONString(claims, htu(url), JSONSlashes::unescaped);
  claims += R"(,"iat":)";
  claims += std::to_string(issuedAt(now));
  if (accessToken) {
    claims += R"(,"ath":")";
    claims += base64URLEncode(sha256(bytesOfText(*accessToken)));
    claims += '"';
  }
  claims += '}';

  std::string jwt = base64URLEncode(bytesOfText(header));
  jwt += '.';
  jwt += base64URLEncode(bytesOfText(claims));
  const P256Signature signature = key.sign(bytesOfText(jwt));
  jwt += '.';
  jwt += base64URLEncode(signature);
  jwt_ = std::move(jwt);
}

}  // namespace kavori
