#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kavori::testing {

// An envelope as a tracker reads it: the header line, then items, each a
// header line and a payload of the length the header gives. Reading checks
// the framing (every line feed where it belongs, each length exact).
struct ReceivedEnvelope {
  struct Item {
    nlohmann::json header;
    std::string payload;

    std::string type() const { return header.value("type", ""); }
    // The payload read as JSON (discarded when it is not).
    nlohmann::json json() const { return nlohmann::json::parse(payload, nullptr, false); }
  };

  nlohmann::json header;
  std::vector<Item> items;

  // Nothing when the bytes are not a well-framed envelope.
  static std::optional<ReceivedEnvelope> parse(std::string_view body);

  // The items of one type, in order.
  std::vector<Item> itemsOfType(std::string_view type) const;
};

}  // namespace kavori::testing
