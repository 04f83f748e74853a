#include "platform/Log.hpp"

#include <atomic>
#include <cstdio>
#include <mutex>

namespace kavori {

std::string_view logLevelName(LogLevel level) {
  switch (level) {
    case LogLevel::info: return "info";
    case LogLevel::defaultLevel: return "default";
    case LogLevel::error: return "error";
    case LogLevel::fault: return "fault";
  }
  return "default";
}

std::string LogRecord::redacted() const {
  std::string out;
  out.reserve(format.size() + 16 * arguments.size());
  std::size_t next = 0;
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '{' && i + 1 < format.size() && format[i + 1] == '}') {
      if (next < arguments.size()) {
        const auto& argument = arguments[next++];
        out += argument.isPublic ? argument.text : "<private>";
      }
      ++i;
    } else {
      out.push_back(format[i]);
    }
  }
  return out;
}

void StderrLogSink::write(const LogRecord& record) {
  static std::mutex mutex;
  const std::string line = "[" + record.subsystem + ":" + record.category + "] " +
                           std::string(logLevelName(record.level)) + ": " + record.redacted() + "\n";
  std::lock_guard lock(mutex);
  std::fwrite(line.data(), 1, line.size(), stderr);
}

namespace {
// The unified log's destination: process-wide, as the system log is.
std::shared_ptr<LogSink>& currentSink() {
  static std::shared_ptr<LogSink> sink = std::make_shared<StderrLogSink>();
  return sink;
}
std::mutex& sinkMutex() {
  static std::mutex mutex;
  return mutex;
}
}  // namespace

std::shared_ptr<LogSink> UnifiedLog::sink() {
  std::lock_guard lock(sinkMutex());
  return currentSink();
}

std::shared_ptr<LogSink> UnifiedLog::install(std::shared_ptr<LogSink> sink) {
  std::lock_guard lock(sinkMutex());
  auto previous = std::move(currentSink());
  currentSink() = sink ? std::move(sink) : std::make_shared<StderrLogSink>();
  return previous;
}

Logger UnifiedLog::logger(std::string subsystem, std::string category) {
  return Logger(std::move(subsystem), std::move(category));
}

Logger::Logger(std::string subsystem, std::string category, std::shared_ptr<LogSink> sink)
    : subsystem_(std::move(subsystem)), category_(std::move(category)), sink_(std::move(sink)) {}

void Logger::log(LogLevel level, std::string_view format, std::vector<LogArgument> arguments) const {
  LogRecord record{subsystem_, category_, level, std::string(format), std::move(arguments)};
  if (sink_) {
    sink_->write(record);
  } else {
    UnifiedLog::sink()->write(record);
  }
}

}  // namespace kavori
