#include "platform/SecureEnclave.hpp"

#include <openssl/crypto.h>

#include <algorithm>
#include <optional>
#include <string_view>

#include "platform/CryptoKitError.hpp"
#include "platform/Error.hpp"
#include "platform/KeychainSeal.hpp"
#include "platform/Random.hpp"

namespace kavori {
namespace {

// A wrapped key, the data representation:
//   format (1 byte, 1) | protection (1) | flags (4, big-endian) | public key (65, X9.63)
//   | sealed scalar: seal version (1) | nonce (12) | scalar (32) | tag (16)
// The leading 71 bytes are sealed in as associated data, after a label that
// keeps these blobs apart from anything else sealed under the master key: the
// access control and the public key cannot be changed without the blob
// failing to open.
constexpr std::uint8_t formatVersion = 1;
constexpr std::size_t headerSize = 1 + 1 + 4 + 65;
constexpr std::size_t sealedSize = 1 + keychain_seal::nonceSize + 32 + 16;
constexpr std::size_t blobSize = headerSize + sealedSize;
constexpr std::string_view label = "org.kavori.secure-enclave.p256-signing-key";

// The stored codes of the protection classes: fixed here, whatever the order
// of the enumeration.
std::uint8_t protectionCode(KeychainAccessibility protection) {
  switch (protection) {
    case KeychainAccessibility::whenUnlocked:
      return 1;
    case KeychainAccessibility::afterFirstUnlock:
      return 2;
    case KeychainAccessibility::whenUnlockedThisDeviceOnly:
      return 3;
    case KeychainAccessibility::afterFirstUnlockThisDeviceOnly:
      return 4;
    case KeychainAccessibility::whenPasscodeSetThisDeviceOnly:
      return 5;
  }
  return 0;
}

std::optional<KeychainAccessibility> protectionOf(std::uint8_t code) {
  for (const auto protection :
       {KeychainAccessibility::whenUnlocked, KeychainAccessibility::afterFirstUnlock,
        KeychainAccessibility::whenUnlockedThisDeviceOnly,
        KeychainAccessibility::afterFirstUnlockThisDeviceOnly,
        KeychainAccessibility::whenPasscodeSetThisDeviceOnly}) {
    if (protectionCode(protection) == code) return protection;
  }
  return std::nullopt;
}

Bytes header(const SecAccessControl& accessControl, const P256PublicKey& publicKey) {
  Bytes out{formatVersion, protectionCode(accessControl.protection())};
  for (int shift = 24; shift >= 0; shift -= 8) {
    out.push_back(static_cast<std::uint8_t>(accessControl.flags() >> shift));
  }
  const auto& x963 = publicKey.x963Representation();
  out.insert(out.end(), x963.begin(), x963.end());
  return out;
}

Bytes associatedData(ByteView header) {
  // Sized once and filled in place: growing a vector built from the label
  // makes GCC 12 see a copy past its end (-Warray-bounds).
  Bytes out(label.size() + header.size());
  std::copy(label.begin(), label.end(), out.begin());
  std::copy(header.begin(), header.end(), out.begin() + static_cast<std::ptrdiff_t>(label.size()));
  return out;
}

// Wipes a buffer that held a secret when it goes out of scope.
class Wipe {
 public:
  explicit Wipe(Bytes& bytes) : bytes_(bytes) {}
  ~Wipe() { OPENSSL_cleanse(bytes_.data(), bytes_.size()); }
  Wipe(const Wipe&) = delete;
  Wipe& operator=(const Wipe&) = delete;

