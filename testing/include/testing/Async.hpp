#pragma once

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>

#include <chrono>
#include <exception>
#include <optional>
#include <stdexcept>
#include <type_traits>

#include "platform/Async.hpp"

namespace kavori::testing {

// Runs `awaitable` on `io` until it finishes and returns its result (or
// rethrows). Work it hands to a worker pool is waited for in real time, up to
// `limit`; a coroutine that is still suspended then fails the call, so a test
// that would hang fails instead.
template <class T>
T runAsync(asio::io_context& io, asio::awaitable<T> awaitable,
           std::chrono::milliseconds limit = std::chrono::seconds(30)) {
  std::optional<ResumeValue<T>> result;
  std::exception_ptr error;
  bool done = false;
  // The value goes into `result` inside the coroutine: co_spawn would want a
  // default-constructible one.
  auto entry = [&result, awaitable = std::move(awaitable)]() mutable -> asio::awaitable<void> {
    if constexpr (std::is_void_v<T>) {
      co_await std::move(awaitable);
      result.emplace();
    } else {
      T value = co_await std::move(awaitable);
      result.emplace(std::move(value));
    }
  };
  asio::co_spawn(io, std::move(entry), [&](std::exception_ptr e) {
    error = e;
    done = true;
  });
  const auto deadline = std::chrono::steady_clock::now() + limit;
  io.restart();
  while (!done) {
    io.run_one_for(std::chrono::milliseconds(5));
    io.restart();
    if (!done && std::chrono::steady_clock::now() > deadline) {
      throw std::runtime_error("runAsync: the coroutine did not finish (suspended forever?)");
    }
  }
  if (error) std::rethrow_exception(error);
  if constexpr (!std::is_void_v<T>) return std::move(*result);
}

// Runs whatever is ready on `io` until nothing is.
inline void drain(asio::io_context& io) {
  io.restart();
  while (io.poll() > 0) io.restart();
}

}  // namespace kavori::testing
