#include "platform/PropertyList.hpp"

#include <plist/plist.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>

namespace kavori {
namespace {

struct PlistDeleter {
  void operator()(plist_t node) const { plist_free(node); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

std::optional<PlistValue> convert(plist_t node) {
  switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
      std::uint8_t v = 0;
      plist_get_bool_val(node, &v);
      return PlistValue(v != 0);
    }
    case PLIST_UINT: {
      std::uint64_t v = 0;
      plist_get_uint_val(node, &v);
      // libplist keeps negative integers in two's complement.
      return PlistValue(static_cast<std::int64_t>(v));
    }
    case PLIST_REAL: {
      double v = 0;
      plist_get_real_val(node, &v);
      return PlistValue(v);
    }
    case PLIST_STRING: {
      std::uint64_t length = 0;
      const char* text = plist_get_string_ptr(node, &length);
      return PlistValue(std::string(text ? text : "", length));
    }
    case PLIST_DATA: {
      std::uint64_t length = 0;
      const char* data = plist_get_data_ptr(node, &length);
      const auto* begin = reinterpret_cast<const std::uint8_t*>(data);
      return PlistValue(Bytes(begin, begin + length));
    }
    case PLIST_DATE: {
      std::int32_t sec = 0;
      std::int32_t usec = 0;
      plist_get_date_val(node, &sec, &usec);
      return PlistValue(Date{sec + usec / 1e6});
    }
    case PLIST_ARRAY: {
      PlistValue::Array array;
      const auto size = plist_array_get_size(node);
      array.reserve(size);
      for (std::uint32_t i = 0; i < size; ++i) {
        auto item = convert(plist_array_get_item(node, i));
        if (!item) return std::nullopt;
        array.push_back(std::move(*item));
      }
      return PlistValue(std::move(array));
    }
    case PLIST_DICT: {
      PlistValue::Dictionary dictionary;
      plist_dict_iter iter = nullptr;
      plist_dict_new_iter(node, &iter);
      for (;;) {
        char* key = nullptr;
        plist_t value = nullptr;
        plist_dict_next_item(node, iter, &key, &value);
        if (!key) break;
        std::string name(key);
        std::free(key);
        auto item = convert(value);
        if (!item) {
          std::free(iter);
          return std::nullopt;
        }
        dictionary.emplace(std::move(name), std::move(*item));
      }
      std::free(iter);
      return PlistValue(std::move(dictionary));
    }
    default:
      return std::nullopt;
  }
}

void escape(std::string& out, const std::string& text) {
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out.push_back(c);
    }
  }
}

void writeXml(std::string& out, const PlistValue& value, int depth) {
  const std::string indent(static_cast<std::size_t>(depth), '\t');
  out += indent;
  std::visit(
      [&](const auto& v) {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, bool>) {
          out += v ? "<true/>" : "<false/>";
        } else if constexpr (std::is_same_v<V, std::int64_t>) {
          out += "<integer>" + std::to_string(v) + "</integer>";
        } else if constexpr (std::is_same_v<V, double>) {
          char text[64];
          std::snprintf(text, sizeof text, "%.17g", v);
          out += "<real>";
          out += text;
          out += "</real>";
        } else if constexpr (std::is_same_v<V, std::string>) {
          out += "<string>";
          escape(out, v);
          out += "</string>";
        } else if constexpr (std::is_same_v<V, Bytes>) {
          out += "<data>" + base64Encode(v) + "</data>";
        } else if constexpr (std::is_same_v<V, Date>) {
          out += "<date>" + iso8601(v) + "</date>";
        } else if constexpr (std::is_same_v<V, PlistValue::Array>) {
          if (v.empty()) {
            out += "<array/>";
            return;
          }
          out += "<array>\n";
          for (const auto& item : v) writeXml(out, item, depth + 1);
          out += indent + "</array>";
        } else if constexpr (std::is_same_v<V, PlistValue::Dictionary>) {
          if (v.empty()) {
            out += "<dict/>";
            return;
          }
          out += "<dict>\n";
          for (const auto& [key, item] : v) {
            out += indent + "\t<key>";
            escape(out, key);
            out += "</key>\n";
            writeXml(out, item, depth + 1);
          }
          out += indent + "</dict>";
        }
      },
      value.storage());
  out += "\n";
}

PlistPtr toNode(const PlistValue& value) {
  return std::visit(
      [](const auto& v) -> PlistPtr {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, bool>) {
          return PlistPtr(plist_new_bool(v ? 1 : 0));
        } else if constexpr (std::is_same_v<V, std::int64_t>) {
          return PlistPtr(plist_new_uint(static_cast<std::uint64_t>(v)));
        } else if constexpr (std::is_same_v<V, double>) {
          return PlistPtr(plist_new_real(v));
        } else if constexpr (std::is_same_v<V, std::string>) {
          return PlistPtr(plist_new_string(v.c_str()));
        } else if constexpr (std::is_same_v<V, Bytes>) {
          return PlistPtr(plist_new_data(reinterpret_cast<const char*>(v.data()), v.size()));
        } else if constexpr (std::is_same_v<V, Date>) {
          const double whole = std::floor(v.timeIntervalSinceReferenceDate);
          return PlistPtr(plist_new_date(static_cast<std::int32_t>(whole),
                                         static_cast<std::int32_t>(
                                             std::lround((v.timeIntervalSinceReferenceDate - whole) * 1e6))));
        } else if constexpr (std::is_same_v<V, PlistValue::Array>) {
          PlistPtr array(plist_new_array());
          for (const auto& item : v) plist_array_append_item(array.get(), toNode(item).release());
          return array;
        } else {
          PlistPtr dict(plist_new_dict());
          for (const auto& [key, item] : v) plist_dict_set_item(dict.get(), key.c_str(), toNode(item).release());
          return dict;
        }
      },
      value.storage());
}

}  // namespace

std::optional<PlistValue> parsePropertyList(ByteView bytes) {
  if (bytes.empty() || bytes.size() > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  plist_t root = nullptr;
  plist_from_memory(reinterpret_cast<const char*>(bytes.data()), static_cast<std::uint32_t>(bytes.size()),
                    &root);
  if (!root) return std::nullopt;
  PlistPtr owner(root);
  return convert(root);
}

std::string xmlPropertyList(const PlistValue& value) {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
      "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
      "<plist version=\"1.0\">\n";
  writeXml(out, value, 0);
  out += "</plist>\n";
  return out;
}

Bytes binaryPropertyList(const PlistValue& value) {
  PlistPtr node = toNode(value);
  char* data = nullptr;
  std::uint32_t length = 0;
  plist_to_bin(node.get(), &data, &length);
  Bytes out(reinterpret_cast<std::uint8_t*>(data), reinterpret_cast<std::uint8_t*>(data) + length);
  plist_to_bin_free(data);
  return out;
}

}  // namespace kavori
