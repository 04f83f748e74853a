// The token endpoint's answers to a grant and to a refresh, whatever their
// status and body: tokens, or the documented failure, and nothing else.
//
// Input: one byte choosing the call and the status, then the body.
#include <asio/io_context.hpp>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "auth/AuthError.hpp"
#include "auth/RefreshGrant.hpp"
#include "auth/TokenGrant.hpp"
#include "auth/TokenGrantRefusal.hpp"
#include "fuzz/Check.hpp"
#include "fuzz/TokenEndpointAnswer.hpp"
#include "platform/DecodingError.hpp"
#include "testing/Async.hpp"

namespace {

using namespace kavori;

constexpr Date receipt = fuzz::tokenAnswerReceipt;

using kavori::fuzz::check;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Without the first byte there is neither a call nor a status to choose.
  if (size == 0) return 0;
  static fuzz::TokenEndpointRig rig;
  const fuzz::TokenEndpointAnswer answer(data, size);
  const bool refresh = answer.second;
  const std::int64_t status = answer.status;
  const auto& transport = answer.transport;
  const URL base = *URL::parse("https://auth.example/auth");
  // A fixed time makes the receipt checks below exact comparisons.
  const auto now = [] { return receipt; };

  if (!refresh) {
    const TokenGrant grant(base, transport, now, rig.clock, rig.random);
    try {
      const GrantedTokens tokens =
          testing::runAsync(rig.io, grant.send({{"grant_type", "authorization_code"}}, rig.key));
      check(status == 200);
      check(tokens.receivedAt == receipt);
      const double lifetime = tokens.expiresAt.timeIntervalSince(tokens.receivedAt);
      // A body may state an absurd lifetime. The comparison alone would reject NaN and negative
      // values but let infinity through, hence the separate isfinite test.
      check(std::isfinite(lifetime) && lifetime >= 0);
    } catch (const DecodingError&) {
      // Only a 200 body may fail to decode. With another status, an unreadable body must still
      // come out as a refusal.
      check(status == 200);
    } catch (const TokenGrantRefusal& refusal) {
      // The refusal must carry the status that was answered. Its description is built too, so that
      // text made from arbitrary input is exercised.
      check(status != 200 && refusal.status() == status);
      (void)refusal.description();
    }
    return 0;
  }

  const RefreshGrant grant(base, "kavori-macos", transport, now, rig.clock, rig.random);
  // The key and the subject must survive the renewal, since the check below compares them with
  // these values.
  const Session session("access", "refresh", Date{1000}, "subject", rig.key, Date{10});
  try {
    const Session renewed = testing::runAsync(rig.io, grant.renewed(session));
    check(status == 200);
    check(renewed.sessionKey() == session.sessionKey() && renewed.subject() == "subject");
    check(renewed.refreshToken().has_value() && renewed.renewedAt() == receipt);
  } catch (const DecodingError&) {
    check(status == 200);
  } catch (const AuthError& error) {
    check(status != 200);
    // Two outcomes are allowed: the rejection, or a failed exchange carrying the status in
    // decimal, such as "503" for 503. An AuthError of another kind fails the check, and an
    // exception of another type escapes and ends the run.
    check(error.kind() == AuthErrorCase::refreshRejected ||
          (error.kind() == AuthErrorCase::tokenExchangeFailed &&
           error.status() == std::to_string(status)));
  }
  return 0;
}
