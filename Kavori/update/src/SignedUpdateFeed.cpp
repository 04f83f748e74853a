#include "Kavori/SignedUpdateFeed.hpp"

#include <nlohmann/json.hpp>

#include <string>

#include "Kavori/BundleVersion.hpp"
#include "Kavori/UpdateURLPolicy.hpp"
#include "Kavori/UpdaterError.hpp"
#include "platform/JSONNesting.hpp"

namespace kavori {
namespace {

using Json = nlohmann::json;

[[noreturn]] void unreadable(std::string detail) {
  throw UpdaterError(UpdaterErrorCase::feedUnreadable, std::move(detail));
}

Json object(ByteView bytes, const char* what) {
  auto document = parseJSONWithinNesting<Json>(bytes.begin(), bytes.end());
  if (!document || !document->is_object()) unreadable(std::string(what) + " is no JSON object");
  return std::move(*document);
}

const std::string& text(const Json& object, const char* key) {
  const auto member = object.find(key);
  if (member == object.end() || !member->is_string()) unreadable(std::string(key) + " is no text");
  return member->get_ref<const std::string&>();
}

std::uint64_t count(const Json& object, const char* key) {
  const auto member = object.find(key);
  if (member == object.end() || !member->is_number_unsigned()) {
    unreadable(std::string(key) + " is no whole number");
  }
  return member->get<std::uint64_t>();
}

Bytes base64(const Json& object, const char* key) {
  Bytes out;
  if (!base64Decode(text(object, key), out)) unreadable(std::string(key) + " is no base64");
  return out;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

SHA256Digest digest(const std::string& hex) {
  SHA256Digest out{};
  if (hex.size() != out.size() * 2) unreadable("sha256 is not 64 hex digits");
  for (std::size_t i = 0; i < out.size(); ++i) {
    const int high = hexDigit(hex[2 * i]);
    const int low = hexDigit(hex[2 * i + 1]);
    if (high < 0 || low < 0) unreadable("sha256 is not 64 hex digits");
    out[i] = static_cast<std::uint8_t>(high << 4 | low);
  }
  return out;
}

}  // namespace

UpdateItem SignedUpdateFeed::read(ByteView document, const Ed25519PublicKey& key) {
  if (document.size() > maximumSize) unreadable("the feed is too long");
  const Json envelope = object(document, "the feed");
  const Bytes signed_ = base64(envelope, "update");
  const Bytes signature = base64(envelope, "signature");
  if (!key.isValidSignature(signature, signed_)) {
    throw UpdaterError(UpdaterErrorCase::feedSignatureInvalid);
  }

  const Json facts = object(signed_, "the update");
  UpdateItem item;
  item.version = text(facts, "version");
  item.build = text(facts, "build");
  if (!BundleVersion::parse(item.version, item.build)) unreadable("version or build");
  const auto url = URL::parse(text(facts, "url"));
  if (!url || !isAllowedUpdateURL(*url)) unreadable("url");
  item.archiveURL = *url;
  item.archiveSize = count(facts, "size");
  if (item.archiveSize == 0) unreadable("size");
  item.installedSize = count(facts, "installedSize");
  item.archiveSHA256 = digest(text(facts, "sha256"));
  item.archiveSignature = base64(facts, "signature");
  if (item.archiveSignature.size() != Ed25519PublicKey::signatureSize) unreadable("signature");
  return item;
}

}  // namespace kavori
