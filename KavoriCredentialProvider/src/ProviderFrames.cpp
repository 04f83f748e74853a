#include "KavoriCredentialProvider/ProviderFrames.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "KavoriCredentialProvider/ProviderProtocolError.hpp"

namespace kavori {
namespace {

using Case = ProviderProtocolErrorCase;

}  // namespace

std::uint32_t ProviderFrames::payloadLength(const char (&header)[headerLength]) {
  std::uint32_t length = 0;
  std::memcpy(&length, header, sizeof length);
  if (length > maximumLength) {
    throw ProviderProtocolError(
        Case::frameTooLong, "The request announces " + std::to_string(length) + " bytes; at most " +
                                std::to_string(maximumLength) + " are read.");
  }
  return length;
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
