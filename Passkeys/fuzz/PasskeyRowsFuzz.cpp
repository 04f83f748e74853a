// The passkey rows of the app group's defaults, in both stored forms (the
// current object and the older bare list, told apart by the first byte): a
// value decodes or fails with DecodingError, and rows that decode are written
// and read back equal.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Passkeys/AppGroupUserDefaultsPasskeyIdentityStore.hpp"
#include "fuzz/Check.hpp"
#include "platform/DecodingError.hpp"
#include "platform/EncodingError.hpp"

namespace {

using namespace kavori;
using Store = AppGroupUserDefaultsPasskeyIdentityStore;

using kavori::fuzz::check;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  PasskeyRows rows;
  try {
    rows = Store::decoded(ByteView(data, size));
  } catch (const DecodingError& error) {
    (void)error.description();
    return 0;
  }
  // Rows of the bare list carry no session; only the object form names one.
  if (size > 0 && data[0] == '[') check(!rows.session);
  Bytes written;
  try {
    written = Store::encoded(rows);
  } catch (const EncodingError&) {
    // Every text read from JSON is UTF-8, and every one of them is written.
    std::abort();
  }
  check(!written.empty() && written.front() == '{');
  check(Store::decoded(written) == rows);
  return 0;
}
