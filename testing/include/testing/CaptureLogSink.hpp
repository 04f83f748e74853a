#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Log.hpp"

namespace kavori::testing {

// Records every log record; installed for the lifetime of the object.
class CaptureLogSink final : public LogSink {
 public:
  void write(const LogRecord& record) override {
    std::lock_guard lock(mutex_);
    records_.push_back(record);
  }
  std::vector<LogRecord> records() const {
    std::lock_guard lock(mutex_);
    return records_;
  }
  // Records of one category.
  std::vector<LogRecord> records(const std::string& category) const {
    std::vector<LogRecord> out;
    for (auto& r : records()) {
      if (r.category == category) out.push_back(r);
    }
    return out;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    records_.clear();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<LogRecord> records_;
};

// Installs a capture sink as the unified log's destination while in scope.
class ScopedLogCapture {
 public:
  ScopedLogCapture() : sink_(std::make_shared<CaptureLogSink>()), previous_(UnifiedLog::install(sink_)) {}
  ~ScopedLogCapture() { UnifiedLog::install(previous_); }
  ScopedLogCapture(const ScopedLogCapture&) = delete;
  ScopedLogCapture& operator=(const ScopedLogCapture&) = delete;

  CaptureLogSink& sink() { return *sink_; }
  const std::shared_ptr<CaptureLogSink>& shared() const { return sink_; }

 private:
  std::shared_ptr<CaptureLogSink> sink_;
  std::shared_ptr<LogSink> previous_;
};

}  // namespace kavori::testing
