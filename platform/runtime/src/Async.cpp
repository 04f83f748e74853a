#include "platform/Async.hpp"

#include <sched.h>
#include <asio/error.hpp>

#include <chrono>
#include <system_error>

namespace kavori {
namespace {

// How long a pool thread stays awake after a job, and the core loop while a
// job is out. These bound latency, not behaviour: nothing waits on them, so
// they are read off the processor's own clock rather than the program's.
constexpr std::chrono::microseconds poolStaysAwake{200};
constexpr std::chrono::microseconds coreStaysAwake{100};

bool mayRunOnSeveralProcessors() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return false;
  return CPU_COUNT(&allowed) > 1;
}

void relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

using AwakeClock = std::chrono::steady_clock;

// Spins until `done` holds or `until` has come; true when `done` held.
template <class Done>
bool stayAwake(AwakeClock::time_point until, Done done) {
  for (;;) {
    for (int i = 0; i < 16; ++i) {
      if (done()) return true;
      relax();
    }
    if (AwakeClock::now() >= until) return done();
  }
}

// Takes the pool's lock as a thread that is awake: its holders keep it for a
// few instructions, and a thread put to sleep on it costs a wake-up.
std::unique_lock<std::mutex> lockAwake(std::mutex& mutex) {
  std::unique_lock lock(mutex, std::try_to_lock);
  for (int i = 0; i < 256 && !lock.owns_lock(); ++i) {
    relax();
    lock.try_lock();
  }
  if (!lock.owns_lock()) lock.lock();
  return lock;
}

}  // namespace

WorkerPool::WorkerPool(std::size_t threads) : spins_(mayRunOnSeveralProcessors()) {
  threads_.reserve(threads);
  for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { serve(); });
}

WorkerPool::~WorkerPool() {
  {
    const std::lock_guard lock(mutex_);
    closing_ = true;
  }
  closed_.store(true, std::memory_order_relaxed);
  wake_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void WorkerPool::post(UniqueFunction<void()> job) {
  const std::unique_lock lock = lockAwake(mutex_);
  jobs_.push_back(std::move(job));
  queued_.store(jobs_.size(), std::memory_order_release);
  // A thread that is awake finds the job by itself; one asleep is woken only
  // when there are more jobs than threads awake to take them.
  if (asleep_ > 0 && awake_.load(std::memory_order_acquire) < jobs_.size()) wake_.notify_one();
}

void WorkerPool::serve() {
  // Awake until then, after the last job this thread ran.
  AwakeClock::time_point awakeUntil;
  std::unique_lock lock(mutex_);
  for (;;) {
    if (!jobs_.empty()) {
      UniqueFunction<void()> job = std::move(jobs_.front());
      jobs_.pop_front();
      queued_.store(jobs_.size(), std::memory_order_relaxed);
      lock.unlock();
      job();
      job = {};
      if (spins_) awakeUntil = AwakeClock::now() + poolStaysAwake;
      lock = lockAwake(mutex_);
      continue;
    }
    if (closing_) return;
    if (spins_ && AwakeClock::now() < awakeUntil) {
      // Another thread awake may take the job this one saw first: it then
      // looks on for the rest of its while.
      lock.unlock();
      awake_.fetch_add(1, std::memory_order_release);
      stayAwake(awakeUntil, [this] {
        return queued_.load(std::memory_order_acquire) != 0 ||
               closed_.load(std::memory_order_relaxed);
      });
      awake_.fetch_sub(1, std::memory_order_release);
      lock = lockAwake(mutex_);
      continue;
    }
    ++asleep_;
    wake_.wait(lock);
    --asleep_;
  }
}

bool WorkerPool::awaitOutstanding() const {
  const auto none = [this] { return outstanding_.load(std::memory_order_acquire) == 0; };
  if (none() || !spins_) return none();
  return stayAwake(AwakeClock::now() + coreStaysAwake, none);
}

void runCore(asio::io_context& core, const WorkerPool& workers) {
  for (;;) {
    core.poll();
    if (core.stopped()) return;
    workers.awaitOutstanding();
    if (core.run_one() == 0) return;
  }
}

asio::awaitable<bool> isCancelled() {
  auto state = co_await asio::this_coro::cancellation_state;
  co_return state.cancelled() != asio::cancellation_type::none;
}

asio::awaitable<void> checkCancellation() {
  const bool cancelled = co_await isCancelled();
  if (cancelled) throw CancellationError();
}

namespace detail {

bool isCancellationException(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const CancellationError&) {
    return true;
  } catch (const std::system_error& e) {
    return e.code() == asio::error::operation_aborted;
  } catch (...) {
    return false;
  }
}

}  // namespace detail
}  // namespace kavori
