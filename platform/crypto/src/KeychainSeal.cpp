#include "platform/KeychainSeal.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <cstdint>
#include <memory>
#include <stdexcept>

namespace kavori::keychain_seal {
namespace {

constexpr std::uint8_t formatVersion = 1;
constexpr std::size_t tagSize = 16;
constexpr std::size_t overhead = 1 + nonceSize + tagSize;

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// Fetched once: naming the cipher on every call (EVP_aes_256_gcm()) makes
// OpenSSL look it up in its providers each time, which costs more than
// sealing a session.
const EVP_CIPHER* aes256gcm() {
  static const EVP_CIPHER* const cipher = EVP_CIPHER_fetch(nullptr, "AES-256-GCM", nullptr);
  if (!cipher) throw std::runtime_error("AES-256-GCM is not available");
  return cipher;
}

CipherContext newContext() {
  CipherContext context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  if (!context) throw std::runtime_error("EVP_CIPHER_CTX_new failed");
  return context;
}

int intSize(std::size_t size) {
  if (size > static_cast<std::size_t>(INT32_MAX))
    throw std::length_error("keychain value too large");
  return static_cast<int>(size);
}

void appendField(Bytes& out, std::string_view field) {
  const auto length = static_cast<std::uint32_t>(field.size());
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(static_cast<std::uint8_t>(length >> shift));
  out.insert(out.end(), field.begin(), field.end());
}

}  // namespace

Bytes associatedData(const ItemIdentity& identity) {
  Bytes out{formatVersion};
  appendField(out, identity.itemClass);
  appendField(out, identity.service);
  appendField(out, identity.account);
  appendField(out, identity.accessGroup);
  return out;
}

Bytes seal(const MasterKey& key, ByteView nonce, ByteView plaintext, ByteView aad) {
  if (nonce.size() != nonceSize) throw std::invalid_argument("keychain nonce must be 12 bytes");
  Bytes out(overhead + plaintext.size());
  out[0] = formatVersion;
  std::copy(nonce.begin(), nonce.end(), out.begin() + 1);
  std::uint8_t* const ciphertext = out.data() + 1 + nonceSize;

  const auto context = newContext();
  int length = 0;
  const bool ok =
      EVP_EncryptInit_ex(context.get(), aes256gcm(), nullptr, key.bytes().data(), nonce.data()) ==
          1 &&
      (aad.empty() ||
       EVP_EncryptUpdate(context.get(), nullptr, &length, aad.data(), intSize(aad.size())) == 1) &&
      (plaintext.empty() || EVP_EncryptUpdate(context.get(), ciphertext, &length, plaintext.data(),
                                              intSize(plaintext.size())) == 1) &&
      EVP_EncryptFinal_ex(context.get(), ciphertext + plaintext.size(), &length) == 1 &&
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(tagSize),
                          ciphertext + plaintext.size()) == 1;
  if (!ok) throw std::runtime_error("AES-256-GCM encryption failed");
  return out;
}

std::optional<Bytes> open(const MasterKey& key, ByteView sealed, ByteView aad) {
  if (sealed.size() < overhead || sealed[0] != formatVersion) return std::nullopt;
  const ByteView nonce = sealed.subspan(1, nonceSize);
  const std::size_t plaintextSize = sealed.size() - overhead;
  const ByteView ciphertext = sealed.subspan(1 + nonceSize, plaintextSize);
  Bytes tag(sealed.end() - tagSize, sealed.end());
  Bytes plaintext(plaintextSize);

  const auto context = newContext();
  int length = 0;
  const bool ok =
      EVP_DecryptInit_ex(context.get(), aes256gcm(), nullptr, key.bytes().data(), nonce.data()) ==
          1 &&
      (aad.empty() ||
       EVP_DecryptUpdate(context.get(), nullptr, &length, aad.data(), intSize(aad.size())) == 1) &&
      (ciphertext.empty() ||
       EVP_DecryptUpdate(context.get(), plaintext.data(), &length, ciphertext.data(),
                         intSize(ciphertext.size())) == 1) &&
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(tagSize),
                          tag.data()) == 1 &&
      EVP_DecryptFinal_ex(context.get(), plaintext.data() + plaintextSize, &length) == 1;
  if (!ok) {
    // Nothing of an unauthenticated value leaves this function.
    OPENSSL_cleanse(plaintext.data(), plaintext.size());
    return std::nullopt;
  }
  return plaintext;
}

}  // namespace kavori::keychain_seal
