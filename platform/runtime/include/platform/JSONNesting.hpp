#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>

namespace kavori {

// How deep arrays and objects may nest in any JSON we read from outside, the
// outermost one counted: as deep as the platform's JSON reader goes, and far
// deeper than any answer, request or stored value of ours.
inline constexpr std::size_t jsonNestingLimit = 512;

// The JSON library's own document builder, stopped one level too deep.
template <class Json>
class NestingLimitedJSONBuilder : public nlohmann::detail::json_sax_dom_parser<Json> {
 public:
  NestingLimitedJSONBuilder(Json& result, std::size_t limit)
      : nlohmann::detail::json_sax_dom_parser<Json>(result, /*allow_exceptions=*/false),
        limit_(limit) {}

  bool start_object(std::size_t elements) {
    return enter() && nlohmann::detail::json_sax_dom_parser<Json>::start_object(elements);
  }
  bool end_object() {
    --depth_;
    return nlohmann::detail::json_sax_dom_parser<Json>::end_object();
  }
  bool start_array(std::size_t elements) {
    return enter() && nlohmann::detail::json_sax_dom_parser<Json>::start_array(elements);
  }
  bool end_array() {
    --depth_;
    return nlohmann::detail::json_sax_dom_parser<Json>::end_array();
  }

 private:
  bool enter() { return ++depth_ <= limit_; }

  std::size_t limit_;
  std::size_t depth_ = 0;
};

// The JSON document in [first, last), or nothing when the bytes are no JSON
// document (empty, invalid UTF-8, trailing bytes, a number beyond a double
// included) or nest deeper than `limit`. Reading stops at the first value
// too deep, so a document of a million openings costs no more than one of
// `limit`; a recursive walk of what is read (copying, comparing, writing it
// out) stays within `limit` frames.
template <class Json, class Iterator>
std::optional<Json> parseJSONWithinNesting(Iterator first, Iterator last,
                                           std::size_t limit = jsonNestingLimit) {
  Json document;
  NestingLimitedJSONBuilder<Json> builder(document, limit);
  const bool read = Json::sax_parse(first, last, &builder);
  if (!read || builder.is_errored()) return std::nullopt;
  return document;
}

}  // namespace kavori
