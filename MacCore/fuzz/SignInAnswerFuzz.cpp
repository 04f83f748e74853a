// The token endpoint's answers to a sign-in: the challenge, then the grant,
// whatever their status and body. Each call gives its value or one of the
// failures it names, and nothing else.
//
// Input: one byte choosing the call and the status, then the body.
#include <asio/io_context.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "MacCore/AuthOverHTTP.hpp"
#include "MacCore/SignInRefusal.hpp"
#include "auth/AuthError.hpp"
#include "fuzz/Check.hpp"
#include "fuzz/DroppingLogSink.hpp"
#include "platform/DecodingError.hpp"
#include "platform/Log.hpp"
#include "testing/Async.hpp"
#include "testing/FixedRandom.hpp"
#include "testing/ManualClock.hpp"
#include "testing/RecordingHTTPClient.hpp"

namespace {

using namespace kavori;

constexpr std::array<std::int64_t, 8> statuses{200, 200, 200, 400, 401, 403, 500, 0};
constexpr Date receipt{800000000.5};

struct Rig {
  Rig() { UnifiedLog::install(std::make_shared<fuzz::DroppingLogSink>()); }
  asio::io_context io;
  std::shared_ptr<testing::ManualClock> clock = std::make_shared<testing::ManualClock>(io);
  std::shared_ptr<testing::FixedRandom> random = std::make_shared<testing::FixedRandom>();
  SessionKey key = SessionKey::mint(false);
};

using kavori::fuzz::check;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static Rig rig;
  const bool grant = (data[0] & 0x80) != 0;
  const std::int64_t status = statuses[data[0] % statuses.size()];
  auto transport = std::make_shared<testing::RecordingHTTPClient>();
  transport->enqueue(HTTPResponse{status, {}, Bytes(data + 1, data + size)});
  AuthOverHTTP auth(
      *URL::parse("https://auth.example/auth"), transport, [] { return receipt; }, rig.clock,
      rig.random);

  if (!grant) {
    try {
      const Bytes challenge = testing::runAsync(rig.io, auth.signInChallenge(rig.key));
      check(status == 200);
      (void)challenge;
    } catch (const AuthError& error) {
      check(error.kind() == AuthErrorCase::invalidResponse);
    } catch (const DecodingError&) {
      check(status == 200);
    }
    return 0;
  }

  const SignInAssertion assertion{Bytes{1}, Bytes{2}, Bytes{3}, Bytes{4}};
  try {
    const Session session = testing::runAsync(rig.io, auth.signIn(assertion, rig.key));
    check(status == 200 && session.refreshToken().has_value());
    check(session.sessionKey() == rig.key && session.renewedAt() == receipt);
  } catch (const SignInRefusal&) {
    check(status != 200);
  } catch (const AuthError& error) {
    check(error.kind() != AuthErrorCase::refreshRejected &&
          error.kind() != AuthErrorCase::networkTimeout);
  } catch (const DecodingError&) {
    check(status == 200);
  }
  return 0;
}
