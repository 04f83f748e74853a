#pragma once

#include <variant>

#include "platform/AsyncStream.hpp"

namespace kavori {

// The machine waking from sleep, as the app's catch-up passes hear of it.
class SystemWakes {
 public:
  virtual ~SystemWakes() = default;

  // One empty signal per wake, from a watch of the stream's own that lasts
  // until the stream ends (its reader is cancelled). Only the newest unread
  // signal is kept. Where wakes cannot be heard, a stream that never yields.
  virtual AsyncStream<std::monostate> wakes() = 0;
};

}  // namespace kavori
