#include "MacCore/DiagnosticsReference.hpp"

namespace kavori {

std::string diagnosticsReference(RandomSource& random) {
  static_assert(diagnosticsReferenceAlphabet.size() == 32);
  // 256 is a multiple of 32, so the low five bits of a uniform byte are a
  // uniform index: no draw is biased and none is thrown away.
  const Bytes draws = random.bytes(8);
  std::string code;
  code.reserve(9);
  for (std::size_t i = 0; i < 8; ++i) {
    if (i == 4) code += '-';
    code += diagnosticsReferenceAlphabet[draws.at(i) & 0x1F];
  }
  return code;
}

bool isDiagnosticsReference(std::string_view text) {
  if (text.size() != 9) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool fits = i == 4 ? text[i] == '-'
                             : diagnosticsReferenceAlphabet.find(text[i]) != std::string_view::npos;
    if (!fits) return false;
  }
  return true;
}

}  // namespace kavori
