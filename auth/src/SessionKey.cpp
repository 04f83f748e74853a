/*
 * Makes, uses and stores the P-256 key a session is bound to, held either as software key bytes or
 * as a Secure Enclave key's data representation. Only those bytes are kept, so each public key or
 * signature request rebuilds the key first and can fail with keyUnusable. The thumbprint is
 * computed from the public key, and the JSON form carries the backing's case name with its bytes.
 */
#include "auth/SessionKey.hpp"

#include <exception>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "AppFoundation/Base64URL.hpp"
#include "platform/JSONDecoding.hpp"
#include "platform/SHA256.hpp"
#include "platform/SecAccessControl.hpp"

namespace kavori {
namespace {

using Json = JSONDecoding::Json;

// Errors of the project's own type give their fuller description; any other exception gives
// what().
std::string describe(const std::exception& error) {
  if (const auto* ours = dynamic_cast<const Error*>(&error)) return ours->description();
  return error.what();
}

std::string_view caseName(SessionKey::Backing::Case kind) {
  return kind == SessionKey::Backing::Case::secureEnclave ? "secureEnclave" : "software";
}

// A key minted in software holds no enclave, so the pointer is checked before use.
SecureEnclaveP256SigningKey rebuildInEnclave(const SecureEnclave* enclave, ByteView bytes) {
  if (!enclave) throw SessionKeyError::keyUnusable("no Secure Enclave here to rebuild the key");
  return enclave->p256SigningKey(bytes);
}

// Runs one operation on the rebuilt key; every failure but our own becomes
// keyUnusable with the description of what failed.
template <class Operation>
auto unusableOnFailure(Operation operation) {
  try {
    return operation();
  } catch (const SessionKeyError&) {
    // Passed on as it is, so that the error from rebuildInEnclave is not wrapped in a second
    // keyUnusable.
    throw;
  } catch (const std::exception& error) {
    throw SessionKeyError::keyUnusable(describe(error));
  }
}

}  // namespace

// The caller's flag alone chooses the backing: a failing enclave is reported as enclaveRefused and
// never replaced by a software key.
SessionKey SessionKey::mint(bool secureEnclaveAvailable,
                            std::shared_ptr<const SecureEnclave> enclave) {
  if (!secureEnclaveAvailable) {
    const P256PrivateKey key = P256PrivateKey::generate(true);
    const auto& raw = key.rawRepresentation();
    return SessionKey(Backing::software(Bytes(raw.begin(), raw.end())));
  }
  if (!enclave) throw SessionKeyError::enclaveRefused("no Secure Enclave");
  // Used for signing only, never prompting: no presence, biometry or passcode.
  std::optional<SecAccessControl> accessControl;
  try {
    accessControl = SecAccessControl::create(KeychainAccessibility::afterFirstUnlockThisDeviceOnly,
                                             SecAccessControlFlags::privateKeyUsage);
  } catch (const std::exception& error) {
    throw SessionKeyError::enclaveRefused(describe(error));
  }
  try {
    const SecureEnclaveP256SigningKey key = enclave->makeP256SigningKey(*accessControl);
    // The enclave is kept with the bytes because rebuildInEnclave needs it to turn them back into
    // a key.
    return SessionKey(Backing::secureEnclave(key.dataRepresentation()), std::move(enclave));
  } catch (const std::exception& error) {
    throw SessionKeyError::enclaveRefused(describe(error));
  }
}

P256PublicKey::X963 SessionKey::publicKeyX963() const {
  // Building the private key from stored bytes happens inside the wrapper too, so bytes that form
  // no key also end as keyUnusable.
  return unusableOnFailure([&] {
    if (backing_.kind == Backing::Case::software) {
      return P256PrivateKey(backing_.bytes).publicKey().x963Representation();
    }
    return rebuildInEnclave(enclave_.get(), backing_.bytes).publicKey().x963Representation();
  });
}

P256Signature SessionKey::sign(ByteView data) const {
  return unusableOnFailure([&] {
    if (backing_.kind == Backing::Case::software) {
      return P256PrivateKey(backing_.bytes).signature(data);
    }
    return rebuildInEnclave(enclave_.get(), backing_.bytes).signature(data);
  });
}

std::string SessionKey::thumbprint() const {
  const P256PublicKey::X963 x963 = publicKeyX963();
  const ByteView point(x963);
  // An uncompressed X9.63 point has 65 bytes: 0x04, then x in bytes 1 to 32 and y in bytes 33 to
  // 64.
  return thumbprint(point.subspan(1, 32), point.subspan(33, 32));
}

std::string SessionKey::thumbprint(ByteView x, ByteView y) {
  // RFC 7638: the required members in lexicographic order, no whitespace.
  std::string text = R"({"crv":"P-256","kty":"EC","x":")";
  text += base64URLEncode(x);
  text += R"(","y":")";
  text += base64URLEncode(y);
  text += R"("})";
  const SHA256Digest digest =
      sha256(ByteView(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  // The hash covers the exact text built above, so a changed member order or an added space would
  // give another thumbprint for the same key.
  return base64URLEncode(digest);
}

// A software key becomes {"backing":{"software":{"_0":"<base64>"}}}. fromJSON reads the same
// names, so a change here must be matched there or stored keys no longer decode.
nlohmann::ordered_json SessionKey::toJSON() const {
  Json payload = Json::object();
  payload["_0"] = base64Encode(backing_.bytes);
  Json backing = Json::object();
  backing[std::string(caseName(backing_.kind))] = std::move(payload);
  Json out = Json::object();
  out["backing"] = std::move(backing);
  return out;
}

SessionKey SessionKey::fromJSON(const nlohmann::ordered_json& json,
                                std::shared_ptr<const SecureEnclave> enclave,
                                const CodingPath& codingPath) {
  // Required even for a software key, as the backing is not known yet. It is a caller's error and
  // so no DecodingError.
  if (!enclave) throw std::invalid_argument("decoding a session key needs the Secure Enclave");
  const Json& key = JSONDecoding::keyedContainer(json, "SessionKey", codingPath);
  const CodingPath backingPath = JSONDecoding::appending(codingPath, "backing");
  const Json& backing = JSONDecoding::keyedContainer(
      JSONDecoding::member(key, "backing", codingPath), "Backing", backingPath);

  // Exactly one case name; members that name no case are not counted.
  const bool inEnclave = backing.contains("secureEnclave");
  const bool inSoftware = backing.contains("software");
  // Equal flags mean both names or neither; both are refused with the same error.
  if (inEnclave == inSoftware) {
    throw DecodingError::typeMismatch("Backing", backingPath,
                                      "Invalid number of keys found, expected one.");
  }
  const Backing::Case kind = inEnclave ? Backing::Case::secureEnclave : Backing::Case::software;
  const std::string name(caseName(kind));
  const CodingPath casePath = JSONDecoding::appending(backingPath, name);
  const Json& payload = JSONDecoding::keyedContainer(backing.at(name), name, casePath);
  Bytes bytes = JSONDecoding::data(JSONDecoding::member(payload, "_0", casePath),
                                   JSONDecoding::appending(casePath, "_0"));
  // The bytes are not tried as a key here; unusable ones show up at the first publicKeyX963 or
  // sign.
  return SessionKey(Backing{kind, std::move(bytes)}, std::move(enclave));
}

}  // namespace kavori
