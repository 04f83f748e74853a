#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kavori {

enum class LogLevel { info, defaultLevel, error, fault };
std::string_view logLevelName(LogLevel level);

// One argument of a log message. Private arguments never leave the process in
// the clear: every real sink shows them as "<private>".
struct LogArgument {
  std::string text;
  bool isPublic = false;
};

inline LogArgument pub(std::string_view text) {
  return {std::string(text), true};
}
inline LogArgument priv(std::string_view text) {
  return {std::string(text), false};
}

struct LogRecord {
  std::string subsystem;
  std::string category;
  LogLevel level = LogLevel::defaultLevel;
  // The message with "{}" where each argument goes, in order.
  std::string format;
  std::vector<LogArgument> arguments;

  // The message as it may be shown: private arguments redacted.
  std::string redacted() const;
};

// Where log records go. Implementations are safe to call from any thread.
class LogSink {
 public:
  virtual ~LogSink() = default;
  virtual void write(const LogRecord& record) = 0;
};

// Writes redacted lines to standard error, where journald picks them up.
class StderrLogSink final : public LogSink {
 public:
  void write(const LogRecord& record) override;
};

// The log subsystem of the platform layers (keychain, user defaults, …): the
// app's own subsystem holds only the categories its components name.
inline constexpr const char* platformLogSubsystem = "org.kavori.platform";

// A logger of one subsystem and category. Cheap to copy; safe to share.
class Logger {
 public:
  // Without a sink of its own, a logger writes to the unified log's current sink.
  Logger(std::string subsystem, std::string category, std::shared_ptr<LogSink> sink = nullptr);

  const std::string& subsystem() const { return subsystem_; }
  const std::string& category() const { return category_; }

  void log(LogLevel level, std::string_view format, std::vector<LogArgument> arguments = {}) const;
  void info(std::string_view format, std::vector<LogArgument> arguments = {}) const {
    log(LogLevel::info, format, std::move(arguments));
  }
  void notice(std::string_view format, std::vector<LogArgument> arguments = {}) const {
    log(LogLevel::defaultLevel, format, std::move(arguments));
  }
  void error(std::string_view format, std::vector<LogArgument> arguments = {}) const {
    log(LogLevel::error, format, std::move(arguments));
  }
  void fault(std::string_view format, std::vector<LogArgument> arguments = {}) const {
    log(LogLevel::fault, format, std::move(arguments));
  }

 private:
  std::string subsystem_;
  std::string category_;
  std::shared_ptr<LogSink> sink_;
};

// The process's unified log: the one destination of every logger, as the
// system log is on the original platform. The composition root may replace
// the sink (tests capture it); by default records go to standard error.
class UnifiedLog {
 public:
  static std::shared_ptr<LogSink> sink();
  // Installs a sink and returns the previous one.
  static std::shared_ptr<LogSink> install(std::shared_ptr<LogSink> sink);
  static Logger logger(std::string subsystem, std::string category);
};

}  // namespace kavori
