#include "Passkeys/PasskeyRows.hpp"

#include "platform/EncodingError.hpp"
#include "platform/JSONDecoding.hpp"

namespace kavori {

using Json = nlohmann::ordered_json;

Json PasskeyRows::toJSON() const {
  Json object = Json::object();
  if (session) {
    try {
      (void)Json(*session).dump();
    } catch (const Json::type_error&) {
      throw EncodingError::invalidValue({"session"},
                                        "Unable to encode a string that is not valid UTF-8.");
    }
    object["session"] = *session;
  }
  Json list = Json::array();
  for (std::size_t i = 0; i < credentials.size(); ++i) {
    list.push_back(credentials[i].toJSON(JSONDecoding::appendingIndex({"credentials"}, i)));
  }
  object["credentials"] = std::move(list);
  return object;
}

PasskeyRows PasskeyRows::fromJSON(const Json& json) {
  const Json& object = JSONDecoding::object(json, {});
  PasskeyRows rows;
  if (const Json* session = JSONDecoding::optional(object, "session")) {
    rows.session = JSONDecoding::string(*session, {"session"});
  }
  const Json& list = JSONDecoding::array(
      JSONDecoding::required(object, "credentials", "Array<Any>", {}), {"credentials"});
  rows.credentials.reserve(list.size());
  for (std::size_t i = 0; i < list.size(); ++i) {
    rows.credentials.push_back(
        PasskeyRow::fromJSON(list[i], JSONDecoding::appendingIndex({"credentials"}, i)));
  }
  return rows;
}

}  // namespace kavori
