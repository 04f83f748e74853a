#pragma once

#include <cstdlib>

namespace kavori::fuzz {

// A property a fuzz program holds its reader to. A broken one aborts, which
// libFuzzer reports as a crash and keeps the input for.
inline void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace kavori::fuzz
