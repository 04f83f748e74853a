// URLs come from the bundle's configuration, the server's answers and the
// reporting destination: any text must parse or be refused, and what parses
// must read back as itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/URL.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto url = kavori::URL::parse(text);
  if (!url) {
    return 0;
  }
  const auto again = kavori::URL::parse(url->absoluteString());
  if (!again || !(*again == *url) || again->host() != url->host() || again->port() != url->port() ||
      again->path() != url->path()) {
    std::abort();
  }
  // The appended path is the input's own tail, as a relative path is.
  const auto half = text.substr(text.size() / 2);
  (void)url->appendingPath(half);
  return 0;
}
