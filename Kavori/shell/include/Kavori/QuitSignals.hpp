#pragma once

#include <asio/awaitable.hpp>

#include <functional>

#include "platform/Async.hpp"
#include "platform/FileDescriptor.hpp"

namespace kavori {

// SIGTERM (the session ending, a service manager) and SIGINT (Ctrl+C in a
// terminal) as quit requests: the handler only writes the signal's number to
// a pipe, which the core reads, so nothing but that write happens inside the
// handler. One instance per process, made before any thread that could take
// the signals; the handlers are the default ones again once it goes.
class QuitSignals {
 public:
  QuitSignals();
  ~QuitSignals();
  QuitSignals(const QuitSignals&) = delete;
  QuitSignals& operator=(const QuitSignals&) = delete;

  // Calls `received` with each signal's number, on `core`, until its task is
  // cancelled. Call once.
  asio::awaitable<void> watch(Executor core, std::function<void(int signal)> received);

 private:
  FileDescriptor readEnd_;
  FileDescriptor writeEnd_;
};

}  // namespace kavori
