#include "testing/ES256Oracle.hpp"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>

#include <memory>

namespace kavori::testing {

bool es256Verifies(ByteView x963, ByteView signature, ByteView message) {
  if (x963.size() != 65 || signature.size() != 64) return false;

  OSSL_PARAM_BLD* builder = OSSL_PARAM_BLD_new();
  OSSL_PARAM_BLD_push_utf8_string(builder, OSSL_PKEY_PARAM_GROUP_NAME, "prime256v1", 0);
  OSSL_PARAM_BLD_push_octet_string(builder, OSSL_PKEY_PARAM_PUB_KEY, x963.data(), x963.size());
  OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(builder);
  EVP_PKEY_CTX* keyContext = EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr);
  EVP_PKEY* key = nullptr;
  const bool imported = EVP_PKEY_fromdata_init(keyContext) == 1 &&
                        EVP_PKEY_fromdata(keyContext, &key, EVP_PKEY_PUBLIC_KEY, params) == 1;
  EVP_PKEY_CTX_free(keyContext);
  OSSL_PARAM_free(params);
  OSSL_PARAM_BLD_free(builder);

  bool verified = false;
  if (imported) {
    ECDSA_SIG* sig = ECDSA_SIG_new();
    ECDSA_SIG_set0(sig, BN_bin2bn(signature.data(), 32, nullptr),
                   BN_bin2bn(signature.data() + 32, 32, nullptr));
    unsigned char* der = nullptr;
    const int derLength = i2d_ECDSA_SIG(sig, &der);
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    verified =
        derLength > 0 &&
        EVP_DigestVerifyInit_ex(context, nullptr, "SHA256", nullptr, nullptr, key, nullptr) == 1 &&
        EVP_DigestVerify(context, der, static_cast<std::size_t>(derLength), message.data(),
                         message.size()) == 1;
    EVP_MD_CTX_free(context);
    OPENSSL_free(der);
    ECDSA_SIG_free(sig);
  }
  EVP_PKEY_free(key);
  ERR_clear_error();
  return verified;
}

bool es256Verifies(ByteView x, ByteView y, ByteView signature, ByteView message) {
  if (x.size() != 32 || y.size() != 32) return false;
  Bytes x963{0x04};
  x963.insert(x963.end(), x.begin(), x.end());
  x963.insert(x963.end(), y.begin(), y.end());
  return es256Verifies(x963, signature, message);
}

}  // namespace kavori::testing
