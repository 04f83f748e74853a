// The update feed reader over any bytes: once as the whole document, and
// once as the signed facts of a document whose signature is right, so that
// the reader of the facts is reached too (nobody but the publisher can sign,
// but the facts are read all the same).
#include <openssl/evp.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Kavori/BundleVersion.hpp"
#include "Kavori/SignedUpdateFeed.hpp"
#include "Kavori/UpdateURLPolicy.hpp"
#include "Kavori/UpdaterError.hpp"
#include "fuzz/Check.hpp"

namespace {

using kavori::Bytes;
using kavori::ByteView;

// A fixed key, made once.
struct Publisher {
  Publisher() {
    const std::uint8_t seed[32] = {7, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8, 9, 7, 9, 3,
                                   2, 3, 8, 4, 6, 2, 6, 4, 3, 3, 8, 3, 2, 7, 9, 5};
    key = EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed, sizeof seed);
    std::uint8_t raw[32];
    std::size_t length = sizeof raw;
    EVP_PKEY_get_raw_public_key(key, raw, &length);
    publicKey = kavori::Ed25519PublicKey::fromRaw(ByteView(raw, length));
  }

  Bytes sign(ByteView message) const {
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                          &EVP_MD_CTX_free);
    Bytes signature(64);
    std::size_t length = signature.size();
    kavori::fuzz::check(EVP_DigestSignInit_ex(context.get(), nullptr, nullptr, nullptr, nullptr,
                                              key, nullptr) == 1 &&
                        EVP_DigestSign(context.get(), signature.data(), &length, message.data(),
                                       message.size()) == 1);
    return signature;
  }

  EVP_PKEY* key;
  std::optional<kavori::Ed25519PublicKey> publicKey;
};

void read(ByteView document, const kavori::Ed25519PublicKey& key) {
  try {
    const kavori::UpdateItem item = kavori::SignedUpdateFeed::read(document, key);
    // What the updater relies on from here.
    kavori::fuzz::check(kavori::BundleVersion::parse(item.version, item.build).has_value());
    kavori::fuzz::check(kavori::isAllowedUpdateURL(item.archiveURL));
    kavori::fuzz::check(item.archiveSize > 0);
    kavori::fuzz::check(item.archiveSignature.size() == kavori::Ed25519PublicKey::signatureSize);
  } catch (const kavori::UpdaterError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Publisher publisher;
  const ByteView input(data, size);
  read(input, *publisher.publicKey);

  const std::string document = "{\"update\":\"" + kavori::base64Encode(input) +
                               "\",\"signature\":\"" + kavori::base64Encode(publisher.sign(input)) +
                               "\"}";
  read(ByteView(reinterpret_cast<const std::uint8_t*>(document.data()), document.size()),
       *publisher.publicKey);
  return 0;
}
