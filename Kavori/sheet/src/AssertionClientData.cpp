#include "Kavori/AssertionClientData.hpp"

#include <nlohmann/json.hpp>

#include <string>

#include "AppFoundation/Base64URL.hpp"

namespace kavori {

Bytes assertionClientDataJSON(const Bytes& challenge, std::string_view relyingParty) {
  // Composed by hand: these bytes are signed, so their order and spacing are
  // fixed here; the texts go through the JSON writer's escaping.
  const auto text = [](std::string_view value) { return nlohmann::json(value).dump(); };
  const std::string json =
      "{\"type\":\"webauthn.get\",\"challenge\":" + text(base64URLEncode(challenge)) +
      ",\"origin\":" + text("https://" + std::string(relyingParty)) + ",\"crossOrigin\":false}";
  return bytesOf(json);
}

}  // namespace kavori
