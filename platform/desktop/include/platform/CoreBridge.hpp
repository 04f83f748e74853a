#pragma once

// The app's two threads talk only by posting: the core executor, on a thread
// of its own, owns every model and port; the GUI thread runs the toolkit's
// event loop and draws. A CoreBridge is the one way between them. It knows
// no toolkit: the composition gives it a function that queues a job on the
// GUI thread.
//
// On the GUI thread (views and their view models):
//
//   // An action on the core, as a task of its own; its failure is logged.
//   bridge.post([menuBar] { return menuBar->tryAgain(); });
//   // With its result handed back to the GUI thread.
//   bridge.post([store] { return store->pages(); },
//               [this](PublishedPages pages) { show(std::move(pages)); });
//   // What a view draws, read on the core now and again after every change
//   // of the observed values the read touched; the newest snapshot is
//   // delivered on the GUI thread. Keep the publication beside its receiver:
//   // once it is gone, nothing more is delivered.
//   Publication shown = bridge.publish<MenuBarSnapshot>(
//       [menuBar] { return menuBar->shown(); },
//       [this](MenuBarSnapshot snapshot) { apply(std::move(snapshot)); });
//
// On the core (ports whose windows live on the GUI thread):
//
//   bridge.toGui([window] { window->raise(); });
//   // A short job on the GUI thread, its result awaited on the core. The job
//   // is named before the co_await (docs/async.md: a capturing lambda inside
//   // a co_await expression is destroyed once too often by GCC 12).
//   auto isVisible = [window] { return window->isVisible(); };
//   const bool visible = co_await bridge.onGui(std::move(isVisible));
//   // A wait that the GUI ends (a question in a window): `start` and
//   // `onCancel` run on the GUI thread; the continuation may be resumed from
//   // any thread, once.
//   const bool yes = co_await bridge.awaitGui<bool>(std::move(ask), std::move(dismiss));
//
// Nothing blocks either thread on the other. Jobs queued for the GUI thread
// after its loop has ended are dropped by the GUI side's queue.

#include <asio/awaitable.hpp>

#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

#include "platform/Async.hpp"
#include "platform/AsyncStream.hpp"
#include "platform/CancellableContinuation.hpp"
#include "platform/Log.hpp"
#include "platform/Observation.hpp"

namespace kavori {

// A snapshot stream from the core to the GUI thread; ends when it goes.
// Owned, moved and destroyed on the GUI thread.
class Publication {
 public:
  Publication() = default;
  ~Publication() { stop(); }
  Publication(Publication&& other) noexcept
      : alive_(std::move(other.alive_)), task_(std::move(other.task_)) {
    other.task_ = {};
  }
  Publication& operator=(Publication&& other) noexcept {
    if (this != &other) {
      stop();
      alive_ = std::move(other.alive_);
      task_ = std::move(other.task_);
      other.task_ = {};
    }
    return *this;
  }
  Publication(const Publication&) = delete;
  Publication& operator=(const Publication&) = delete;

  explicit operator bool() const { return alive_ != nullptr; }

  // Nothing is delivered once this returns; the core's observation ends soon
  // after.
  void stop() {
    if (!alive_) return;
    *alive_ = false;
    alive_.reset();
    task_.cancel();
  }

 private:
  friend class CoreBridge;
  Publication(std::shared_ptr<bool> alive, Task<void> task)
      : alive_(std::move(alive)), task_(std::move(task)) {}

  // Read and written on the GUI thread only.
  std::shared_ptr<bool> alive_;
  Task<void> task_;
};

class CoreBridge {
 public:
  // Queues `job` to run on the GUI thread, after the jobs queued before it.
  // Callable from any thread; never runs the job at once.
  using GuiPost = std::function<void(UniqueFunction<void()>)>;

  CoreBridge(Executor core, GuiPost gui);

  const Executor& core() const { return core_; }

  // From the GUI thread: starts `action` (a callable that returns an
  // asio::awaitable<void>) on the core as a task of its own. A failure is
  // logged; nothing comes back.
  template <class Action>
  Task<void> post(Action action) const {
    const Logger logger = logger_;
    auto body = [action = std::move(action), logger]() mutable -> asio::awaitable<void> {
      try {
        co_await action();
      } catch (const CancellationError&) {
      } catch (const std::exception& e) {
        logger.error("An action posted from the GUI failed: {}", {priv(e.what())});
      }
    };
    return Task<void>::spawn(core_, std::move(body));
  }

  // As above, and `done` receives the action's result on the GUI thread (a
  // void action: no argument). A failed or cancelled action calls nothing.
  template <class Action, class Done>
  Task<void> post(Action action, Done done) const {
    using T = typename std::invoke_result_t<Action&>::value_type;
    const Logger logger = logger_;
    const GuiPost gui = gui_;
    auto body = [action = std::move(action), done = std::move(done), logger,
                 gui]() mutable -> asio::awaitable<void> {
      try {
        if constexpr (std::is_void_v<T>) {
          co_await action();
          gui([done = std::move(done)]() mutable { done(); });
        } else {
          T value = co_await action();
          gui([done = std::move(done), value = std::move(value)]() mutable {
            done(std::move(value));
          });
        }
      } catch (const CancellationError&) {
      } catch (const std::exception& e) {
        logger.error("An action posted from the GUI failed: {}", {priv(e.what())});
      }
    };
    return Task<void>::spawn(core_, std::move(body));
  }

