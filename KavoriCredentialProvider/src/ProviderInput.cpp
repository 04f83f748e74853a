#include "KavoriCredentialProvider/ProviderInput.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <asio/redirect_error.hpp>
#include <asio/use_awaitable.hpp>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

#include "KavoriCredentialProvider/ProviderFrames.hpp"
#include "KavoriCredentialProvider/ProviderProtocolError.hpp"

namespace kavori {
namespace {

using Case = ProviderProtocolErrorCase;

// A descriptor of our own on the input, for the reactor to watch and for
// reading, or -1 where the input cannot go away while we run (a plain file,
// /dev/null: it just ends). asio makes what it watches non-blocking, so a
// pipe or a terminal is opened anew, its own file description beside the
// caller's, whose flags are left alone; a socket, which cannot be opened
// again, is duplicated (its description is this end's alone).
int watchableCopy(int descriptor) {
  struct stat status {};
  if (::fstat(descriptor, &status) != 0) return -1;
  const bool pipe = S_ISFIFO(status.st_mode);
  const bool terminal = S_ISCHR(status.st_mode) && ::isatty(descriptor) == 1;
  if (pipe || terminal) {
    // Non-blocking: a pipe whose writer has gone would hold the opening.
    const std::string self = "/proc/self/fd/" + std::to_string(descriptor);
    return ::open(self.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  }
  if (S_ISSOCK(status.st_mode)) return ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
  return -1;
}

bool readyNow(int descriptor) {
  pollfd watch{descriptor, POLLIN, 0};
  int ready = 0;
  do {
    ready = ::poll(&watch, 1, 0);
  } while (ready < 0 && errno == EINTR);
  // An error or a hang-up is something to read too: the read reports it.
  return ready != 0;
}

}  // namespace

ProviderInput::ProviderInput(Executor core, int descriptor, std::shared_ptr<Clock> clock)
    : descriptor_(descriptor), waiter_(core), clock_(std::move(clock)), core_(std::move(core)) {
  const int copy = watchableCopy(descriptor);
  if (copy >= 0) {
    asio::error_code ignored;
    waiter_.assign(copy, ignored);
    if (waiter_.is_open()) {
      descriptor_ = copy;
      watchable_ = true;
    } else {
      ::close(copy);
    }
  }
}

ProviderInput::~ProviderInput() = default;

void ProviderInput::stop() {
  stopped_ = true;
  asio::error_code ignored;
  waiter_.cancel(ignored);
}

asio::awaitable<bool> ProviderInput::readable() {
  for (;;) {
    if (stopped_ || timedOut_) co_return false;
    // Looked at first: the reactor reports a change, not a state, so bytes
    // that came before the wait began would not end it.
    if (!watchable_ || readyNow(descriptor_)) co_return true;
    asio::error_code error;
    co_await waiter_.async_wait(asio::posix::stream_descriptor::wait_read,
                                asio::redirect_error(asio::use_awaitable, error));
    if (error == asio::error::operation_aborted) continue;  // stopped or timed out
    // Anything else is for the read to report.
    co_return true;
  }
}

std::optional<std::size_t> ProviderInput::readSome(char* into, std::size_t size) {
  for (;;) {
    const ssize_t got = ::read(descriptor_, into, size);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno == EINTR) continue;
    // Readiness the reactor reported before the bytes were taken.
    if (errno == EAGAIN || errno == EWOULDBLOCK) return std::nullopt;
    throw ProviderProtocolError(Case::ioFailed,
                                std::string("Reading the request failed: ") + std::strerror(errno));
  }
}

Task<void> ProviderInput::startDeadline() {
  ProviderInput* const self = this;
  auto expire = [self]() -> asio::awaitable<void> {
    co_await self->clock_->sleep(frameWithin);
    if (!self->reading_) co_return;
    self->timedOut_ = true;
    asio::error_code ignored;
    self->waiter_.cancel(ignored);
  };
  return Task<void>::spawn(core_, std::move(expire));
}

asio::awaitable<std::string> ProviderInput::readRequest() {
  constexpr std::size_t headerLength = ProviderFrames::headerLength;
  char header[headerLength];
  std::string payload;
  // Bytes of the frame so far, and all of them once the header tells.
  std::size_t received = 0;
  std::size_t expected = 0;
  Task<void> deadline;
  reading_ = true;
  timedOut_ = false;
  // However the read ends, its deadline goes with it.
  struct EndOfRead {
    ProviderInput& input;
    Task<void>& deadline;
    ~EndOfRead() {
      input.reading_ = false;
      deadline.cancel();
    }
  } const endOfRead{*this, deadline};

  const auto stoppedComing = [&] {
    if (!timedOut_)
      return ProviderProtocolError(Case::ioFailed, "Reading the request was stopped.");
    return ProviderProtocolError(
        Case::frameTimedOut,
        "The request did not come whole within " + std::to_string(int(frameWithin)) +
            " seconds of its first byte: " + std::to_string(received) + " of " +
            (expected > 0 ? std::to_string(expected) : std::string("its")) + " bytes came.");
  };

  while (received < headerLength) {
    const bool ready = co_await readable();
    if (!ready) throw stoppedComing();
    const std::optional<std::size_t> got = readSome(header + received, headerLength - received);
    if (!got) continue;
    const std::size_t n = *got;
    if (n == 0) {
      throw ProviderProtocolError(
          Case::noRequest, received == 0 ? "The input ended before a request."
                                         : "The input ended inside a request's length header (" +
                                               std::to_string(received) + " of 4 bytes).");
    }
    // From its first byte on, the rest of the frame has a time to come in.
    if (received == 0) deadline = startDeadline();
    received += n;
  }
  const std::uint32_t length = ProviderFrames::payloadLength(header);
  expected = headerLength + length;
  payload.resize(length);
  while (received < expected) {
    const bool ready = co_await readable();
    if (!ready) throw stoppedComing();
    const std::optional<std::size_t> got =
        readSome(payload.data() + (received - headerLength), expected - received);
    if (!got) continue;
    const std::size_t n = *got;
    if (n == 0) {
      throw ProviderProtocolError(
          Case::shortFrame, "The input ended after " + std::to_string(received - headerLength) +
                                " of the request's " + std::to_string(length) + " bytes.");
    }
    received += n;
  }
  co_return payload;
}

asio::awaitable<bool> ProviderInput::ended() {
  if (!watchable_) co_return false;
  char discard[4096];
  for (;;) {
    const bool ready = co_await readable();
    if (!ready) co_return false;
    try {
      const std::optional<std::size_t> got = readSome(discard, sizeof discard);
      if (got == std::size_t{0}) co_return true;
    } catch (const ProviderProtocolError&) {
      co_return true;
    }
  }
}

}  // namespace kavori
