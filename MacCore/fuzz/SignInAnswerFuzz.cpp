// The token endpoint's answers to a sign-in: the challenge, then the grant,
// whatever their status and body. Each call gives its value or one of the
// failures it names, and nothing else.
//
// Input: one byte choosing the call and the status, then the body.
#include <asio/io_context.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "MacCore/AuthOverHTTP.hpp"
#include "MacCore/SignInRefusal.hpp"
#include "auth/AuthError.hpp"
#include "fuzz/Check.hpp"
#include "fuzz/DroppingLogSink.hpp"
#include "fuzz/TokenEndpointAnswer.hpp"
#include "platform/DecodingError.hpp"
#include "platform/Log.hpp"
#include "testing/Async.hpp"

namespace {

using namespace kavori;

constexpr Date receipt = fuzz::tokenAnswerReceipt;

struct Rig : fuzz::TokenEndpointRig {
  Rig() { UnifiedLog::install(std::make_shared<fuzz::DroppingLogSink>()); }
};

using kavori::fuzz::check;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static Rig rig;
  const fuzz::TokenEndpointAnswer answer(data, size);
  const bool grant = answer.second;
  const std::int64_t status = answer.status;
  const auto& transport = answer.transport;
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
