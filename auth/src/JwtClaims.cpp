/*
 * Takes the "sub" claim from a JWT's middle part and gives nothing when any step fails. The
 * signature is not checked here.
 */
#include "auth/JwtClaims.hpp"

#include <nlohmann/json.hpp>

#include "AppFoundation/Base64URL.hpp"
#include "platform/JSONNesting.hpp"

namespace kavori {

std::optional<std::string> JwtClaims::subject(std::string_view jwt) {
  const auto first = jwt.find('.');
  if (first == std::string_view::npos) return std::nullopt;
  const auto second = jwt.find('.', first + 1);
  // Exactly two dots are required: "a.b.c" goes on, "a.b" and "a.b.c.d" do not.
  if (second == std::string_view::npos || jwt.find('.', second + 1) != std::string_view::npos) {
    return std::nullopt;
  }
  // In "aa.bbb.c" the dots are at 2 and 6, so 3 characters from index 3 are decoded.
  const std::optional<Bytes> payload = base64URLDecode(jwt.substr(first + 1, second - first - 1));
  if (!payload) return std::nullopt;

  const auto claims = parseJSONWithinNesting<nlohmann::json>(payload->begin(), payload->end());
  if (!claims || !claims->is_object()) return std::nullopt;
  const auto sub = claims->find("sub");
  if (sub == claims->end() || !sub->is_string()) return std::nullopt;
  return sub->get<std::string>();
}

}  // namespace kavori
