#pragma once

#include <string>

namespace kavori {

// The desktop's clipboard, as the views put text on it.
class Pasteboard {
 public:
  virtual ~Pasteboard() = default;
  // Replaces what the clipboard holds with `text` as plain text; false when
  // the clipboard did not take it.
  virtual bool setString(const std::string& text) = 0;
};

}  // namespace kavori
