#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kavori {

// The framing the caller speaks on our standard input and output, as a
// browser speaks to a native-messaging host: each message is a 32-bit length
// in native byte order followed by that many bytes of UTF-8 JSON.
// ProviderInput reads the request's frame; this writes the answer's.
struct ProviderFrames {
  ProviderFrames() = delete;

  // The largest message read or written: a request is a few hundred bytes,
  // so anything near this is no request of ours.
  static constexpr std::uint32_t maximumLength = 1024 * 1024;
  static constexpr std::size_t headerLength = sizeof(std::uint32_t);

  // The payload length a frame's header announces. Throws
  // ProviderProtocolError (frameTooLong) above the maximum.
  static std::uint32_t payloadLength(const char (&header)[headerLength]);

  // The frame of `payload`: its header followed by its bytes. Throws
  // ProviderProtocolError (frameTooLong) above the maximum.
  static std::string encode(std::string_view payload);

  // Writes the frame of `payload` whole. Throws ProviderProtocolError
  // (ioFailed) when the output is gone.
  static void write(int descriptor, std::string_view payload);
};

}  // namespace kavori
