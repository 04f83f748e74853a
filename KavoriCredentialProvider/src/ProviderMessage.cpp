#include "KavoriCredentialProvider/ProviderMessage.hpp"

#include <nlohmann/json.hpp>

#include <string>

#include "AppFoundation/Base64URL.hpp"
#include "KavoriCredentialProvider/ProviderProtocolError.hpp"
#include "platform/JSONNesting.hpp"

namespace kavori {
namespace {

using Json = nlohmann::json;
using Case = ProviderProtocolErrorCase;

[[noreturn]] void bad(const std::string& message) {
  throw ProviderProtocolError(Case::badRequest, message);
}

const Json& member(const Json& object, const std::string& path, const char* key) {
  const auto found = object.find(key);
  if (found == object.end() || found->is_null()) bad("The request has no \"" + path + key + "\".");
  return *found;
}

const Json& objectMember(const Json& object, const std::string& path, const char* key) {
  const Json& value = member(object, path, key);
  if (!value.is_object()) bad("\"" + path + key + "\" is not an object.");
  return value;
}

std::string text(const Json& object, const std::string& path, const char* key) {
  const Json& value = member(object, path, key);
  if (!value.is_string()) bad("\"" + path + key + "\" is not a string.");
  return value.get<std::string>();
}

std::optional<std::string> optionalText(const Json& object, const std::string& path,
                                        const char* key) {
  const auto found = object.find(key);
  if (found == object.end() || found->is_null()) return std::nullopt;
  if (!found->is_string()) bad("\"" + path + key + "\" is not a string.");
  return found->get<std::string>();
}

Bytes bytesOf(const Json& value, const std::string& where) {
  if (!value.is_string()) bad("\"" + where + "\" is not a string.");
  std::optional<Bytes> decoded = base64URLDecode(value.get_ref<const std::string&>());
  if (!decoded) bad("\"" + where + "\" is not base64url.");
  return std::move(*decoded);
}

Bytes bytes(const Json& object, const std::string& path, const char* key) {
  return bytesOf(member(object, path, key), path + key);
}

// The hash is signed after the authenticator data as it stands, and a
// signature needs exactly a SHA-256 digest.
constexpr std::size_t clientDataHashLength = 32;

Bytes clientDataHash(const Json& object, const std::string& path) {
  Bytes hash = bytes(object, path, "clientDataHash");
  if (hash.size() != clientDataHashLength) {
    bad("\"" + path + "clientDataHash\" holds " + std::to_string(hash.size()) + " bytes, not " +
        std::to_string(clientDataHashLength) + ".");
  }
  return hash;
}

ProviderMessage::ProvideCredential provideCredential(const Json& request) {
  const Json& identity = objectMember(request, "", "credentialIdentity");
  const std::string path = "credentialIdentity.";
  if (text(identity, path, "type") != "passkey") return {};
  Bytes hash = clientDataHash(request, "");
  return {PasskeyAssertionRequest{
      .rpId = text(identity, path, "relyingPartyIdentifier"),
      .clientDataHash = std::move(hash),
      .passkey = PasskeyAssertionRequest::Picked{
          .recordIdentifier = optionalText(identity, path, "recordIdentifier"),
          .credentialId = bytes(identity, path, "credentialID"),
          .userHandle = bytes(identity, path, "userHandle")}}};
}

ProviderMessage::PasskeyCredentialList passkeyCredentialList(const Json& request) {
  const Json& parameters = objectMember(request, "", "requestParameters");
  const std::string path = "requestParameters.";
  PasskeyAssertionRequest::AnyOf anyOf;
  const Json& allowed = member(parameters, path, "allowedCredentials");
  if (!allowed.is_array()) bad("\"" + path + "allowedCredentials\" is not an array.");
  anyOf.allowed.reserve(allowed.size());
  for (std::size_t i = 0; i < allowed.size(); ++i) {
    anyOf.allowed.push_back(
        bytesOf(allowed[i], path + "allowedCredentials[" + std::to_string(i) + "]"));
  }
  return {PasskeyAssertionRequest{.rpId = text(parameters, path, "relyingPartyIdentifier"),
                                  .clientDataHash = clientDataHash(parameters, path),
                                  .passkey = std::move(anyOf)}};
}

}  // namespace

ProviderMessage ProviderMessage::decode(std::string_view payload) {
  const std::optional<Json> parsed = parseJSONWithinNesting<Json>(payload.begin(), payload.end());
  if (!parsed) throw ProviderProtocolError(Case::notJSON, "The request is not a JSON document.");
  const Json& document = *parsed;
  if (!document.is_object()) bad("The request is not a JSON object.");
  const std::string name = text(document, "", "request");
  if (name == "provideCredential") return {provideCredential(document)};
  if (name == "passkeyCredentialList") return {passkeyCredentialList(document)};
  if (name == "credentialList") return {CredentialList{}};
  if (name == "passkeyRegistration") return {PasskeyRegistration{}};
  if (name == "configuration") return {Configuration{}};
  if (name == "provideWithoutUserInteraction") return {WithoutUserInteraction{}};
  bad("\"request\" names no request this program answers.");
}

}  // namespace kavori
