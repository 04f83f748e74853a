#pragma once

#include <string>

#include "Kavori/Pasteboard.hpp"

namespace kavori {

// The application's clipboard (GUI thread only).
class DesktopPasteboard final : public Pasteboard {
 public:
  bool setString(const std::string& text) override;
};

}  // namespace kavori
