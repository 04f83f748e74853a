// One DPoP proof with a software session key next to its floor: one raw
// OpenSSL P-256 signature of the same signing input with a key already loaded.
// A proof rebuilds the key twice (for its public key and for its signature),
// so it should cost at most four such signatures.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "RawP256Sign.hpp"
#include "auth/DPoPProof.hpp"
#include "auth/SessionKey.hpp"

namespace {

const kavori::URL& tokenURL() {
  static const kavori::URL url = *kavori::URL::parse("https://auth.example.com/connect/token");
  return url;
}

const kavori::Date issued = kavori::Date::fromTimeIntervalSince1970(1700000000.25);
constexpr const char* jti = "0A1B2C3D-0000-4000-8000-00000000000E";

void RawP256SignFloor(benchmark::State& state) {
  const kavori::SessionKey key = kavori::SessionKey::mint(false);
  // The signing input a proof signs.
  const std::string jwt =
      kavori::DPoPProof(key, "POST", tokenURL(), std::nullopt, issued, jti).jwt();
  const std::string input = jwt.substr(0, jwt.rfind('.'));

  kavori::bench::rawP256Signatures(state, kavori::bytesOf(input));
}

void DPoPProofSoftwareKey(benchmark::State& state) {
  const kavori::SessionKey key = kavori::SessionKey::mint(false);
  for (auto _ : state) {
    kavori::DPoPProof proof(key, "POST", tokenURL(), std::nullopt, issued, jti);
    benchmark::DoNotOptimize(proof.jwt().data());
  }
}

void DPoPProofSoftwareKeyWithToken(benchmark::State& state) {
  const kavori::SessionKey key = kavori::SessionKey::mint(false);
  const std::string token(900, 'a');
  for (auto _ : state) {
    kavori::DPoPProof proof(key, "POST", tokenURL(), token, issued, jti);
    benchmark::DoNotOptimize(proof.jwt().data());
  }
}

}  // namespace

BENCHMARK(RawP256SignFloor);
BENCHMARK(DPoPProofSoftwareKey);
BENCHMARK(DPoPProofSoftwareKeyWithToken);