  // From any thread: runs `job` on the GUI thread later.
  void toGui(UniqueFunction<void()> job) const { gui_(std::move(job)); }

  // From a coroutine on the core: runs `job` (a short callable) on the GUI
  // thread and resumes with its result, or rethrows what it threw. Not
  // cancellable: the job is short and runs to its end.
  template <class Job>
  asio::awaitable<std::invoke_result_t<Job&>> onGui(Job job) const {
    using R = std::invoke_result_t<Job&>;
    const GuiPost gui = gui_;
    auto handOver = [gui, job = std::move(job)](std::shared_ptr<Resumption<R>> waiter) mutable {
      gui([job = std::move(job), waiter = std::move(waiter)]() mutable {
        std::exception_ptr error;
        try {
          if constexpr (std::is_void_v<R>) {
            job();
            waiter->resume(std::monostate{});
          } else {
            waiter->resume(job());
          }
        } catch (...) {
          error = std::current_exception();
        }
        // Failed once the handler has ended, so that no hold on the
        // exception stays on this thread (docs/async.md).
        if (error) waiter->fail(std::move(error));
      });
    };
    if constexpr (std::is_void_v<R>) {
      co_await suspend<void>(std::move(handOver), false);
    } else {
      co_return co_await suspend<R>(std::move(handOver), false);
    }
  }

  // From a coroutine on the core: a wait that the GUI thread ends.
  // `start(continuation)` runs on the GUI thread; when the waiting task is
  // cancelled while the wait is pending, `onCancel(continuation)` runs on the
  // GUI thread too, and the wait still ends only when the continuation is
  // resumed or failed.
  template <class T, class Start, class OnCancel>
  asio::awaitable<T> awaitGui(Start start, OnCancel onCancel) const {
    const GuiPost gui = gui_;
    auto startOnGui = [gui, start = std::move(start)](CancellableContinuation<T> c) mutable {
      gui([start = std::move(start), c]() mutable { start(c); });
    };
    auto cancelOnGui = [gui, onCancel = std::move(onCancel)](CancellableContinuation<T> c) mutable {
      gui([onCancel, c]() mutable { onCancel(c); });
    };
    co_return co_await withCancellableContinuation<T>(std::move(startOnGui),
                                                      std::move(cancelOnGui));
  }

  // From the GUI thread: publishes what `read` gives (on the core), now and
  // again after every change of the observed values it read, to `deliver` on
  // the GUI thread. Only the newest snapshot is delivered: several changes
  // before the GUI thread gets to it give one call. `read` runs on the core
  // and `deliver` on the GUI thread; either may be destroyed on either
  // thread, so neither may own what only one thread may destroy (a window).
  template <class Snapshot>
  Publication publish(std::function<Snapshot()> read, std::function<void(Snapshot)> deliver) const {
    auto alive = std::make_shared<bool>(true);
    auto latest = std::make_shared<Latest<Snapshot>>();
    auto receiver = std::make_shared<std::function<void(Snapshot)>>(std::move(deliver));
    const GuiPost gui = gui_;
    const Executor core = core_;
    auto body = [read = std::move(read), receiver, alive, latest, gui,
                 core]() -> asio::awaitable<void> {
      auto track = [read] { (void)read(); };
      AsyncStream<std::monostate> changes = observationChanges(core, std::move(track));
      for (;;) {
        const std::optional<std::monostate> signal = co_await changes.next();
        if (!signal) co_return;
        if (!latest->offer(read())) continue;
        gui([alive, latest, receiver] {
          std::optional<Snapshot> newest = latest->take();
          if (*alive && newest) (*receiver)(std::move(*newest));
        });
      }
    };
    return Publication(std::move(alive), Task<void>::spawn(core_, std::move(body)));
  }

 private:
  // The newest snapshot that the GUI thread has not taken yet.
  template <class Snapshot>
  class Latest {
   public:
    // Keeps `snapshot`; true when a delivery must be queued for it (none is
    // queued yet).
    bool offer(Snapshot snapshot) {
      std::lock_guard lock(mutex_);
      const bool queue = !pending_;
      pending_.emplace(std::move(snapshot));
      return queue;
    }
    std::optional<Snapshot> take() {
      std::lock_guard lock(mutex_);
      return std::exchange(pending_, std::nullopt);
    }

   private:
    std::mutex mutex_;
    std::optional<Snapshot> pending_;
  };

  Executor core_;
  GuiPost gui_;
  Logger logger_;
};

}  // namespace kavori
