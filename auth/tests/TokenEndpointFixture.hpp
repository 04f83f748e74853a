#pragma once

#include <gtest/gtest.h>

#include <asio/io_context.hpp>

#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <string_view>

#include "AppFoundation/Base64URL.hpp"
#include "auth/SessionKey.hpp"
#include "platform/CurlHTTPClient.hpp"
#include "testing/Async.hpp"
#include "testing/FixedRandom.hpp"
#include "testing/JWT.hpp"
#include "testing/ManualClock.hpp"
#include "testing/RecordingHTTPClient.hpp"
#include "testing/TestHTTPServer.hpp"

namespace kavori {

using testing::jwtPart;

// The token endpoint's callers against the loopback server (the real URL
// session) or against a recording double, with virtual time for proofs and
// a fixed receipt time.
class TokenEndpointTest : public ::testing::Test {
 protected:
  static constexpr Date receipt{800000000.5};

  template <class T>
  T run(asio::awaitable<T> call) {
    return testing::runAsync(io, std::move(call));
  }

  asio::io_context io;
  std::shared_ptr<testing::ManualClock> clock = std::make_shared<testing::ManualClock>(io);
  std::shared_ptr<testing::FixedRandom> random = std::make_shared<testing::FixedRandom>();
  std::function<Date()> now = [] { return receipt; };
  WorkerPool pool{2};
  std::shared_ptr<CurlHTTPClient> urlSession = std::make_shared<CurlHTTPClient>(pool);
  std::shared_ptr<testing::RecordingHTTPClient> recorder =
      std::make_shared<testing::RecordingHTTPClient>();
  testing::TestHTTPServer server;
  SessionKey key = SessionKey::mint(false);
};

}  // namespace kavori
