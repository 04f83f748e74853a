// Standard input as the caller writes it, read as the program reads it: a
// length-prefixed frame and its request, or a ProviderProtocolError; the
// frame read is never longer than the input or the largest frame.
//
// asio first, as in the libraries (whose precompiled asio comes before
// anything): asio picks its allocation functions by what the standard
// library has told it so far, and a program whose parts picked differently
// frees with one what it got from the other.
#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <string>

#include "KavoriCredentialProvider/ProviderFrames.hpp"
#include "KavoriCredentialProvider/ProviderInput.hpp"
#include "KavoriCredentialProvider/ProviderMessage.hpp"
#include "KavoriCredentialProvider/ProviderProtocolError.hpp"
#include "fuzz/Check.hpp"
#include "platform/Clock.hpp"

namespace {

using namespace kavori;
using Case = ProviderProtocolErrorCase;

using kavori::fuzz::check;

// The input as a file the reader reads from its start.
class InputFile {
 public:
  InputFile(const std::uint8_t* data, std::size_t size) : fd_(::memfd_create("input", 0)) {
    check(fd_ >= 0);
    std::size_t done = 0;
    while (done < size) {
      const ssize_t wrote = ::write(fd_, data + done, size - done);
      check(wrote > 0);
      done += static_cast<std::size_t>(wrote);
    }
    check(::lseek(fd_, 0, SEEK_SET) == 0);
  }
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile() { ::close(fd_); }
  int fd() const { return fd_; }

 private:
  int fd_;
};

// The request as the program reads it, from a file: nothing there waits,
// so the time a frame has never runs out.
std::string readRequest(int fd) {
  static asio::io_context io;
  ProviderInput input(io.get_executor(), fd, std::make_shared<SystemClock>());
  std::string payload;
  std::exception_ptr failure;
  ProviderInput* const reader = &input;
  auto read = [reader, &payload]() -> asio::awaitable<void> {
    payload = co_await reader->readRequest();
  };
  asio::co_spawn(io, std::move(read), [&failure](std::exception_ptr e) { failure = e; });
  io.restart();
  io.run();
  if (failure) std::rethrow_exception(failure);
  return payload;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const InputFile input(data, size);
  std::string payload;
  try {
    payload = readRequest(input.fd());
  } catch (const ProviderProtocolError& error) {
    check(error.kind() != Case::notJSON && error.kind() != Case::badRequest);
    check(!error.description().empty());
    return 0;
  }
  check(size >= 4 && payload.size() <= size - 4 && payload.size() <= ProviderFrames::maximumLength);
  check(std::memcmp(payload.data(), data + 4, payload.size()) == 0);
  check(ProviderFrames::encode(payload).substr(4) == payload);
  try {
    (void)ProviderMessage::decode(payload);
  } catch (const ProviderProtocolError& error) {
    check(error.kind() == Case::notJSON || error.kind() == Case::badRequest);
  }
  return 0;
}
