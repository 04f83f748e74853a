// The floor of a cold answer: a bare process that reads one item from the
// user's keychain (a P-256 private key, DER) and makes one P-256 signature
// with it, then writes that signature as one length-prefixed frame, as the
// provider writes its answer. Nothing else: no configuration, no stores, no
// event loop.
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>

#include "ColdStart.hpp"
#include "platform/Keychain.hpp"
#include "platform/Paths.hpp"
#include "platform/Random.hpp"

int main() {
  using namespace kavori;
  const auto keychain = Keychain::forUser(UserDirectories::fromEnvironment().kavoriData(),
                                          std::make_shared<SystemRandom>());
  std::optional<Bytes> der;
  if (keychain->copyMatching(bench::floorKeyQuery(), &der) != errSecSuccess || !der) return 1;

  const unsigned char* p = der->data();
  const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
      d2i_AutoPrivateKey(nullptr, &p, static_cast<long>(der->size())), &EVP_PKEY_free);
  const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                        &EVP_MD_CTX_free);
  const Bytes data = bench::signedBytes();
  unsigned char frame[4 + 80];
  std::size_t length = sizeof frame - 4;
  if (!key || !context ||
      EVP_DigestSignInit_ex(context.get(), nullptr, "SHA256", nullptr, nullptr, key.get(),
                            nullptr) != 1 ||
      EVP_DigestSign(context.get(), frame + 4, &length, data.data(), data.size()) != 1) {
    return 1;
  }
  const auto prefix = static_cast<std::uint32_t>(length);
  std::memcpy(frame, &prefix, 4);
  return ::write(STDOUT_FILENO, frame, 4 + length) == static_cast<ssize_t>(4 + length) ? 0 : 1;
}
