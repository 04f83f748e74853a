#include "platform/PropertyList.hpp"

#include <plist/plist.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace kavori {
namespace {

struct PlistDeleter {
  void operator()(plist_t node) const { plist_free(node); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

// A date in and out of libplist exactly. Its date calls carry the seconds as
// an int32 and the microseconds as their magnitude, so they can hold neither
// a date before 2001 with a fraction of a second (-1.5 s reads as -0.5 s, is
// written back as -0.5 s and then reads as +0.5 s) nor one more than 68
// years from 2001 (the distant past). The node itself keeps the date as the
// binary form stores it, a double: so a date goes in and comes out through a
// binary property list of that one object, whose bytes the format fixes
// ("bplist00", the date's marker 0x33 and its big-endian double, a one-entry
// offset table, the trailer).
constexpr std::size_t loneDateSize = 50;
constexpr std::size_t loneDateValueAt = 9;

std::array<char, loneDateSize> loneDate(double seconds) {
  std::array<char, loneDateSize> bytes{};
  std::memcpy(bytes.data(), "bplist00", 8);
  bytes[8] = '\x33';
  std::uint64_t bits = 0;
  std::memcpy(&bits, &seconds, sizeof bits);
  for (int i = 0; i < 8; ++i) bytes[loneDateValueAt + i] = static_cast<char>(bits >> (56 - 8 * i));
  bytes[17] = 8;  // the offset table: the object at offset 8
  // The trailer: offsets and references one byte each, one object, the top
  // object 0, the offset table at 17.
  bytes[18 + 6] = 1;
  bytes[18 + 7] = 1;
  bytes[18 + 15] = 1;
  bytes[18 + 31] = 17;
  return bytes;
}

plist_t newDate(double seconds) {
  const std::array<char, loneDateSize> bytes = loneDate(seconds);
  plist_t node = nullptr;
  plist_from_bin(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &node);
  if (node && plist_get_node_type(node) == PLIST_DATE) return node;
  if (node) plist_free(node);
  // Not read back as a date: the nearest the date calls can hold.
  const double whole = std::floor(seconds);
  constexpr double lowest = std::numeric_limits<std::int32_t>::min();
  constexpr double highest = std::numeric_limits<std::int32_t>::max();
  if (!(whole >= lowest && whole <= highest))
    return plist_new_date(whole > 0 ? INT32_MAX : INT32_MIN, 0);
  return plist_new_date(static_cast<std::int32_t>(whole),
                        static_cast<std::int32_t>(std::floor((seconds - whole) * 1e6)));
}

double dateSeconds(plist_t node) {
  char* bytes = nullptr;
  std::uint32_t length = 0;
  plist_to_bin(node, &bytes, &length);
  const std::unique_ptr<char, decltype(&std::free)> owned(bytes, &std::free);
  if (bytes && length == loneDateSize && static_cast<unsigned char>(bytes[8]) == 0x33) {
    std::uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) {
      bits = (bits << 8) | static_cast<unsigned char>(bytes[loneDateValueAt + i]);
    }
    double seconds = 0;
    std::memcpy(&seconds, &bits, sizeof seconds);
    return seconds;
  }
  // Not the form above: what the date calls give, whole seconds and all.
  std::int32_t sec = 0;
  std::int32_t usec = 0;
  plist_get_date_val(node, &sec, &usec);
  return sec + usec / 1e6;
}

// How deep arrays and dictionaries may nest in a property list we read, the
// outermost one counted: far deeper than any file of ours, and shallow enough
// that reading, writing, comparing and destroying a value (all recursive)
// stay well within a thread's stack.
constexpr std::size_t maxNesting = 512;
// How many values a property list we read may hold: hundreds of times more
// than any file of ours, and few enough that libplist builds and frees its
// tree in milliseconds (its cost per value is high, and grows faster than
// the count in its XML reader). A binary list's objects refer to each other
// by index and libplist copies an object once for every reference, so a
// file of a few hundred bytes can unfold to billions of values: what it
// unfolds to is counted before libplist is handed it.
constexpr std::uint64_t maxValues = std::uint64_t{1} << 14;
// An XML list holds no more values than it has tags (a value takes one to
// four with its key), and counting them costs one pass over the bytes.
constexpr std::size_t maxXmlTags = 2 * maxValues;

bool isBinary(ByteView bytes) {
  return bytes.size() >= 6 && std::memcmp(bytes.data(), "bplist", 6) == 0;
}

// What libplist cannot be handed in the binary form: nesting deeper than
// `maxNesting` (libplist reads it recursively, in time that grows with the
// square of the depth, and runs out of stack), a file that unfolds to more
// than `maxValues` values, and a dictionary key holding a NUL character
// (libplist aborts the process on an assertion when asked for it). Checked on
// the objects reachable from the top one, each looked at once, so the check
// costs a few passes over the bytes; what does not make sense here is
// refused, as libplist would refuse it.
class BinaryPropertyListCheck {
 public:
  explicit BinaryPropertyListCheck(ByteView bytes) : bytes_(bytes) {}

