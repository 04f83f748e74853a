#pragma once

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>

#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/Async.hpp"
#include "platform/AsyncStream.hpp"
#include "platform/Clock.hpp"
#include "platform/HTTPClient.hpp"
#include "platform/Log.hpp"
#include "platform/PropertyList.hpp"
#include "platform/Random.hpp"
#include "platform/ReportingClient.hpp"
#include "platform/ReportingQueue.hpp"
#include "platform/ReportingRecord.hpp"

namespace kavori {

// The reporting client of this platform. Records go to the destination the
// DSN names, as envelopes posted over the URL session, from a thread of the
// client's own; captured records wait in a bounded queue on disk until they
// are sent, also across runs, and each passes the filters once more right
// before it leaves. It records nothing on its own: no crashes, sessions or
// traces, only what it is handed.
//
// Sending: one request at a time, oldest record first. A record the
// destination accepts (2xx) leaves the queue; one it refuses (another 4xx)
// too, since sending it again would not change the answer. When the
// destination cannot be reached or answers 5xx, the records wait and the
// client tries again after 5 s, doubling up to 300 s (a flush tries at once).
// A rate limit (429, or the tracker's rate-limit header) holds every send for
// as long as the destination asks, 60 s when it does not say.
class EnvelopeReportingClient final : public ReportingClient {
 public:
  struct Ports {
    std::shared_ptr<HTTPClient> http;
    std::shared_ptr<Clock> clock;
    std::shared_ptr<RandomSource> random;
    // The queue's folder, one per program (made 0700 on first use).
    std::filesystem::path queueDirectory;
    // The program's bundle information, for the default release name.
    std::optional<PlistDictionary> bundleInfo;
  };

  // How long one request may take.
  static constexpr TimeInterval requestTimeout = 30;
  static constexpr TimeInterval firstRetryDelay = 5;
  static constexpr TimeInterval longestRetryDelay = 300;
  static constexpr TimeInterval defaultRateLimit = 60;

  explicit EnvelopeReportingClient(Ports ports);
  // Closes the client.
  ~EnvelopeReportingClient() override;
  EnvelopeReportingClient(const EnvelopeReportingClient&) = delete;
  EnvelopeReportingClient& operator=(const EnvelopeReportingClient&) = delete;

  bool isRunning() const override;
  // A DSN that does not parse leaves the client stopped (and is logged).
  void start(ReportingOptions options) override;
  void configureScope(const ScopeCallback& configure) override;
  void setUser(std::optional<ReportingUser> user) override;
  void capture(ReportingEvent event) override;
  void capture(ReportingEvent event, const ScopeCallback& scope) override;
  void addBreadcrumb(ReportingBreadcrumb breadcrumb) override;
  void count(std::string name, std::int64_t value, Attributes attributes) override;
  void distribution(std::string name, double value, std::string unit,
                    Attributes attributes) override;
  // Gives up early, false, when a send fails: the records then wait on disk.
  bool flush(TimeInterval timeout) override;
  void close() override;

 private:
  struct Session;
  struct FlushWaiter;
  // Why sending waits.
  enum class Hold { none, retry, rateLimit };

  void queueEvent(ReportingEvent event, const ScopeCallback* scope);
  void queueMetric(ReportingMetric metric);
  void wake();
  // Runs `action` on the client's thread after `delay` seconds of the clock.
  void after(TimeInterval delay, std::function<void()> action);

  // The client's thread.
  asio::awaitable<void> sendLoop();
  asio::awaitable<void> pass();
  asio::awaitable<bool> sendQueued(const Session& session, bool forced);
  asio::awaitable<void> shutDown();
  void persist(const ReportingRecord& record);
  std::optional<std::string> envelope(ReportingRecord record, const Session& session);
  void hold(Hold why, TimeInterval seconds);

  const Ports ports_;
  const Logger log_;

  // Serialises start and close.
  std::mutex lifecycle_;

  mutable std::mutex mutex_;
  bool running_ = false;
  std::shared_ptr<const Session> session_;
  ReportingScope scope_;
  std::optional<ReportingUser> user_;
  std::deque<ReportingBreadcrumb> trail_;
  std::vector<ReportingMetric> metrics_;
  std::uint64_t metricsBatch_ = 0;
  bool metricsDue_ = false;
  // Handed over, not yet on disk.
  std::deque<ReportingRecord> pending_;
  std::vector<std::shared_ptr<FlushWaiter>> waiters_;
  bool flushRequested_ = false;
  AsyncStream<bool>::Continuation wakeSignal_;

  // Used on the client's thread only (and by start and close while it is
  // not running).
  asio::io_context io_;
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> keepRunning_;
  std::thread thread_;
  AsyncStream<bool> wakes_;
  Task<void> sender_;
  std::vector<Task<void>> timers_;
  bool accepting_ = false;
  std::unique_ptr<ReportingQueue> queue_;
  Hold hold_ = Hold::none;
  std::uint64_t holdGeneration_ = 0;
  TimeInterval retryDelay_ = 0;
};

}  // namespace kavori
