#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace kavori::testing {

// Whether `done` came to hold within `limit` of real time, asked again every
// `every`. For what another thread or process does, which no virtual clock
// drives: a broken test fails within its bound instead of hanging, and a
// loaded machine only makes it take longer.
inline bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit,
                       std::chrono::milliseconds every = std::chrono::milliseconds(1)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(every);
  }
  return true;
}

}  // namespace kavori::testing
