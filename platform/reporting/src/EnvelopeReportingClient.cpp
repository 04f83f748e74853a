/*
 * Collects events and metrics from callers' threads, writes them to a queue on disk and posts them
 * over HTTP from a single thread of its own. Callers put records into pending_ or metrics_ under
 * mutex_ and then wake the sender; sendLoop answers a wake with one pass, which stores what was
 * handed over and then sends the queue entry by entry. While that thread runs, the queue, the
 * timers and the hold state are used on it alone, so they need no lock. start must come before the
 * other calls, which otherwise do nothing, and close stores what was not sent.
 */
#include "platform/EnvelopeReportingClient.hpp"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/post.hpp>

#include <algorithm>
#include <charconv>
#include <condition_variable>
#include <future>

#include "platform/Bytes.hpp"
#include "platform/ReportingDSN.hpp"
#include "platform/ReportingEnvelope.hpp"

namespace kavori {

// What one run (start to close) fixed.
struct EnvelopeReportingClient::Session {
  ReportingOptions options;
  ReportingDSN dsn;
  std::optional<std::string> release;
  // Drawn once per run, so the metric batches a run makes share one trace.
  std::string traceId;
};

// A flush's caller, blocked until its result is known.
struct EnvelopeReportingClient::FlushWaiter {
  std::mutex mutex;
  std::condition_variable changed;
  std::optional<bool> result;

