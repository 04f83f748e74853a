// Base64url coding next to its floor: a plain copy of the same bytes.
#include <benchmark/benchmark.h>

#include <cstring>

#include "AppFoundation/Base64URL.hpp"

namespace {

// Repeatable input without a random source. Values wrap at 256, so the bytes begin 7, 138, 13; as
// 131 is odd, all 256 values occur before the pattern repeats.
kavori::Bytes sample(std::size_t size) {
  kavori::Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 131 + 7);
  return bytes;
}

void MemcpyFloor(benchmark::State& state) {
  const auto input = sample(static_cast<std::size_t>(state.range(0)));
  kavori::Bytes output(input.size());
  for (auto _ : state) {
    std::memcpy(output.data(), input.data(), input.size());
    benchmark::DoNotOptimize(output.data());
    // Makes the compiler treat the copied bytes as observed, so it cannot drop the memcpy as a
    // dead store.
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

void Base64URLEncode(benchmark::State& state) {
  const auto input = sample(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    auto text = kavori::base64URLEncode(input);
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

void Base64URLDecode(benchmark::State& state) {
  // Encoded once outside the loop, so the timing covers decoding alone.
  const auto text = kavori::base64URLEncode(sample(static_cast<std::size_t>(state.range(0))));
  for (auto _ : state) {
    auto bytes = kavori::base64URLDecode(text);
    benchmark::DoNotOptimize(bytes->data());
  }
  // Counts decoded bytes, not the longer text, so the throughput compares directly with encoding
  // and the plain copy.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

}  // namespace

BENCHMARK(MemcpyFloor)->Arg(32)->Arg(64 * 1024);
BENCHMARK(Base64URLEncode)->Arg(32)->Arg(64 * 1024);
BENCHMARK(Base64URLDecode)->Arg(32)->Arg(64 * 1024);
