// Base64 text arrives in server answers, stored rows and tokens. The strict
// decoder must refuse what is not canonical base64 and read back what it
// accepts exactly; the base64url reader may take either spelling of the last
// two digits and its text with or without padding, and nothing else.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/Bytes.hpp"

using namespace kavori;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  Bytes decoded;
  if (base64Decode(text, decoded) && base64Encode(decoded) != text) std::abort();

  Bytes url;
  if (base64URLDecodeText(text, url)) {
    std::string spelled(text);
    std::replace(spelled.begin(), spelled.end(), '+', '-');
    std::replace(spelled.begin(), spelled.end(), '/', '_');
    if (spelled != base64URLEncodeBytes(url, true) && spelled != base64URLEncodeBytes(url, false))
      std::abort();
  }

  // The other way: any bytes encode to text that decodes to them again.
  const ByteView bytes(data, size);
  Bytes again;
  if (!base64Decode(base64Encode(bytes), again) || again != Bytes(data, data + size)) std::abort();
  for (const bool padded : {true, false}) {
    if (!base64URLDecodeText(base64URLEncodeBytes(bytes, padded), again) ||
        again != Bytes(data, data + size))
      std::abort();
  }
  return 0;
}
