#include "platform/JSONCoder.hpp"

#include <charconv>
#include <cmath>
#include <stdexcept>

namespace kavori {
namespace {

void writeString(std::string& out, const std::string& text) {
  appendJSONString(out, text, JSONSlashes::escaped);
}

void write(std::string& out, const nlohmann::ordered_json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::null:
      out += "null";
      break;
    case nlohmann::json::value_t::boolean:
      out += value.get<bool>() ? "true" : "false";
      break;
    case nlohmann::json::value_t::number_integer:
      out += std::to_string(value.get<std::int64_t>());
      break;
    case nlohmann::json::value_t::number_unsigned:
      out += std::to_string(value.get<std::uint64_t>());
      break;
    case nlohmann::json::value_t::number_float: {
      const double number = value.get<double>();
      if (!std::isfinite(number))
        throw std::invalid_argument("JSON cannot hold a non-finite number");
      char text[64];
      const auto result = std::to_chars(text, text + sizeof text, number);
      out.append(text, result.ptr);
      break;
    }
    case nlohmann::json::value_t::string:
      writeString(out, value.get_ref<const std::string&>());
      break;
    case nlohmann::json::value_t::array: {
      out.push_back('[');
      bool first = true;
      for (const auto& item : value) {
        if (!first) out.push_back(',');
        first = false;
        write(out, item);
      }
      out.push_back(']');
      break;
    }
    case nlohmann::json::value_t::object: {
      out.push_back('{');
      bool first = true;
      for (const auto& [key, item] : value.items()) {
        if (!first) out.push_back(',');
        first = false;
        writeString(out, key);
        out.push_back(':');
        write(out, item);
      }
      out.push_back('}');
      break;
    }
    default:
      throw std::invalid_argument("JSON value of a kind the coder does not write");
  }
}

}  // namespace

void appendJSONString(std::string& out, std::string_view text, JSONSlashes slashes) {
  static constexpr char hex[] = "0123456789abcdef";
  out.push_back('"');
  for (const char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '/':
        if (slashes == JSONSlashes::escaped) {
          out += "\\/";
        } else {
          out.push_back('/');
        }
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          out += "\\u00";
          out.push_back(hex[static_cast<unsigned char>(c) >> 4]);
          out.push_back(hex[static_cast<unsigned char>(c) & 0xF]);
        } else {
          out.push_back(c);
        }
    }
  }
  out.push_back('"');
}

std::string encodePlatformJSON(const nlohmann::ordered_json& value) {
  std::string out;
  write(out, value);
  return out;
}

}  // namespace kavori
