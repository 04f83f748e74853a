#pragma once

// The floor that signing benchmarks are compared with: ECDSA P-256 / SHA-256
// signatures of the same bytes with a key already loaded, straight through
// OpenSSL's digest-sign interface.

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <memory>

#include "platform/Bytes.hpp"

namespace kavori::bench {

inline void rawP256Signatures(benchmark::State& state, ByteView data) {
  const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
      EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"), &EVP_PKEY_free);
  unsigned char signature[80];
  for (auto _ : state) {
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                          &EVP_MD_CTX_free);
    std::size_t length = sizeof signature;
    if (EVP_DigestSignInit_ex(context.get(), nullptr, "SHA256", nullptr, nullptr, key.get(),
                              nullptr) != 1 ||
        EVP_DigestSign(context.get(), signature, &length, data.data(), data.size()) != 1) {
      state.SkipWithError("signing failed");
      break;
    }
    benchmark::DoNotOptimize(signature);
    benchmark::ClobberMemory();
  }
}

}  // namespace kavori::bench
