#include "Kavori/MacModelName.hpp"

#include <fstream>
#include <iterator>

#include "platform/Unicode.hpp"

namespace kavori {

std::optional<std::string> MacModelName::read() const {
  std::ifstream in(root_ / "sys/class/dmi/id/product_name", std::ios::binary);
  if (!in) return std::nullopt;
  // The kernel gives at most a page; anything longer is no product name.
  std::string text;
  text.resize(4096);
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  if (in.bad()) return std::nullopt;
  text.resize(static_cast<std::size_t>(in.gcount()));
  text = text.substr(0, text.find('\0'));
  if (!text.empty() && text.back() == '\n') text.pop_back();
  if (text.empty() || !isValidUTF8(text)) return std::nullopt;
  return text;
}

}  // namespace kavori
