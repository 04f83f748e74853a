#include "KavoriCredentialProvider/ProviderFrames.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "KavoriCredentialProvider/ProviderProtocolError.hpp"

namespace kavori {
namespace {

using Case = ProviderProtocolErrorCase;

// Reads until `size` bytes are in or the input ends; gives how many came.
std::size_t readFully(int descriptor, char* into, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t got = ::read(descriptor, into + done, size - done);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      throw ProviderProtocolError(
          Case::ioFailed, std::string("Reading the request failed: ") + std::strerror(errno));
    }
    done += static_cast<std::size_t>(got);
  }
  return done;
}

}  // namespace

std::string ProviderFrames::read(int descriptor) {
  char header[sizeof(std::uint32_t)];
  const std::size_t got = readFully(descriptor, header, sizeof header);
  if (got < sizeof header) {
    throw ProviderProtocolError(Case::noRequest,
                                got == 0 ? "The input ended before a request."
                                         : "The input ended inside a request's length header (" +
                                               std::to_string(got) + " of 4 bytes).");
  }
  std::uint32_t length = 0;
  std::memcpy(&length, header, sizeof length);
  if (length > maximumLength) {
    throw ProviderProtocolError(
        Case::frameTooLong, "The request announces " + std::to_string(length) + " bytes; at most " +
                                std::to_string(maximumLength) + " are read.");
  }
  std::string payload(length, '\0');
  const std::size_t read = readFully(descriptor, payload.data(), length);
  if (read < length) {
    throw ProviderProtocolError(Case::shortFrame, "The input ended after " + std::to_string(read) +
                                                      " of the request's " +
                                                      std::to_string(length) + " bytes.");
  }
  return payload;
}

std::string ProviderFrames::encode(std::string_view payload) {
  if (payload.size() > maximumLength) {
    throw ProviderProtocolError(Case::frameTooLong, "The answer is longer than " +
                                                        std::to_string(maximumLength) + " bytes.");
  }
  const auto length = static_cast<std::uint32_t>(payload.size());
  std::string frame(sizeof length, '\0');
  std::memcpy(frame.data(), &length, sizeof length);
  frame.append(payload);
  return frame;
}

void ProviderFrames::write(int descriptor, std::string_view payload) {
  const std::string frame = encode(payload);
  std::size_t done = 0;
  while (done < frame.size()) {
    const ssize_t wrote = ::write(descriptor, frame.data() + done, frame.size() - done);
    if (wrote < 0) {
      if (errno == EINTR) continue;
      throw ProviderProtocolError(
          Case::ioFailed, std::string("Writing the answer failed: ") + std::strerror(errno));
    }
    done += static_cast<std::size_t>(wrote);
  }
}

}  // namespace kavori