  // The first verdict wins. If the timeout has already said false, a pass that ends later with
  // true changes nothing.
  void complete(bool sent) {
    std::lock_guard lock(mutex);
    if (result) return;
    result = sent;
    changed.notify_all();
  }
  bool wait() {
    std::unique_lock lock(mutex);
    // The predicate covers a verdict given before the wait began, and wake-ups without cause.
    changed.wait(lock, [this] { return result.has_value(); });
    return *result;
  }
};

namespace {

constexpr const char* clientName = "kavori.reporting/1.0.0";

// Nothing without a dictionary, for a missing key, or for a value that is not a string.
std::optional<std::string> bundleText(const std::optional<PlistDictionary>& info, const char* key) {
  if (!info) return std::nullopt;
  const auto found = info->find(key);
  if (found == info->end()) return std::nullopt;
  if (const auto* text = found->second.asString()) return *text;
  return std::nullopt;
}

std::optional<std::string> defaultRelease(const std::optional<PlistDictionary>& info) {
  const auto identifier = bundleText(info, "CFBundleIdentifier");
  const auto version = bundleText(info, "CFBundleShortVersionString");
  const auto build = bundleText(info, "CFBundleVersion");
  if (!identifier || !version || !build) return std::nullopt;
  return *identifier + "@" + *version + "+" + *build;
}

// Two digits for each byte: 16 bytes make the 32 digits of an event or trace id.
std::string randomHex(RandomSource& random, std::size_t bytes) {
  return hexEncode(random.bytes(bytes));
}

// Seconds at the start of a header value ("60", " 60:error:key").
std::optional<TimeInterval> leadingSeconds(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  double seconds = 0;
  // from_chars skips no blanks itself, hence the loop above, and it stops at the first character
  // that is not part of the number: "60:error:key" gives 60. Text that does not start with a
  // number gives nothing.
  const auto result = std::from_chars(text.data(), text.data() + text.size(), seconds);
  if (result.ec != std::errc() || seconds < 0) return std::nullopt;
  return seconds;
}

// The longest hold a response asks for: the tracker's rate-limit header
// ("<seconds>:<categories>:<scope>, ...") or, for a 429 without it,
// Retry-After.
std::optional<TimeInterval> requestedHold(const HTTPResponse& response) {
  // Categories and scopes are not told apart, so the longest limit holds back everything:
  // "60:error:key, 2700:default:organization" gives 2700.
  std::optional<TimeInterval> longest;
  if (const auto limits = response.header("X-Sentry-Rate-Limits")) {
    std::string_view rest = *limits;
    for (;;) {
      const auto comma = rest.find(',');
      // For the last part comma is npos, and substr then takes the rest of the text.
      const auto seconds = leadingSeconds(rest.substr(0, comma));
      if (seconds && (!longest || *seconds > *longest)) longest = seconds;
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
  }
  // Also reached when the rate-limit header is there but holds no usable number. A Retry-After
  // written as a date gives nothing, and the caller falls back on its default.
  if (response.status == 429 && !longest) {
    if (const auto retryAfter = response.header("Retry-After"))
      longest = leadingSeconds(*retryAfter);
  }
  return longest;
}

}  // namespace

EnvelopeReportingClient::EnvelopeReportingClient(Ports ports)
    : ports_(std::move(ports)), log_(UnifiedLog::logger("org.kavori.app", "reporting")) {}

// The thread and its coroutines use this object, so they must have ended before the members go.
EnvelopeReportingClient::~EnvelopeReportingClient() {
  close();
}

bool EnvelopeReportingClient::isRunning() const {
  std::lock_guard lock(mutex_);
  return running_;
}

void EnvelopeReportingClient::start(ReportingOptions options) {
  // Held throughout, so that a start and a close on different threads cannot interleave. mutex_
  // guards only the shared state and is taken briefly.
  std::lock_guard lifecycle(lifecycle_);
  {
    std::lock_guard lock(mutex_);
    if (running_) return;
  }
  auto dsn = ReportingDSN::parse(options.dsn);
  if (!dsn) {
    log_.error("reporting not started: the DSN is not usable");
    return;
  }
  auto session = std::make_shared<Session>();
  session->release = options.releaseName ? options.releaseName : defaultRelease(ports_.bundleInfo);
  session->traceId = randomHex(*ports_.random, 16);
  session->dsn = std::move(*dsn);
  // Moved last, because the release name above is still read from options.
  session->options = std::move(options);

  // One buffered wake is enough: a pass takes everything waiting, so wakes that arrive during a
  // pass may merge into one.
  auto [stream, continuation] = AsyncStream<bool>::make(StreamBuffering::newest(1));
  wakes_ = std::move(stream);
  queue_ =
      std::make_unique<ReportingQueue>(ports_.queueDirectory, session->options.maxQueuedRecords);
  // Set without a lock because the thread that uses these does not exist yet.
  hold_ = Hold::none;
  retryDelay_ = 0;
  accepting_ = true;
  {
    // Scope, user, breadcrumbs and unsent metrics do not carry over from an earlier run; only the
    // queue on disk does.
    std::lock_guard lock(mutex_);
    session_ = session;
    scope_ = ReportingScope();
    user_.reset();
    trail_.clear();
    metrics_.clear();
    metricsDue_ = false;
    pending_.clear();
    waiters_.clear();
    flushRequested_ = false;
    wakeSignal_ = continuation;
    running_ = true;
  }
  // After an earlier run the context is stopped, and run() would return at once without this.
  io_.restart();
  // Keeps run() from returning while the sender merely waits and no other work is there.
  keepRunning_.emplace(io_.get_executor());
  thread_ = std::thread([this] { io_.run(); });
  sender_ = Task<void>::spawn(io_.get_executor(),
                              [this]() -> asio::awaitable<void> { co_await sendLoop(); });
  // What earlier runs left in the queue goes first.
  wake();
}

// Blocks until the run has ended, so it must not be called on the client's own thread, for
// instance from a filter run before sending: that thread has to carry out shutDown.
void EnvelopeReportingClient::close() {
  std::lock_guard lifecycle(lifecycle_);
  {
    std::lock_guard lock(mutex_);
    if (!running_) return;
    // Cleared first, so that new records are refused while the run winds down. A capture already
    // under way checks it again before it queues.
    running_ = false;
  }
  std::promise<void> done;
  auto finished = done.get_future();
  // The coroutine may point at this local, since the thread is joined before close returns.
  auto* promise = &done;
  asio::co_spawn(
      io_,
      [this, promise]() -> asio::awaitable<void> {
        co_await shutDown();
        promise->set_value();
      },
      asio::detached);
  finished.wait();
  // The thread ends once nothing holds work on it any more: a transfer that
  // finished on the worker pool may still be letting go of its hold on this
  // executor, and the executor must outlive that.
  keepRunning_.reset();
  thread_.join();
}

asio::awaitable<void> EnvelopeReportingClient::shutDown() {
  // No timer may outlive the run: a sleeper left with the clock would wake
  // into a client that has gone.
  accepting_ = false;
  sender_.cancel();
  try {
    // Once the sender has ended no pass can be using the queue, and flush callers that a pass had
    // taken have their answer.
    co_await sender_.value();
  } catch (...) {
  }
  // Every timer is cancelled before the first is awaited, so that the wait is not as long as the
  // delays. Moving them out also leaves timers_ free of tasks that are being awaited.
  auto timers = std::move(timers_);
  timers_.clear();
  for (const auto& timer : timers) timer.cancel();
  for (const auto& timer : timers) {
    try {
      co_await timer.value();
    } catch (...) {
    }
  }
  std::deque<ReportingRecord> records;
  std::vector<std::shared_ptr<FlushWaiter>> waiters;
  {
    std::lock_guard lock(mutex_);
    records.swap(pending_);
    waiters.swap(waiters_);
    // Stored even if the batch is neither full nor due, since metrics_ lives in memory only.
    if (!metrics_.empty()) {
      records.push_back(
          ReportingRecord{session_->dsn.text, ReportingMetricsRecord{session_->traceId, metrics_}});
      metrics_.clear();
    }
  }
  // Records handed over but not sent wait on disk for the next start.
  for (const auto& record : records) persist(record);
  // Callers whose flush no pass picked up would otherwise stay blocked, as their timeouts were
  // cancelled above.
  for (const auto& waiter : waiters) waiter->complete(false);
  AsyncStream<bool>::Continuation signal;
  {
    std::lock_guard lock(mutex_);
    signal = wakeSignal_;
  }
  signal.finish();
}

void EnvelopeReportingClient::configureScope(const ScopeCallback& configure) {
  std::lock_guard lock(mutex_);
  if (!running_ || !configure) return;
  // Runs with mutex_ held, so captures on other threads wait until the callback returns.
  configure(scope_);
}

// An empty value clears the user for later events.
void EnvelopeReportingClient::setUser(std::optional<ReportingUser> user) {
  std::lock_guard lock(mutex_);
  if (!running_) return;
  user_ = std::move(user);
}

void EnvelopeReportingClient::capture(ReportingEvent event) {
  queueEvent(std::move(event), nullptr);
}

void EnvelopeReportingClient::capture(ReportingEvent event, const ScopeCallback& scope) {
  queueEvent(std::move(event), &scope);
}

// Works in three steps: copy the shared state under the lock, run the callbacks without it, then
// lock again to queue. Slow callbacks therefore do not hold up other threads.
void EnvelopeReportingClient::queueEvent(ReportingEvent event, const ScopeCallback* scopeCallback) {
  std::shared_ptr<const Session> session;
  ReportingScope scope;
  ReportingEventRecord record;
  {
    std::lock_guard lock(mutex_);
    if (!running_) return;
    session = session_;
    scope = scope_;
    record.user = user_;
    record.breadcrumbs.assign(trail_.begin(), trail_.end());
  }
  // Changes the local copy, so the additions reach this event only.
  if (scopeCallback && *scopeCallback) (*scopeCallback)(scope);
  // The event's own tags win over the scope's.
  for (const auto& [key, value] : scope.tags()) event.tags.try_emplace(key, value);
  const auto& options = session->options;
  if (options.beforeSend) {
    // The filter sees the event with the scope's tags already merged in. envelope() runs it again
    // before sending, so it must accept its own output.
    auto kept = options.beforeSend(std::move(event));
    if (!kept) {
      if (options.debug) log_.info("event dropped by the filter");
      return;
    }
    event = std::move(*kept);
  }
  record.eventId = randomHex(*ports_.random, 16);
  record.timestamp = ports_.clock->now();
  record.event = std::move(event);
  record.environment = options.environment;
  record.release = session->release;
  record.dist = options.dist;
  record.inferAddress = options.sendDefaultPii;
  record.attachments = scope.attachments();
  {
    std::lock_guard lock(mutex_);
    // The run may have closed, or a new one begun, while the callbacks ran. Comparing the session
    // pointers tells the runs apart, and a record of an ended run is dropped.
    if (!running_ || session_ != session) return;
    // Beyond the limit the oldest go: with a limit of 30, the 31st waiting record pushes out the
    // first.
    pending_.push_back(ReportingRecord{session->dsn.text, std::move(record)});
    while (pending_.size() > options.maxQueuedRecords) pending_.pop_front();
  }
  if (options.debug) log_.info("event queued");
  wake();
}

void EnvelopeReportingClient::addBreadcrumb(ReportingBreadcrumb breadcrumb) {
  // Stamped now, because the event that carries the breadcrumb may be captured much later.
  if (!breadcrumb.timestamp) breadcrumb.timestamp = ports_.clock->now();
  std::lock_guard lock(mutex_);
  if (!running_) return;
  // With a maximum of 0 the new entry is removed again at once, so no trail is kept.
  trail_.push_back(std::move(breadcrumb));
  while (trail_.size() > session_->options.maxBreadcrumbs) trail_.pop_front();
}

// The value travels as a double, which is exact for whole numbers up to 2^53.
void EnvelopeReportingClient::count(std::string name, std::int64_t value, Attributes attributes) {
  queueMetric(ReportingMetric{ReportingMetric::Kind::counter, std::move(name),
                              static_cast<double>(value), std::nullopt, std::move(attributes),
                              std::nullopt});
}

void EnvelopeReportingClient::distribution(std::string name, double value, std::string unit,
                                           Attributes attributes) {
  queueMetric(ReportingMetric{ReportingMetric::Kind::distribution, std::move(name), value,
                              std::move(unit), std::move(attributes), std::nullopt});
}

void EnvelopeReportingClient::queueMetric(ReportingMetric metric) {
  std::shared_ptr<const Session> session;
  {
    std::lock_guard lock(mutex_);
    if (!running_) return;
    session = session_;
    // The metric's own attributes win over the scope's.
    for (const auto& [key, value] : scope_.attributes()) metric.attributes.try_emplace(key, value);
  }
  const auto& options = session->options;
  // try_emplace leaves existing keys alone, so the metric's own attributes come first, then the
  // scope's, then these defaults.
  if (options.environment)
    metric.attributes.try_emplace("sentry.environment", *options.environment);
  if (session->release) metric.attributes.try_emplace("sentry.release", *session->release);
  metric.attributes.try_emplace("sentry.sdk.name", ReportingSDK::name);
  metric.attributes.try_emplace("sentry.sdk.version", ReportingSDK::version);
  metric.timestamp = ports_.clock->now();
  if (options.beforeSendMetric) {
    auto kept = options.beforeSendMetric(std::move(metric));
    if (!kept) {
      if (options.debug) log_.info("metric dropped by the filter");
      return;
    }
    metric = std::move(*kept);
  }
  // Both are decided under the lock and acted on after it, since wake() takes mutex_ itself.
  std::optional<std::uint64_t> newBatch;
  bool full = false;
  {
    std::lock_guard lock(mutex_);
    if (!running_ || session_ != session) return;
    metrics_.push_back(std::move(metric));
    // The first metric of a batch starts its timer, and the number ties that timer to the batch.
    if (metrics_.size() == 1) newBatch = ++metricsBatch_;
    // A destination that cannot keep up loses the oldest values first.
    const std::size_t bound = std::max<std::size_t>(options.metricsBatchSize, 1) * 10;
    // With a batch size of 100 the bound is 1000, and the 1001st metric pushes out the oldest. A
    // size of 0 counts as 1 here, giving 10.
    if (metrics_.size() > bound) metrics_.erase(metrics_.begin());
    full = metrics_.size() >= options.metricsBatchSize;
  }
  if (newBatch) {
    after(options.metricsInterval, [this, batch = *newBatch] {
      {
        std::lock_guard lock(mutex_);
        // A pass that takes the metrics raises the number. If batch 5 left early because it was
        // full, its timer finds a higher number and does not make the next batch due too soon.
        if (metricsBatch_ != batch) return;
        metricsDue_ = true;
      }
      wake();
    });
  }
  if (full) wake();
}

// True means that a pass got through the queue within the timeout. A hold or a failed send gives
// false while records remain. It blocks, so it must not be called on the client's own thread,
// which does the sending.
bool EnvelopeReportingClient::flush(TimeInterval timeout) {
  auto waiter = std::make_shared<FlushWaiter>();
  {
    std::lock_guard lock(mutex_);
    if (!running_) return false;
    // Set together with the flag under one lock, so the pass that takes this waiter also knows
    // that it is forced.
    waiters_.push_back(waiter);
    flushRequested_ = true;
  }
  // The timer shares ownership of the waiter, as it may fire after flush has returned.
  after(timeout, [waiter] { waiter->complete(false); });
  wake();
  return waiter->wait();
}

// The signal is copied under the lock because start replaces it, and yielded outside so that no
// lock is held in the stream's code.
void EnvelopeReportingClient::wake() {
  AsyncStream<bool>::Continuation signal;
  {
    std::lock_guard lock(mutex_);
    signal = wakeSignal_;
  }
  signal.yield(true);
}

void EnvelopeReportingClient::after(TimeInterval delay, std::function<void()> action) {
  // Posted because callers may be on other threads, while timers_ belongs to the client's own. The
  // action runs there too.
  asio::post(io_, [this, delay, action = std::move(action)]() mutable {
    if (!accepting_) return;
    // Finished timers are cleared out only here, when the next one is added.
    std::erase_if(timers_, [](const Task<void>& timer) { return timer.isFinished(); });
    auto* clock = ports_.clock.get();
    timers_.push_back(Task<void>::spawn(
        io_.get_executor(), [clock, delay, action = std::move(action)]() -> asio::awaitable<void> {
          co_await clock->sleep(delay);
          action();
        }));
  });
}

asio::awaitable<void> EnvelopeReportingClient::sendLoop() {
  for (;;) {
    // An empty signal means that the stream has ended.
    const auto signal = co_await wakes_.next();
    if (!signal) co_return;
    co_await pass();
  }
}

asio::awaitable<void> EnvelopeReportingClient::pass() {
  std::deque<ReportingRecord> records;
  std::shared_ptr<const Session> session;
  bool forced = false;
  // Completes this pass's flush callers however the pass ends; a pass cut
  // short did not send everything.
  struct Completion {
    std::vector<std::shared_ptr<FlushWaiter>> waiters;
    bool sent = false;
    // If sendQueued throws on cancellation, sent is still false and the callers are released with
    // that.
    ~Completion() {
      for (const auto& waiter : waiters) waiter->complete(sent);
    }
  } completion;
  {
    std::lock_guard lock(mutex_);
    records.swap(pending_);
    completion.waiters.swap(waiters_);
    forced = std::exchange(flushRequested_, false);
    session = session_;
    // A batch that is neither due nor full stays in memory for a later pass, unless a flush forces
    // it out.
    const bool due = forced || metricsDue_ || metrics_.size() >= session->options.metricsBatchSize;
    if (!metrics_.empty() && due) {
      records.push_back(
          ReportingRecord{session->dsn.text, ReportingMetricsRecord{session->traceId, metrics_}});
      metrics_.clear();
      metricsDue_ = false;
      // Makes the timer of the batch just taken stale.
      ++metricsBatch_;
    }
  }
  // Stored before sending, and even during a hold, so that a failed or interrupted transfer does
  // not lose them.
  for (const auto& record : records) persist(record);
  completion.sent = co_await sendQueued(*session, forced);
}

void EnvelopeReportingClient::persist(const ReportingRecord& record) {
  const bool queued =
      queue_->add(record.encoded(), ports_.clock->now(), randomHex(*ports_.random, 4));
  if (!queued) log_.error("a report could not be queued and is lost");
}

// GCC 12 pairs the coroutine frame's sized delete with the global new that
// asio's frame allocator calls inside it (GCC bug 109224): a false positive.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
asio::awaitable<bool> EnvelopeReportingClient::sendQueued(const Session& session, bool forced) {
  // A flush may break into a retry delay but not into a rate limit. During a hold the answer is
  // true only if nothing is queued.
  if (hold_ == Hold::rateLimit || (hold_ == Hold::retry && !forced)) {
    co_return queue_->entries().empty();
  }
  const bool debug = session.options.debug;
  for (const auto& entry : queue_->entries()) {
    auto claim = queue_->claim(entry);
    // Gone, or another program of this user is sending it.
    if (!claim) continue;
    auto record = ReportingRecord::decode(claim->contents());
    if (!record) {
      log_.error("an unreadable queued report was dropped");
      // Removed because it would be just as unreadable in the next pass.
      claim->remove();
      continue;
    }
    if (record->dsn != session.dsn.text) {
      // Queued for a destination this build no longer reports to.
      claim->remove();
      continue;
    }
    auto body = envelope(std::move(*record), session);
    if (!body) {
      if (debug) log_.info("a queued report no longer passes the filters; dropped");
      claim->remove();
      continue;
    }
    HTTPRequest request("POST", session.dsn.envelopeURL());
    request.setHeader("Content-Type", "application/x-sentry-envelope");
    request.setHeader("X-Sentry-Auth", session.dsn.authorization(clientName));
    request.setHeader("User-Agent", clientName);
    request.body = bytesOf(*body);
    request.timeout = requestTimeout;
    HTTPResponse response;
    try {
      response = co_await ports_.http->send(std::move(request));
    } catch (const CancellationError&) {
      // Passed on, so that closing is not taken for a network failure that lengthens the retry
      // delay. The entry is not removed.
      throw;
    } catch (const std::exception& error) {
      if (debug) log_.info("reports not sent: {}", {pub(errorTypeName(error))});
      // Doubles up to the cap: with a first delay of 30 and a longest of 100, failures in a row
      // wait 30, 60, 100 and 100 seconds.
      retryDelay_ =
          retryDelay_ == 0 ? firstRetryDelay : std::min(retryDelay_ * 2, longestRetryDelay);
      hold(Hold::retry, retryDelay_);
      // The pass stops here and leaves this entry and the ones after it queued.
      co_return false;
    }
    const auto status = response.status;
    const auto limit = requestedHold(response);
    if (status >= 200 && status < 300) {
      claim->remove();
      retryDelay_ = 0;
      if (debug) log_.info("report sent");
      // A successful response can also carry a limit. The result is still true if this was the
      // last entry.
      if (limit) {
        hold(Hold::rateLimit, *limit);
        co_return queue_->entries().empty();
      }
      continue;
    }
    if (status == 429) {
      if (debug) log_.info("reports held: rate limited");
      // The entry stays queued, and the retry delay is untouched because the service did answer.
      hold(Hold::rateLimit, limit.value_or(defaultRateLimit));
      co_return false;
    }
    if (status >= 500) {
      if (debug) log_.info("reports not sent: status {}", {pub(std::to_string(status))});
      retryDelay_ =
          retryDelay_ == 0 ? firstRetryDelay : std::min(retryDelay_ * 2, longestRetryDelay);
      hold(Hold::retry, retryDelay_);
      co_return false;
    }
    log_.error("a report was refused with status {}", {pub(std::to_string(status))});
    // Other statuses, such as 400, refuse this content and not the moment, so keeping the entry
    // would block those behind it at each pass.
    claim->remove();
  }
  // A forced pass that gets this far ends a retry hold early.
  hold_ = Hold::none;
  co_return true;
}
#pragma GCC diagnostic pop

// Nothing means that the filters left nothing to send, and the caller then removes the entry.
// Entries may come from an earlier run, so the filters of the present options decide.
std::optional<std::string> EnvelopeReportingClient::envelope(ReportingRecord record,
                                                             const Session& session) {
  const auto& options = session.options;
  const Date now = ports_.clock->now();
  if (auto* event = std::get_if<ReportingEventRecord>(&record.content)) {
    if (options.beforeSend) {
      auto kept = options.beforeSend(std::move(event->event));
      if (!kept) return std::nullopt;
      event->event = std::move(*kept);
    }
    return ReportingEnvelope::event(*event, now);
  }
  auto& batch = std::get<ReportingMetricsRecord>(record.content);
  if (options.beforeSendMetric) {
    std::vector<ReportingMetric> kept;
    // Metrics are judged one by one: if one of three is refused, the other two still go.
    for (auto& metric : batch.metrics) {
      if (auto passed = options.beforeSendMetric(std::move(metric)))
        kept.push_back(std::move(*passed));
    }
    batch.metrics = std::move(kept);
  }
  if (batch.metrics.empty()) return std::nullopt;
  return ReportingEnvelope::metrics(batch, now);
}

void EnvelopeReportingClient::hold(Hold why, TimeInterval seconds) {
  hold_ = why;
  // A later hold replaces an earlier one. If a flush during retry hold 4 meets a rate limit, that
  // becomes hold 5, and the timer of 4 then does nothing instead of ending the limit early.
  const auto generation = ++holdGeneration_;
  after(seconds, [this, generation] {
    if (holdGeneration_ != generation) return;
    hold_ = Hold::none;
    wake();
  });
}

}  // namespace kavori
