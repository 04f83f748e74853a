#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

namespace kavori {

// The interface's texts as the rules of the views write them, over standard
// types: each English source text is its own key in the app's string table,
// looked up whole, with its values ("%1", "%2", ...) filled in afterwards,
// so that a language can put them where its grammar wants them. Made
// without a lookup, the texts stay English (the rules' tests).
class UIStrings {
 public:
  using Lookup = std::function<std::string(std::string_view source)>;

  UIStrings() = default;
  explicit UIStrings(Lookup lookup) : lookup_(std::move(lookup)) {}

  std::string operator()(std::string_view source) const;
  // "%1" is the first of `values`, "%2" the second, in one pass: a value
  // that itself holds "%1" is shown as it is. A placeholder without its
  // value stays as written.
  std::string operator()(std::string_view source,
                         std::initializer_list<std::string_view> values) const;

 private:
  Lookup lookup_;
};

}  // namespace kavori
