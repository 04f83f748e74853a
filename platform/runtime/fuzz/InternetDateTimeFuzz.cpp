// Dates in the server's answers (RFC 3339): any text is a date or nothing,
// and a date read is a finite number of seconds.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/InternetDateTime.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto date = kavori::parseInternetDateTime(text);
  if (date && !std::isfinite(date->timeIntervalSinceReferenceDate)) std::abort();
  return 0;
}