 private:
  Bytes& bytes_;
};

}  // namespace

P256Signature SecureEnclaveP256SigningKey::signature(ByteView data) const {
  if (accessControl_.requiresUserVerification() &&
      !(context_ && context_->satisfies(accessControl_))) {
    if (!verifier_) {
      // LocalAuthentication's "not interactive": there is nobody to ask.
      throw PlatformError("com.apple.LocalAuthentication", -1004, "no user verification here");
    }
    verifier_->verify(accessControl_, prompt_);
  }
  return privateKey_.signature(data);
}

SecureEnclave::SecureEnclave(std::shared_ptr<DeviceMasterKey> masterKey,
                             std::shared_ptr<UserVerifier> verifier)
    : masterKey_(std::move(masterKey)), verifier_(std::move(verifier)) {}

bool SecureEnclave::isAvailable() const {
  if (!masterKey_) return false;
  try {
    (void)masterKey_->masterKey();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

SecureEnclaveP256SigningKey SecureEnclave::makeP256SigningKey(
    const SecAccessControl& accessControl) const {
  if (!masterKey_) throw CryptoKitError::invalidParameter("this device has no master key");
  const MasterKey masterKey = masterKey_->masterKey();
  P256PrivateKey privateKey = P256PrivateKey::generate(true);
  const P256PublicKey publicKey = privateKey.publicKey();

  Bytes blob = header(accessControl, publicKey);
  const auto& scalar = privateKey.rawRepresentation();
  Bytes sealed;
  try {
    sealed = keychain_seal::seal(masterKey, SystemRandom().bytes(keychain_seal::nonceSize), scalar,
                                 associatedData(blob));
  } catch (const std::exception& e) {
    throw CryptoKitError::underlyingCoreCryptoError(0, e.what());
  }
  blob.insert(blob.end(), sealed.begin(), sealed.end());
  return SecureEnclaveP256SigningKey(std::move(blob), accessControl, publicKey,
                                     std::move(privateKey), verifier_, {}, nullptr);
}

SecureEnclaveP256SigningKey SecureEnclave::p256SigningKey(
    ByteView dataRepresentation, VerificationPrompt prompt,
    std::shared_ptr<const LAAuthenticationContext> authenticationContext) const {
  SecureEnclaveP256SigningKey key = p256SigningKey(dataRepresentation, std::move(prompt));
  key.context_ = std::move(authenticationContext);
  return key;
}

SecureEnclaveP256SigningKey SecureEnclave::p256SigningKey(ByteView dataRepresentation,
                                                          VerificationPrompt prompt) const {
  if (dataRepresentation.size() != blobSize) {
    throw CryptoKitError::incorrectParameterSize("a wrapped key has " + std::to_string(blobSize) +
                                                 " bytes, not " +
                                                 std::to_string(dataRepresentation.size()));
  }
  const ByteView head = dataRepresentation.first(headerSize);
  const auto protection = protectionOf(head[1]);
  const std::uint32_t flags = std::uint32_t{head[2]} << 24 | std::uint32_t{head[3]} << 16 |
                              std::uint32_t{head[4]} << 8 | std::uint32_t{head[5]};
  if (head[0] != formatVersion || !protection || head[6] != 0x04) {
    throw CryptoKitError::invalidParameter("not a wrapped key of this platform");
  }
  std::optional<SecAccessControl> accessControl;
  try {
    accessControl = SecAccessControl::create(*protection, flags);
  } catch (const Error&) {
    throw CryptoKitError::invalidParameter("not a wrapped key of this platform");
  }

  if (!masterKey_) throw CryptoKitError::invalidParameter("this device has no master key");
  const MasterKey masterKey = masterKey_->masterKey();
  std::optional<Bytes> scalar =
      keychain_seal::open(masterKey, dataRepresentation.subspan(headerSize), associatedData(head));
  if (!scalar) {
    throw CryptoKitError::authenticationFailure(
        "the key was not made by this device's Secure Enclave, or was changed");
  }
  const Wipe wipe(*scalar);
  P256PrivateKey privateKey(*scalar);

  P256PublicKey::X963 x963{};
  std::copy_n(head.begin() + 6, x963.size(), x963.begin());
  return SecureEnclaveP256SigningKey(Bytes(dataRepresentation.begin(), dataRepresentation.end()),
                                     *accessControl, P256PublicKey(x963), std::move(privateKey),
                                     verifier_, std::move(prompt), nullptr);
}

}  // namespace kavori
