#pragma once

#include <asio/awaitable.hpp>
#include <asio/posix/stream_descriptor.hpp>

#include <memory>
#include <optional>
#include <string>

#include "platform/Async.hpp"
#include "platform/Clock.hpp"

namespace kavori {

// The caller's side of our standard input, read on the core executor: first
// the one request frame, then, for as long as the request is open, the
// watch for the caller going away. A caller that stops writing in the middle
// of a frame is not waited for; one that closes the input has gone.
//
// Nothing here changes the input's file status flags (it may be a terminal
// shared with others): a pipe or a terminal is opened anew, and what is
// watched and read is that description of its own, non-blocking.
class ProviderInput {
 public:
  // How long the rest of a frame may take to come once its first byte has.
  static constexpr TimeInterval frameWithin = 5;

  // `descriptor` stays open and stays the caller's; it is not closed here.
  // Runs on `core`, and must outlive everything started on it.
  ProviderInput(Executor core, int descriptor, std::shared_ptr<Clock> clock);
  ~ProviderInput();
  ProviderInput(const ProviderInput&) = delete;
  ProviderInput& operator=(const ProviderInput&) = delete;

  // The payload of one whole frame (ProviderFrames). Waits as long as no
  // byte has come. Throws ProviderProtocolError: noRequest, shortFrame,
  // frameTooLong and ioFailed as ProviderFrames::read does, and
  // frameTimedOut when the frame is not whole `frameWithin` seconds after
  // its first byte came.
  asio::awaitable<std::string> readRequest();

  // Waits until the caller has closed its end of the input (or reading it
  // fails): true. Bytes that come meanwhile are dropped. False when the
  // input cannot tell (a plain file ends where it ends, with nobody behind
  // it) or the watch was stopped.
  asio::awaitable<bool> ended();
  // Ends a waiting `ended()` with false; later ones answer false at once.
  void stop();

 private:
  // Waits until the input has something to read (bytes or its end); false
  // once stopped or past the deadline.
  asio::awaitable<bool> readable();
  // One read of what is there: how many bytes, none at the end of the
  // input, nothing when there was nothing after all. Throws
  // ProviderProtocolError (ioFailed).
  std::optional<std::size_t> readSome(char* into, std::size_t size);
  // Times the rest of a frame from its first byte: when the time is up, a
  // read still waiting ends as timed out.
  Task<void> startDeadline();

  // What is read: the input itself where it cannot go away, else the
  // reactor's own copy.
  int descriptor_;
  asio::posix::stream_descriptor waiter_;
  std::shared_ptr<Clock> clock_;
  Executor core_;
  bool watchable_ = false;
  bool stopped_ = false;
  // While a request is read, and whether its time ran out.
  bool reading_ = false;
  bool timedOut_ = false;
};

}  // namespace kavori
