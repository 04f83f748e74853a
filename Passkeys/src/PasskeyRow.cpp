#include "Passkeys/PasskeyRow.hpp"

#include "platform/EncodingError.hpp"
#include "platform/JSONDecoding.hpp"

namespace kavori {
namespace {

using Json = nlohmann::ordered_json;

// Text that JSON can carry: valid UTF-8 (the JSON library checks it).
const std::string& jsonText(const std::string& text, const CodingPath& path, const char* key) {
  try {
    (void)Json(text).dump();
  } catch (const Json::type_error&) {
    throw EncodingError::invalidValue(JSONDecoding::appending(path, key),
                                      "Unable to encode a string that is not valid UTF-8.");
  }
  return text;
}

}  // namespace

Json PasskeyRow::toJSON(const CodingPath& codingPath) const {
  Json row = Json::object();
  row["orbadgeId"] = jsonText(orbadgeId, codingPath, "orbadgeId");
  row["credentialId"] = jsonText(credentialId, codingPath, "credentialId");
  row["userHandle"] = jsonText(userHandle, codingPath, "userHandle");
  row["rpId"] = jsonText(rpId, codingPath, "rpId");
  row["organizationName"] = jsonText(organizationName, codingPath, "organizationName");
  row["holderName"] = jsonText(holderName, codingPath, "holderName");
  if (jobTitle) row["jobTitle"] = jsonText(*jobTitle, codingPath, "jobTitle");
  if (email) row["email"] = jsonText(*email, codingPath, "email");
  if (brandColor) row["brandColor"] = jsonText(*brandColor, codingPath, "brandColor");
  return row;
}

PasskeyRow PasskeyRow::fromJSON(const Json& json, const CodingPath& codingPath) {
  const Json& object = JSONDecoding::object(json, codingPath);
  return PasskeyRow{
      .orbadgeId = JSONDecoding::requiredString(object, "orbadgeId", codingPath),
      .credentialId = JSONDecoding::requiredString(object, "credentialId", codingPath),
      .userHandle = JSONDecoding::requiredString(object, "userHandle", codingPath),
      .rpId = JSONDecoding::requiredString(object, "rpId", codingPath),
      .organizationName = JSONDecoding::requiredString(object, "organizationName", codingPath),
      .holderName = JSONDecoding::requiredString(object, "holderName", codingPath),
      .jobTitle = JSONDecoding::optionalString(object, "jobTitle", codingPath),
      .email = JSONDecoding::optionalString(object, "email", codingPath),
      .brandColor = JSONDecoding::optionalString(object, "brandColor", codingPath),
  };
}

}  // namespace kavori

std::size_t std::hash<kavori::PasskeyRow>::operator()(
    const kavori::PasskeyRow& row) const noexcept {
  const std::hash<std::string> text;
  const std::hash<std::optional<std::string>> optionalText;
  std::size_t seed = 0;
  // Each field on its own, so that moving text between fields changes the hash.
  const auto mix = [&seed](std::size_t value) {
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
  };
  mix(text(row.orbadgeId));
  mix(text(row.credentialId));
  mix(text(row.userHandle));
  mix(text(row.rpId));
  mix(text(row.organizationName));
  mix(text(row.holderName));
  mix(optionalText(row.jobTitle));
  mix(optionalText(row.email));
  mix(optionalText(row.brandColor));
  return seed;
}
