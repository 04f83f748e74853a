#pragma once

#include <string>

#include "Kavori/Announcer.hpp"

namespace kavori {

// The desktop's announcer. Qt 6.4 has no way to post an announcement to the
// accessibility bus (its announcement event came with Qt 6.8), so this one
// says nothing yet; what is announced still shows on the screen.
class DesktopAnnouncer final : public Announcer {
 public:
  void announce(const std::string&) override {}
};

}  // namespace kavori
