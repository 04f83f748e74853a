#pragma once

#include "platform/Log.hpp"

namespace kavori::fuzz {

// Log lines are formatted, as they would be, and dropped: the formatting is
// code under test, the output would only slow the run down.
class DroppingLogSink final : public LogSink {
 public:
  void write(const LogRecord& record) override { (void)record.redacted(); }
};

}  // namespace kavori::fuzz
