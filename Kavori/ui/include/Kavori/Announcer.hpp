#pragma once

#include <string>

namespace kavori {

// Speaks a change that is only visible ("Copied", "Up to date") to the
// person's assistive technology, without moving its focus.
class Announcer {
 public:
  virtual ~Announcer() = default;
  virtual void announce(const std::string& text) = 0;
};

}  // namespace kavori
