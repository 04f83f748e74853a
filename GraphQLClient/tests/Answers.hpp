#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <utility>
#include <vector>

namespace kavori::answers {

using json = nlohmann::json;

// Server answers, as the API would send them, to the app's queries and
// mutations.

inline json organization(std::string id, std::string name = "Acme") {
  return {{"__typename", "Organization"}, {"id", std::move(id)}, {"name", std::move(name)},
          {"brandColor", "#112233"},      {"logoUrl", nullptr},  {"primaryDomain", "acme.test"}};
}

inline json orbadge(std::string id, std::string organizationId = "org-1") {
  return {{"__typename", "Orbadge"},
          {"id", std::move(id)},
          {"email", "ada@acme.test"},
          {"jobTitle", "Engineer"},
          {"organization", organization(std::move(organizationId))}};
}

inline json attribute(std::string id, std::string type, std::string verifiedAt) {
  return {{"__typename", "PersonAttribute"},
          {"id", std::move(id)},
          {"type", std::move(type)},
          {"value", "ada@acme.test"},
          {"verifiedAt", std::move(verifiedAt)}};
}

// {"data":{"me":…}} of the Me query.
inline json me(std::string personId, std::vector<json> orbadges = {orbadge("o-1")},
               std::vector<json> attributes = {}, json profilePicture = nullptr) {
  return {{"data",
           {{"me",
             {{"__typename", "Person"},
              {"id", std::move(personId)},
              {"firstName", "Ada"},
              {"familyName", "Lovelace"},
              {"fullName", "Ada Lovelace"},
              {"profilePicture", std::move(profilePicture)},
              {"orbadges", std::move(orbadges)},
              {"attributes", std::move(attributes)}}}}}};
}

inline json passkey(std::string id, std::string rpId, std::string userHandle = "uh") {
  return {{"__typename", "Passkey"},
          {"id", std::move(id)},
          {"credentialId", "cred-" + rpId},
          {"rpId", std::move(rpId)},
          {"userHandle", std::move(userHandle)}};
}

inline json listedOrbadge(std::string id, std::vector<json> passkeys = {},
                          std::vector<std::string> relyingPartyIds = {}) {
  return {{"__typename", "Orbadge"},
          {"id", std::move(id)},
          {"passkeys", std::move(passkeys)},
          {"relyingPartyIds", std::move(relyingPartyIds)}};
}

// {"data":{"me":…}} of the DevicePasskeys query.
inline json devicePasskeys(std::string personId, std::vector<json> orbadges) {
  return {{"data",
           {{"me",
             {{"__typename", "Person"},
              {"id", std::move(personId)},
              {"orbadges", std::move(orbadges)}}}}}};
}

// An error entry of a mutation payload.
inline json errorEntry(std::string type, std::string message = "refused", json code = "CODE") {
  json entry = {{"__typename", std::move(type)}, {"message", std::move(message)}};
  if (!code.is_null()) entry["code"] = std::move(code);
  return entry;
}

// {"data":{"<root>":{"__typename":"<payload>", …members}}}
inline json payload(std::string root, std::string typeName, json members) {
  members["__typename"] = std::move(typeName);
  return {{"data", {{std::move(root), std::move(members)}}}};
}

}  // namespace kavori::answers
