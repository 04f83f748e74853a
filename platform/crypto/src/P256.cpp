#include "platform/P256.hpp"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/ec.h>
#include <openssl/ecdsa.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/obj_mac.h>

#include <algorithm>
#include <memory>
#include <string>

#include "platform/CryptoKitError.hpp"
#include "platform/SHA256.hpp"

namespace kavori {
namespace {

// The order n of the P-256 group: a private scalar lies in [1, n - 1].
constexpr P256PrivateKey::RawRepresentation groupOrder = {
    0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xBC, 0xE6, 0xFA, 0xAD, 0xA7, 0x17, 0x9E, 0x84, 0xF3, 0xB9, 0xCA, 0xC2, 0xFC, 0x63, 0x25, 0x51};

// (p - 1) / 2 for the field prime p of P-256: y is the smaller of y and p - y
// exactly when y <= (p - 1) / 2 (p is odd, and no point of the curve has y = 0).
constexpr std::array<std::uint8_t, 32> halfPrime = {
    0x7F, 0xFF, 0xFF, 0xFF, 0x80, 0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

template <class T, void (*Free)(T*)>
struct Deleter {
  void operator()(T* p) const { Free(p); }
};
template <class T, void (*Free)(T*)>
using Owned = std::unique_ptr<T, Deleter<T, Free>>;

using PKey = Owned<EVP_PKEY, EVP_PKEY_free>;
using Number = Owned<BIGNUM, BN_clear_free>;
using Point = Owned<EC_POINT, EC_POINT_free>;
using Signature = Owned<ECDSA_SIG, ECDSA_SIG_free>;

// The library's most recent failure as our error; the library's error queue
// is emptied so that no stale entry misleads a later caller on this thread.
[[noreturn]] void throwLibraryFailure(const std::string& what) {
  const unsigned long code = ERR_peek_last_error();
  char text[256] = {};
  if (code != 0) ERR_error_string_n(code, text, sizeof text);
  ERR_clear_error();
  throw CryptoKitError::underlyingCoreCryptoError(static_cast<std::int32_t>(ERR_GET_REASON(code)),
                                                  code != 0 ? what + " (" + text + ")" : what);
}

Number secretNumber(const P256PrivateKey::RawRepresentation& scalar) {
  Number number(BN_secure_new());
  if (!number || !BN_bin2bn(scalar.data(), static_cast<int>(scalar.size()), number.get())) {
    throwLibraryFailure("P-256 scalar");
  }
  BN_set_flags(number.get(), BN_FLG_CONSTTIME);
  return number;
}

// The curve's parameters, made once: making them costs as much as the point
// multiplication itself (Montgomery constants), and every public key derived
// needs them. They are constants, never written after they are made, so all
// threads share them; they live as long as the process.
const EC_GROUP* curve() {
  static const EC_GROUP* const group = EC_GROUP_new_by_curve_name(NID_X9_62_prime256v1);
  if (!group) throwLibraryFailure("P-256 group");
  return group;
}

bool isCompact(ByteView y) {
  return !std::lexicographical_compare(halfPrime.begin(), halfPrime.end(), y.begin(), y.end());
}

P256PublicKey::X963 publicOctets(const EVP_PKEY* key) {
  P256PublicKey::X963 x963{};
  std::size_t length = 0;
  if (EVP_PKEY_get_octet_string_param(key, OSSL_PKEY_PARAM_PUB_KEY, x963.data(), x963.size(),
                                      &length) != 1 ||
      length != x963.size() || x963[0] != 0x04) {
    throwLibraryFailure("P-256 public key");
  }
  return x963;
}

// ECDSA of a digest through the library's EC key over the shared curve
// parameters. Importing the scalar through the provider interface instead
// builds the curve's parameters afresh for every key, which costs as much as
// the signature itself, and keys here are rebuilt for each signature; the
// signing code the library runs is the same either way. Nothing on failure.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
ECDSA_SIG* signDigest(const SHA256Digest& digest, const BIGNUM* scalar) {
  EC_KEY* key = EC_KEY_new();
  ECDSA_SIG* made = nullptr;
  if (key && EC_KEY_set_group(key, curve()) == 1 && EC_KEY_set_private_key(key, scalar) == 1) {
    made = ECDSA_do_sign(digest.data(), static_cast<int>(digest.size()), key);
  }
  // Clears the key's copy of the scalar.
  EC_KEY_free(key);
  return made;
}
#pragma GCC diagnostic pop

}  // namespace

P256PrivateKey P256PrivateKey::generate(bool compactRepresentable) {
  for (;;) {
    const PKey key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
    if (!key) throwLibraryFailure("P-256 key generation");
    const P256PublicKey publicKey(publicOctets(key.get()));
    // Half of all keys are compact; the others are drawn again rather than
    // negated, so that every compact key is equally likely.
    if (compactRepresentable && !isCompact(publicKey.y())) continue;

    BIGNUM* number = nullptr;
    if (EVP_PKEY_get_bn_param(key.get(), OSSL_PKEY_PARAM_PRIV_KEY, &number) != 1) {
      throwLibraryFailure("P-256 private key");
    }
    const Number owned(number);
    RawRepresentation scalar{};
    if (BN_bn2binpad(owned.get(), scalar.data(), static_cast<int>(scalar.size())) !=
        static_cast<int>(scalar.size())) {
      throwLibraryFailure("P-256 private key");
    }
    P256PrivateKey made(scalar, publicKey);
    OPENSSL_cleanse(scalar.data(), scalar.size());
    return made;
  }
}

P256PrivateKey::P256PrivateKey(ByteView rawRepresentation) {
  if (rawRepresentation.size() != scalar_.size()) {
    throw CryptoKitError::incorrectKeySize("a P-256 private key has 32 bytes, not " +
                                           std::to_string(rawRepresentation.size()));
  }
  const bool isZero = std::all_of(rawRepresentation.begin(), rawRepresentation.end(),
                                  [](std::uint8_t b) { return b == 0; });
  const bool belowOrder = std::lexicographical_compare(
      rawRepresentation.begin(), rawRepresentation.end(), groupOrder.begin(), groupOrder.end());
  if (isZero || !belowOrder) {
    throw CryptoKitError::invalidParameter(
        "not a P-256 private key: the scalar is not in [1, n-1]");
  }
  std::copy(rawRepresentation.begin(), rawRepresentation.end(), scalar_.begin());
}

P256PrivateKey::~P256PrivateKey() {
  OPENSSL_cleanse(scalar_.data(), scalar_.size());
}

P256PublicKey P256PrivateKey::publicKey() const {
  if (publicKey_) return *publicKey_;
  // The library derives no public point for a key imported from its scalar,
  // so the point is computed here: d times the generator.
  const EC_GROUP* group = curve();
  const Point point(EC_POINT_new(group));
  const Number number = secretNumber(scalar_);
  P256PublicKey::X963 x963{};
  if (!point || EC_POINT_mul(group, point.get(), number.get(), nullptr, nullptr, nullptr) != 1 ||
      EC_POINT_point2oct(group, point.get(), POINT_CONVERSION_UNCOMPRESSED, x963.data(),
                         x963.size(), nullptr) != x963.size()) {
    throwLibraryFailure("P-256 public key");
  }
  return P256PublicKey(x963);
}

P256Signature P256PrivateKey::signature(ByteView data) const {
  const SHA256Digest digest = sha256(data);
  const Number number = secretNumber(scalar_);
  const Signature made(signDigest(digest, number.get()));
  P256Signature raw{};
  if (!made || BN_bn2binpad(ECDSA_SIG_get0_r(made.get()), raw.data(), 32) != 32 ||
      BN_bn2binpad(ECDSA_SIG_get0_s(made.get()), raw.data() + 32, 32) != 32) {
    throwLibraryFailure("P-256 signing");
  }
  return raw;
}

Bytes derRepresentation(const P256Signature& signature) {
  Signature sig(ECDSA_SIG_new());
  BIGNUM* r = BN_bin2bn(signature.data(), 32, nullptr);
  BIGNUM* s = BN_bin2bn(signature.data() + 32, 32, nullptr);
  // On success the signature owns both numbers.
  if (!sig || !r || !s || ECDSA_SIG_set0(sig.get(), r, s) != 1) {
    BN_free(r);
    BN_free(s);
    throwLibraryFailure("P-256 signature DER form");
  }
  unsigned char* der = nullptr;
  const int length = i2d_ECDSA_SIG(sig.get(), &der);
  if (length <= 0 || !der) throwLibraryFailure("P-256 signature DER form");
  Bytes out(der, der + length);
  OPENSSL_free(der);
  return out;
}

}  // namespace kavori
