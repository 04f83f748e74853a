#include "platform/SHA256.hpp"

#include <openssl/err.h>
#include <openssl/evp.h>

#include "platform/CryptoKitError.hpp"

namespace kavori {

SHA256Digest sha256(ByteView data) {
  SHA256Digest digest{};
  unsigned int length = 0;
  if (EVP_Digest(data.data(), data.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1 ||
      length != digest.size()) {
    const unsigned long code = ERR_peek_last_error();
    ERR_clear_error();
    throw CryptoKitError::underlyingCoreCryptoError(static_cast<std::int32_t>(ERR_GET_REASON(code)),
                                                    "SHA-256 failed");
  }
  return digest;
}

}  // namespace kavori
