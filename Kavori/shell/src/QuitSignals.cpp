#include "Kavori/QuitSignals.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <asio/posix/stream_descriptor.hpp>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <stdexcept>
#include <system_error>

namespace kavori {
namespace {

// The pipe's write end, for the handler: a plain integer, which is all a
// signal handler may touch.
std::atomic<int> pipeForSignals{-1};

constexpr int quitSignals[] = {SIGTERM, SIGINT};

extern "C" void writeSignal(int signal) {
  const int saved = errno;
  const int fd = pipeForSignals.load(std::memory_order_relaxed);
  if (fd >= 0) {
    const unsigned char number = static_cast<unsigned char>(signal);
    // A full pipe already holds a quit request: losing this one is fine.
    [[maybe_unused]] const ssize_t wrote = ::write(fd, &number, 1);
  }
  errno = saved;
}

}  // namespace

QuitSignals::QuitSignals() {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
    throw std::system_error(errno, std::generic_category(), "pipe2");
  }
  readEnd_ = FileDescriptor(ends[0]);
  writeEnd_ = FileDescriptor(ends[1]);
  int expected = -1;
  if (!pipeForSignals.compare_exchange_strong(expected, writeEnd_.get())) {
    throw std::logic_error("a second QuitSignals in one process");
  }
  struct sigaction action {};
  action.sa_handler = writeSignal;
  ::sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int signal : quitSignals) ::sigaction(signal, &action, nullptr);
}

QuitSignals::~QuitSignals() {
  for (const int signal : quitSignals) std::signal(signal, SIG_DFL);
  pipeForSignals.store(-1);
}

asio::awaitable<void> QuitSignals::watch(Executor core, std::function<void(int signal)> received) {
  // The stream takes a descriptor of its own, closed with it.
  asio::posix::stream_descriptor pipe(core, ::fcntl(readEnd_.get(), F_DUPFD_CLOEXEC, 0));
  unsigned char numbers[16];
  for (;;) {
    std::size_t got = 0;
    try {
      got = co_await pipe.async_read_some(asio::buffer(numbers), asio::use_awaitable);
    } catch (const std::system_error&) {
      // Cancelled, or the pipe is gone: no more signals come.
      co_return;
    }
    for (std::size_t i = 0; i < got; ++i) received(numbers[i]);
  }
}

}  // namespace kavori
