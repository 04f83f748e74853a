#pragma once

#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/Async.hpp"

namespace kavori {

// How a stream buffers elements that its reader has not taken yet.
struct StreamBuffering {
  enum class Kind { unbounded, newest };
  Kind kind = Kind::unbounded;
  std::size_t limit = 0;

  static StreamBuffering unbounded() { return {Kind::unbounded, 0}; }
  // Keeps only the newest `n` elements; older ones are dropped.
  static StreamBuffering newest(std::size_t n) { return {Kind::newest, n}; }
};

// Why a stream ended, as its termination handler learns it.
enum class StreamTermination { finished, cancelled };

// An asynchronous sequence with one reader and any number of producers on any
// threads. It ends when a producer finishes it (with or without an error) or
// when the reader's task is cancelled while it waits.
template <class T>
class AsyncStream {
  struct State {
    std::mutex mutex;
    StreamBuffering buffering;
    std::deque<T> buffer;
    bool finished = false;
    std::exception_ptr error;
    std::shared_ptr<Resumption<void>> reader;
    std::function<void(StreamTermination)> onTermination;

    // Ends the stream; returns the handler to call outside the lock.
    std::function<void(StreamTermination)> terminate(std::exception_ptr e) {
      if (finished) return nullptr;
      finished = true;
      error = e;
      return std::exchange(onTermination, nullptr);
    }
  };

 public:
  class Continuation {
   public:
    Continuation() = default;

    // Hands an element to the reader or buffers it; false when the stream has
    // ended and the element was dropped.
    bool yield(T element) const {
      std::shared_ptr<Resumption<void>> reader;
      {
        std::lock_guard lock(state_->mutex);
        if (state_->finished) return false;
        state_->buffer.push_back(std::move(element));
        if (state_->buffering.kind == StreamBuffering::Kind::newest) {
          while (state_->buffer.size() > state_->buffering.limit) state_->buffer.pop_front();
        }
        reader = std::exchange(state_->reader, nullptr);
      }
      if (reader) reader->resume(std::monostate{});
      return true;
    }

    // Ends the stream; the reader gets the buffered elements, then the end
    // (or the error).
    void finish(std::exception_ptr error = nullptr) const {
      std::shared_ptr<Resumption<void>> reader;
      std::function<void(StreamTermination)> handler;
      {
        std::lock_guard lock(state_->mutex);
        handler = state_->terminate(error);
        reader = std::exchange(state_->reader, nullptr);
      }
      if (reader) reader->resume(std::monostate{});
      if (handler) handler(StreamTermination::finished);
    }

    // Called once when the stream ends, from the thread that ends it.
    void onTermination(std::function<void(StreamTermination)> handler) const {
      std::lock_guard lock(state_->mutex);
      state_->onTermination = std::move(handler);
    }

   private:
    friend class AsyncStream;
    explicit Continuation(std::shared_ptr<State> state) : state_(std::move(state)) {}
    std::shared_ptr<State> state_;
  };

  static std::pair<AsyncStream, Continuation> make(
      StreamBuffering buffering = StreamBuffering::unbounded()) {
    auto state = std::make_shared<State>();
    state->buffering = buffering;
    return {AsyncStream(state), Continuation(state)};
  }

  AsyncStream() = default;

  // The next element; nothing when the stream has ended or the reading task
  // was cancelled (which ends the stream). Rethrows the error the stream was
  // finished with, once its buffered elements are read.
  asio::awaitable<std::optional<T>> next() const {
    // GCC 12 destroys temporaries that live across a suspension twice, so
    // the registrar captures only a plain pointer; this frame keeps the state.
    const auto state = state_;
    bool cancelled = co_await isCancelled();
    if (!cancelled && !ready(*state)) {
      auto* shared = state.get();
      try {
        auto parkReader = [shared](std::shared_ptr<Resumption<void>> reader) {
          if (!park(*shared, reader)) reader->resume(std::monostate{});
        };
        co_await suspend<void>(std::move(parkReader), true);
      } catch (const CancellationError&) {
        cancelled = true;
      }
    }
    if (cancelled) cancelStream(state);
    co_return cancelled ? std::nullopt : take(*state);
  }

 private:
  explicit AsyncStream(std::shared_ptr<State> state) : state_(std::move(state)) {}

  // Whether an element or the end is there to take.
  static bool ready(State& state) {
    std::lock_guard lock(state.mutex);
    return !state.buffer.empty() || state.finished;
  }
  // Parks the reader unless something is ready; false when it is.
  static bool park(State& state, std::shared_ptr<Resumption<void>> reader) {
    std::lock_guard lock(state.mutex);
    if (!state.buffer.empty() || state.finished) return false;
    state.reader = std::move(reader);
    return true;
  }
  // The next element, or the end (rethrowing the stream's error once).
  static std::optional<T> take(State& state) {
    std::lock_guard lock(state.mutex);
    if (!state.buffer.empty()) {
      std::optional<T> element(std::move(state.buffer.front()));
      state.buffer.pop_front();
      return element;
    }
    if (auto error = std::exchange(state.error, nullptr)) std::rethrow_exception(error);
    return std::nullopt;
  }

  static void cancelStream(const std::shared_ptr<State>& state) {
    std::function<void(StreamTermination)> handler;
    {
      std::lock_guard lock(state->mutex);
      handler = state->terminate(nullptr);
      state->buffer.clear();
      state->reader = nullptr;
    }
    if (handler) handler(StreamTermination::cancelled);
  }

  std::shared_ptr<State> state_;
};

}  // namespace kavori