  bool refuses() {
    const std::size_t size = bytes_.size();
    if (!isBinary(bytes_)) return false;
    if (size < 8 + 32) return true;
    const std::size_t trailer = size - 32;
    offsetSize_ = bytes_[trailer + 6];
    refSize_ = bytes_[trailer + 7];
    const auto objects = number(trailer + 8, 8);
    const auto root = number(trailer + 16, 8);
    const auto table = number(trailer + 24, 8);
    if (offsetSize_ == 0 || offsetSize_ > 8 || refSize_ == 0 || refSize_ > 8 || !objects || !root ||
        !table || *table < 8 || *table >= trailer || *objects > (trailer - *table) / offsetSize_ ||
        *root >= *objects) {
      return true;
    }
    objects_ = *objects;
    table_ = *table;
    state_.assign(objects_, unvisited);
    unfolded_.assign(objects_, 0);
    return !walkFrom(*root);
  }

 private:
  enum : std::uint8_t { unvisited, open, done };
  struct Frame {
    std::uint64_t index;
    std::uint64_t refs;        // where the object's references start
    std::uint64_t keys;        // how many of them are dictionary keys
    std::uint64_t count;       // how many references it has
    std::uint64_t next = 0;    // the next one to follow
    std::uint64_t values = 1;  // what it unfolds to so far, itself included
  };

  // Depth first, without recursion; false to refuse.
  bool walkFrom(std::uint64_t root) {
    std::vector<Frame> path;
    if (!enter(root, path)) return false;
    while (!path.empty()) {
      Frame& top = path.back();
      if (top.next == top.count) {
        state_[top.index] = done;
        unfolded_[top.index] = top.values;
        const std::uint64_t values = top.values;
        path.pop_back();
        if (!path.empty() && !add(path.back(), values)) return false;
        continue;
      }
      const bool isKey = top.next < top.keys;
      const auto child = number(top.refs + top.next * refSize_, refSize_);
      ++top.next;
      if (!child || *child >= objects_) return false;
      if (isKey && !keyIsReadable(*child)) return false;
      switch (state_[*child]) {
        case open:
          return false;  // a cycle
        case done:
          if (!add(path.back(), unfolded_[*child])) return false;
          break;
        default:
          if (path.size() >= maxNesting + 1) return false;
          if (!enter(*child, path)) return false;
      }
    }
    return true;
  }

  bool add(Frame& frame, std::uint64_t values) {
    frame.values += values;
    return frame.values <= maxValues;
  }

  bool enter(std::uint64_t index, std::vector<Frame>& path) {
    const auto at = offset(index);
    if (!at) return false;
    state_[index] = open;
    const unsigned kind = bytes_[*at] >> 4;
    if (kind != 0xA && kind != 0xC && kind != 0xD) {
      // A value without references.
      state_[index] = done;
      unfolded_[index] = 1;
      if (!path.empty()) return add(path.back(), 1);
      return true;
    }
    const auto length = countAt(*at);
    if (!length) return false;
    const std::uint64_t references = kind == 0xD ? 2 : 1;
    if (length->first > (table_ - length->second) / refSize_ / references) return false;
    path.push_back(
        Frame{index, length->second, kind == 0xD ? length->first : 0, length->first * references});
    return true;
  }

