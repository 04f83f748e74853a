#pragma once

#include <asio/io_context.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "auth/SessionKey.hpp"
#include "platform/Bytes.hpp"
#include "platform/Date.hpp"
#include "platform/HTTPClient.hpp"
#include "testing/FixedRandom.hpp"
#include "testing/ManualClock.hpp"
#include "testing/RecordingHTTPClient.hpp"

namespace kavori::fuzz {

// What the programs that feed the token endpoint's answers share. An input is
// one byte choosing the call (its high bit) and the status, then the body.

// The statuses the first byte chooses among: success weighted up, each
// refusal the endpoint gives, and a transport that answered nothing.
inline constexpr std::array<std::int64_t, 8> tokenEndpointStatuses{200, 200, 200, 400,
                                                                   401, 403, 500, 0};
// When every answer is received.
inline constexpr Date tokenAnswerReceipt{800000000.5};

// Kept for the whole run: making a session key costs more than one input.
struct TokenEndpointRig {
  asio::io_context io;
  std::shared_ptr<testing::ManualClock> clock = std::make_shared<testing::ManualClock>(io);
  std::shared_ptr<testing::FixedRandom> random = std::make_shared<testing::FixedRandom>();
  SessionKey key = SessionKey::mint(false);
};

// One input as the endpoint's single answer. `size` must not be 0.
struct TokenEndpointAnswer {
  TokenEndpointAnswer(const std::uint8_t* data, std::size_t size)
      : second((data[0] & 0x80) != 0),
        status(tokenEndpointStatuses[data[0] % tokenEndpointStatuses.size()]),
        transport(std::make_shared<testing::RecordingHTTPClient>()) {
    transport->enqueue(HTTPResponse{status, {}, Bytes(data + 1, data + size)});
  }

  bool second;  // the second of the program's two calls
  std::int64_t status;
  std::shared_ptr<testing::RecordingHTTPClient> transport;
};

}  // namespace kavori::fuzz
