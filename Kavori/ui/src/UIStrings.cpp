#include "Kavori/UIStrings.hpp"

namespace kavori {

std::string UIStrings::operator()(std::string_view source) const {
  return lookup_ ? lookup_(source) : std::string(source);
}

std::string UIStrings::operator()(std::string_view source,
                                  std::initializer_list<std::string_view> values) const {
  const std::string text = (*this)(source);
  std::string filled;
  filled.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 1 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9') {
      const auto index = static_cast<std::size_t>(text[i + 1] - '1');
      if (index < values.size()) {
        filled += *(values.begin() + index);
        ++i;
        continue;
      }
    }
    filled += text[i];
  }
  return filled;
}

}  // namespace kavori
