#pragma once

#include <nlohmann/json.hpp>

#include "platform/ReportingValue.hpp"

namespace kavori {

// Data as a JSON object: texts as strings, numbers as numbers. The queue's
// file form and the event payload write it alike.
inline nlohmann::ordered_json jsonOf(const ReportingData& data) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  for (const auto& [key, value] : data) {
    if (const auto* text = std::get_if<std::string>(&value)) {
      out[key] = *text;
    } else {
      out[key] = std::get<double>(value);
    }
  }
  return out;
}

}  // namespace kavori
