#include "testing/ReceivedEnvelope.hpp"

namespace kavori::testing {
namespace {

// The JSON object on one line, or nothing.
std::optional<nlohmann::json> headerLine(std::string_view& rest) {
  const auto end = rest.find('\n');
  const auto line = rest.substr(0, end);
  auto parsed = nlohmann::json::parse(line, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
  rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
  return parsed;
}

}  // namespace

std::optional<ReceivedEnvelope> ReceivedEnvelope::parse(std::string_view body) {
  ReceivedEnvelope envelope;
  std::string_view rest = body;
  auto header = headerLine(rest);
  if (!header) return std::nullopt;
  envelope.header = std::move(*header);
  while (!rest.empty()) {
    auto itemHeader = headerLine(rest);
    if (!itemHeader || !itemHeader->contains("length") ||
        !(*itemHeader)["length"].is_number_unsigned()) {
      return std::nullopt;
    }
    const auto length = (*itemHeader)["length"].get<std::size_t>();
    if (rest.size() < length) return std::nullopt;
    Item item{std::move(*itemHeader), std::string(rest.substr(0, length))};
    rest.remove_prefix(length);
    // The payload ends with a line feed or the end of the envelope.
    if (!rest.empty()) {
      if (rest.front() != '\n') return std::nullopt;
      rest.remove_prefix(1);
    }
    envelope.items.push_back(std::move(item));
  }
  return envelope;
}

std::vector<ReceivedEnvelope::Item> ReceivedEnvelope::itemsOfType(std::string_view type) const {
  std::vector<Item> found;
  for (const auto& item : items) {
    if (item.type() == type) found.push_back(item);
  }
  return found;
}

}  // namespace kavori::testing
