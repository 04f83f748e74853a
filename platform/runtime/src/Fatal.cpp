#include "platform/Fatal.hpp"

#include <cstdio>
#include <cstdlib>

namespace kavori {

void fatalError(const std::string& message) {
  std::fprintf(stderr, "Fatal error: %s\n", message.c_str());
  std::fflush(stderr);
  std::abort();
}

}  // namespace kavori