  // A big-endian number of `width` bytes at `at`.
  std::optional<std::uint64_t> number(std::uint64_t at, std::size_t width) const {
    if (at > bytes_.size() || width > bytes_.size() - at) return std::nullopt;
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i) value = (value << 8) | bytes_[at + i];
    return value;
  }
  // Where object `index` starts, if that is in the object area.
  std::optional<std::uint64_t> offset(std::uint64_t index) const {
    const auto at = number(table_ + index * offsetSize_, offsetSize_);
    if (!at || *at < 8 || *at >= table_) return std::nullopt;
    return at;
  }
  // An object's count (its marker's low half, or an integer object after the
  // marker) and where its contents start.
  std::optional<std::pair<std::uint64_t, std::uint64_t>> countAt(std::uint64_t at) const {
    const unsigned low = bytes_[at] & 0xF;
    if (low != 0xF) return std::pair<std::uint64_t, std::uint64_t>{low, at + 1};
    if (at + 1 >= table_ || (bytes_[at + 1] >> 4) != 0x1 || (bytes_[at + 1] & 0xF) > 3) {
      return std::nullopt;
    }
    const std::size_t width = std::size_t{1} << (bytes_[at + 1] & 0xF);
    const auto count = number(at + 2, width);
    if (!count || at + 2 + width > table_) return std::nullopt;
    return std::pair<std::uint64_t, std::uint64_t>{*count, at + 2 + width};
  }
  // False for a key that is an ASCII or UTF-16 string with a NUL character;
  // whatever else a key is, libplist judges it.
  bool keyIsReadable(std::uint64_t index) const {
    const auto at = offset(index);
    if (!at) return false;
    const unsigned kind = bytes_[*at] >> 4;
    if (kind != 0x5 && kind != 0x6) return true;
    const std::uint64_t unit = kind == 0x6 ? 2 : 1;
    const auto length = countAt(*at);
    if (!length || length->first > (table_ - length->second) / unit) return false;
    for (std::uint64_t i = 0; i < length->first; ++i) {
      const std::uint64_t p = length->second + i * unit;
      if (bytes_[p] == 0 && (unit == 1 || bytes_[p + 1] == 0)) return false;
    }
    return true;
  }

  ByteView bytes_;
  std::uint8_t offsetSize_ = 0;
  std::uint8_t refSize_ = 0;
  std::uint64_t objects_ = 0;
  std::uint64_t table_ = 0;
  std::vector<std::uint8_t> state_;
  std::vector<std::uint64_t> unfolded_;
};

std::optional<PlistValue> convert(plist_t node, std::size_t depth = 0) {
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
    case PLIST_DATE:
      return PlistValue(Date{dateSeconds(node)});
    case PLIST_ARRAY: {
      if (depth >= maxNesting) return std::nullopt;
      PlistValue::Array array;
      const auto size = plist_array_get_size(node);
      array.reserve(size);
      for (std::uint32_t i = 0; i < size; ++i) {
        auto item = convert(plist_array_get_item(node, i), depth + 1);
        if (!item) return std::nullopt;
        array.push_back(std::move(*item));
      }
      return PlistValue(std::move(array));
    }
    case PLIST_DICT: {
      if (depth >= maxNesting) return std::nullopt;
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
        auto item = convert(value, depth + 1);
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
          return PlistPtr(newDate(v.timeIntervalSinceReferenceDate));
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
  if (bytes.empty() || bytes.size() > std::numeric_limits<std::uint32_t>::max())
    return std::nullopt;
  if (BinaryPropertyListCheck(bytes).refuses()) return std::nullopt;
  if (!isBinary(bytes) &&
      static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '<')) > maxXmlTags) {
    return std::nullopt;
  }
  plist_t root = nullptr;
  plist_from_memory(reinterpret_cast<const char*>(bytes.data()),
                    static_cast<std::uint32_t>(bytes.size()), &root);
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
