/*
 * Checks the requests the sign-in adapter sends and what it makes of the replies: the challenge,
 * the grant, the refresh and the revocation. Most tests queue a reply on a loopback server and go
 * through the real HTTP client, then look at what the server received. Where the address, the
 * time-out or the absence of a request is what counts, a recording double takes the client's
 * place. The time and the randomness are fixed and the key is made for each test, so that whole
 * sessions can be compared by value.
 */
#include <gtest/gtest.h>

#include <asio/io_context.hpp>

#include <nlohmann/json.hpp>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "AppFoundation/Base64URL.hpp"
#include "MacCore/AuthOverHTTP.hpp"
#include "MacCore/SignInRefusal.hpp"
#include "auth/AuthError.hpp"
#include "auth/SessionKeyError.hpp"
#include "platform/CurlHTTPClient.hpp"
#include "platform/DecodingError.hpp"
#include "testing/Async.hpp"
#include "testing/FixedRandom.hpp"
#include "testing/ManualClock.hpp"
#include "testing/RecordingHTTPClient.hpp"
#include "testing/TestHTTPServer.hpp"

namespace kavori {
namespace {

using testing::TestReply;
using Json = nlohmann::json;

// An access token whose payload names `subject`; header and signature are
// never looked at.
std::string accessToken(const std::string& subject) {
  // The payload is the one segment that varies: the subject as JSON in base64url, set between two
  // fixed segments so that the token has the three parts of a compact JWS.
  return "eyJhbGciOiJFUzI1NiJ9." + base64URLEncode(bytesOf(Json{{"sub", subject}}.dump())) +
         ".c2ln";
}

// The JSON of one segment of a compact JWS.
Json jwtSegment(const std::string& jwt, std::size_t index) {
  std::size_t start = 0;
  // Moves the start past one dot for each segment skipped. For index 1 of "aa.bb.cc" it becomes 3,
  // and the segment runs to the dot at 5, which gives "bb".
  for (std::size_t i = 0; i < index; ++i) start = jwt.find('.', start) + 1;
  // For the last segment no further dot is found; the length is then far too large and substr cuts
  // it off at the end of the string.
  const std::optional<Bytes> bytes =
      base64URLDecode(std::string_view(jwt).substr(start, jwt.find('.', start) - start));
  // Text that does not decode gives a null value, and decoded bytes that are no JSON give a
  // discarded one; neither throws, so the test fails at its own comparison.
  return bytes ? Json::parse(bytes->begin(), bytes->end(), nullptr, false) : Json();
}

// The form's fields in the order they were sent, values as they stand.
std::vector<std::pair<std::string, std::string>> formFields(const std::string& body) {
  std::vector<std::pair<std::string, std::string>> fields;
  std::size_t start = 0;
  // For "a=1&b=2" the fields end at 3 and 7, and the next start of 8 is past the size of 7, which
  // ends the loop. The "<=" also keeps an empty field after a final "&".
  while (start <= body.size()) {
    // The last field has no "&" after it, and the minimum turns "not found" into the end of the
    // body.
    const std::size_t end = std::min(body.find('&', start), body.size());
    const std::string field = body.substr(start, end - start);
    const std::size_t equals = field.find('=');
    fields.emplace_back(field.substr(0, equals), field.substr(equals + 1));
    start = end + 1;
  }
  return fields;
}

// Compares the thrown value and not just its type, so that another case of the same error fails
// too. An exception of another type is reported by name instead of ending the test unexplained.
template <class Expected>
void expectThrown(const std::function<void()>& call, const Expected& expected) {
  try {
    call();
    ADD_FAILURE() << "nothing thrown";
  } catch (const Expected& error) {
    EXPECT_EQ(error, expected) << error.description();
  } catch (const std::exception& error) {
    ADD_FAILURE() << "thrown instead: " << errorTypeName(error) << " " << error.what();
  }
}

// The adapter against the loopback server through the real URL session, or
// against a recording double where the request itself is what counts.
class AuthOverHTTPTest : public ::testing::Test {
 protected:
  // The time at which every reply counts as received. Expiry dates follow from it exactly, and its
  // half second would show any rounding.
  static constexpr Date receipt{800000000.5};

  template <class T>
  T run(asio::awaitable<T> call) {
    // Drives the fixture's own io context until the call has finished, then gives its result or
    // throws its exception.
    return testing::runAsync(io, std::move(call));
  }
  AuthOverHTTP overServer() {
    // This base address has no slash at its end, while the recorder's has one. Both must lead to
    // the same paths, without a doubled slash.
    return AuthOverHTTP(server.url("/auth"), urlSession, now, clock, random);
  }
  AuthOverHTTP overRecorder() {
    return AuthOverHTTP(*URL::parse("https://auth.example/auth/"), recorder, now, clock, random);
  }

  Bytes challenge(TestReply reply) {
    // The reply is queued before the call, because the call runs to its end here and nothing could
    // be queued meanwhile.
    server.enqueue(std::move(reply));
    return run(overServer().signInChallenge(key));
  }
  Session signIn(TestReply reply) {
    server.enqueue(std::move(reply));
    return run(overServer().signIn(assertion, key));
  }
  static TestReply granted(const std::string& body) { return TestReply::json(200, body); }
  // Takes any status, also one that means success, so that the tests can show which statuses count
  // as a grant.
  static TestReply refused(int status, const std::string& body) {
    return TestReply::json(status, body);
  }

  // Declared first, because the clock is built on it and must go before it does.
  asio::io_context io;
  std::shared_ptr<testing::ManualClock> clock = std::make_shared<testing::ManualClock>(io);
  std::shared_ptr<testing::FixedRandom> random = std::make_shared<testing::FixedRandom>();
  std::function<Date()> now = [] { return receipt; };
  // The HTTP client is built on this pool, so the pool has to be declared ahead of it and outlive
  // it.
  WorkerPool pool{2};
  std::shared_ptr<CurlHTTPClient> urlSession = std::make_shared<CurlHTTPClient>(pool);
  std::shared_ptr<testing::RecordingHTTPClient> recorder =
      std::make_shared<testing::RecordingHTTPClient>();
  testing::TestHTTPServer server;
  SessionKey key = SessionKey::mint(false);
  // Bytes whose base64 needs "+", "/" and padding, so that only base64url
  // without padding passes.
  SignInAssertion assertion{Bytes{0xfb, 0xff}, bytesOf(R"({"type":"webauthn.get"})"),
                            Bytes{0xfa, 0xfe, 0xfd, 0x01}, Bytes{0x3e, 0x3f}};
};

TEST_F(AuthOverHTTPTest, TheChallengeIsAskedForTheKeysThumbprintWithoutAProof) {
  const Bytes bytes = challenge(TestReply::json(200, R"({"challenge":"-_8A","expires_in":60})"));
  // The characters "-_8A" stand for the values 62, 63, 60 and 0, and these 24 bits make the bytes
  // fb, ff and 00. The first two characters are the ones in which base64url differs from plain
  // base64.
  EXPECT_EQ(bytes, (Bytes{0xfb, 0xff, 0x00})) << "base64url, other members ignored";

  const auto received = server.received();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].method, "POST");
  EXPECT_EQ(received[0].target, "/auth/connect/webauthn/challenge");
  EXPECT_EQ(received[0].ownHeaders(), (HTTPHeaders{{"Content-Type", "application/json"}}))
      << "no DPoP, no authorization";
  // The body is compared as text, so it must hold the thumbprint and no other member.
  EXPECT_EQ(received[0].body, R"({"dpop_jkt":")" + key.thumbprint() + R"("})");

  // The recorder keeps the request itself, which shows the time-out and the full address; the
  // server sees neither of them.
  recorder->enqueue({200, {}, bytesOf(R"({"challenge":""})")});
  EXPECT_EQ(run(overRecorder().signInChallenge(key)), Bytes{});
  ASSERT_EQ(recorder->requests().size(), 1u);
  EXPECT_EQ(recorder->requests()[0].timeout, 60);
  EXPECT_EQ(recorder->requests()[0].url.absoluteString(),
            "https://auth.example/auth/connect/webauthn/challenge");
}

TEST_F(AuthOverHTTPTest, OnlyA200WithABase64URLChallengeCounts) {
  struct Case {
    // Each row brings its own check, because the failures are of two unrelated types: an AuthError
    // for a reply that does not count, a DecodingError for a body of the wrong shape.
    TestReply reply;
    std::function<void(const std::exception&)> check;
  };
  const auto invalidResponse = [](const std::exception& error) {
    const auto* auth = dynamic_cast<const AuthError*>(&error);
    ASSERT_NE(auth, nullptr) << errorTypeName(error);
    EXPECT_EQ(*auth, AuthError::invalidResponse());
  };
  // Makes a check for one kind of decoding error, so that a missing member, a null and a wrong
  // type are told apart.
  const auto decoding = [](DecodingErrorCase expected) {
    return [expected](const std::exception& error) {
      const auto* decoding = dynamic_cast<const DecodingError*>(&error);
      ASSERT_NE(decoding, nullptr) << errorTypeName(error);
      EXPECT_EQ(decoding->kind(), expected) << decoding->description();
    };
  };
  TestReply empty;
  empty.status = 204;
  // The status is judged before the body: a 201 with a good challenge and a 400 with no JSON fail
  // alike. In the last row, five characters are 30 bits; four of them make three bytes, and the
  // six bits left over cannot make another, so the text is no base64url.
  const Case cases[] = {
      // Statuses other than 200 are invalid, whatever their body says.
      {TestReply::json(201, R"({"challenge":"AAAA"})"), invalidResponse},
      {empty, invalidResponse},
      {TestReply::json(500, R"({"challenge":"AAAA"})"), invalidResponse},
      {TestReply::json(400, "not json"), invalidResponse},
      // A 200 whose body does not decode: the decoding error.
      {TestReply::json(200, "<html>ok</html>"), decoding(DecodingErrorCase::dataCorrupted)},
      {TestReply::json(200, R"(["challenge"])"), decoding(DecodingErrorCase::typeMismatch)},
      {TestReply::json(200, R"({"nonce":"AAAA"})"), decoding(DecodingErrorCase::keyNotFound)},
      {TestReply::json(200, R"({"challenge":null})"), decoding(DecodingErrorCase::valueNotFound)},
      {TestReply::json(200, R"({"challenge":42})"), decoding(DecodingErrorCase::typeMismatch)},
      // A challenge that is no base64url.
      {TestReply::json(200, R"({"challenge":"not base64url!"})"), invalidResponse},
      {TestReply::json(200, R"({"challenge":"AAAAA"})"), invalidResponse},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.reply.status) + " " + c.reply.body);
    server.enqueue(c.reply);
    try {
      // Nothing may come back here; a normal return is reported as a failure of the row.
      run(overServer().signInChallenge(key));
      ADD_FAILURE() << "a challenge came back";
    } catch (const std::exception& error) {
      c.check(error);
    }
  }
}

TEST_F(AuthOverHTTPTest, TheChallengesTransportFailuresPassUnchanged) {
  TestReply hangUp;
  // The connection is closed before there is any status, so the adapter has no reply to judge and
  // the client's own error has to reach the caller.
  hangUp.closeWithoutAnswer = true;
  server.enqueue(hangUp);
  EXPECT_THROW(run(overServer().signInChallenge(key)), URLError);

  // A time-out here stays the URL system's error.
  recorder->enqueueFailure(std::make_exception_ptr(URLError(URLError::timedOut)));
  try {
    run(overRecorder().signInChallenge(key));
    ADD_FAILURE() << "a challenge came back";
  } catch (const URLError& error) {
    EXPECT_EQ(error.code(), URLError::timedOut);
  }
}

TEST_F(AuthOverHTTPTest, AKeyWithoutAThumbprintAsksForNothing) {
  const SessionKey broken(SessionKey::Backing::software(Bytes(32, 0)));
  try {
    run(overRecorder().signInChallenge(broken));
    ADD_FAILURE() << "a challenge came back";
  } catch (const SessionKeyError& error) {
    EXPECT_EQ(error.kind(), SessionKeyErrorCase::keyUnusable);
  }
  // The thumbprint is part of the challenge request. A key that yields none therefore has to fail
  // before anything is sent.
  EXPECT_TRUE(recorder->requests().empty());
}

TEST_F(AuthOverHTTPTest, TheGrantSendsItsSevenFieldsInOrderProvedByTheSessionKey) {
  signIn(granted(R"({"access_token":")" + accessToken("person-1") +
                 R"(","refresh_token":"rt","expires_in":300})"));

  const auto received = server.received();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].method, "POST");
  EXPECT_EQ(received[0].target, "/auth/connect/token");
  // A vector of pairs, so the order is compared along with the names and values. The values stand
  // as sent: a colon is %3A and a space is %20, not a plus sign.
  const std::vector<std::pair<std::string, std::string>> expected{
      {"grant_type", "urn%3Akavori%3Aparams%3Aoauth%3Agrant-type%3Awebauthn"},
      {"client_id", "kavori-macos"},
      {"scope", "profile%20kavori.api%20offline_access"},
      {"credential_id", "-_8"},
      {"client_data_json", "eyJ0eXBlIjoid2ViYXV0aG4uZ2V0In0"},
      {"authenticator_data", "-v79AQ"},
      {"signature", "Pj8"},
  };
  // The four byte strings go out as base64url without padding: the credential's bytes fb and ff
  // become "-_8", where plain base64 would need "+", "/" and "=".
  EXPECT_EQ(formFields(received[0].body), expected);

  const HTTPHeaders own = received[0].ownHeaders();
  // Exactly two headers of the adapter's own: a further one, such as an authorization, would fail
  // here.
  ASSERT_EQ(own.size(), 2u);
  EXPECT_EQ(own[0], (std::pair<std::string, std::string>{"Content-Type",
                                                         "application/x-www-form-urlencoded"}));
  EXPECT_EQ(own[1].first, "DPoP");
  // Segment 1 of the proof is its payload. The method and the full address in it tie the proof to
  // this one request, so the address has to match the one that was called.
  const Json claims = jwtSegment(own[1].second, 1);
  EXPECT_EQ(claims["htm"], "POST");
  EXPECT_EQ(claims["htu"], server.url("/auth/connect/token").absoluteString());
  EXPECT_FALSE(claims.contains("ath")) << "no access token to bind yet";
}

TEST_F(AuthOverHTTPTest, TheChallengeIsBoundToTheKeyThatProvesTheGrant) {
  // The server hands out its replies in the order queued: the first is for the challenge, the
  // second for the grant.
  server.enqueue(TestReply::json(200, R"({"challenge":"AAAA"})"));
  server.enqueue(granted(R"({"access_token":")" + accessToken("person-1") +
                         R"(","refresh_token":"rt","expires_in":300})"));
  AuthOverHTTP auth = overServer();
  run(auth.signInChallenge(key));
  run(auth.signIn(assertion, key));

  const auto received = server.received();
  ASSERT_EQ(received.size(), 2u);
  const std::string jkt = Json::parse(received[0].body)["dpop_jkt"];
  // The header of the proof carries the public key. Its thumbprint, worked out anew from the two
  // coordinates, must be the one the challenge was asked for; with different keys the server could
  // not match the grant to its challenge.
  const Json jwk = jwtSegment(*received[1].header("DPoP"), 0)["jwk"];
  const std::optional<Bytes> x = base64URLDecode(jwk["x"].get<std::string>());
  const std::optional<Bytes> y = base64URLDecode(jwk["y"].get<std::string>());
  ASSERT_TRUE(x && y);
  EXPECT_EQ(SessionKey::thumbprint(*x, *y), jkt);
}

TEST_F(AuthOverHTTPTest, AGrantMakesTheSessionOfTheKeyAndTheAccessTokensSubject) {
  const std::string token = accessToken("person-1");
  const Session session =
      signIn(granted(R"({"access_token":")" + token +
                     R"(","refresh_token":"rt","expires_in":300,"token_type":"DPoP"})"));
  // The expiry is the time of receipt plus the 300 seconds granted, 800000300.5. The subject is
  // read from the access token, since the reply has no member for it, and the extra token_type
  // does no harm.
  EXPECT_EQ(session,
            Session(token, "rt", receipt.addingTimeInterval(300), "person-1", key, receipt));
}

TEST_F(AuthOverHTTPTest, TheEndpointsRefusalsBecomeTheSignInsErrors) {
  struct Case {
    int status;
    const char* body;
    std::function<void(const std::exception&)> check;
  };
  // Makes a check for one of the three reasons that the sign-in treats apart from other failures.
  const auto refusal = [](SignInRefusal expected) {
    return [expected](const std::exception& error) {
      const auto* refusal = dynamic_cast<const SignInRefusal*>(&error);
      ASSERT_NE(refusal, nullptr) << errorTypeName(error);
      EXPECT_EQ(*refusal, expected);
    };
  };
  // Makes a check for the general failure, which carries the HTTP status as text.
  const auto exchangeFailed = [](const char* status) {
    return [status](const std::exception& error) {
      const auto* auth = dynamic_cast<const AuthError*>(&error);
      ASSERT_NE(auth, nullptr) << errorTypeName(error);
      EXPECT_EQ(*auth, AuthError::tokenExchangeFailed(status));
    };
  };
  // A reason is recognised when the error is "invalid_grant" and the description matches to the
  // letter. Everything else falls back to the status, so a change of case, a trailing space or a
  // body that is no JSON gives "400" or "503" and not a guess.
  const Case cases[] = {
      {400, R"({"error":"invalid_grant","error_description":"challenge_expired"})",
       refusal(SignInRefusal::challengeExpired())},
      {400, R"({"error":"invalid_grant","error_description":"credential_not_accepted"})",
       refusal(SignInRefusal::credentialNotAccepted())},
      {400, R"({"error":"invalid_grant","error_description":"assertion_invalid"})",
       refusal(SignInRefusal::assertionInvalid())},
      // The texts are compared exactly.
      {400, R"({"error":"invalid_grant","error_description":"Challenge_Expired"})",
       exchangeFailed("400")},
      {400, R"({"error":"invalid_grant","error_description":"challenge_expired "})",
       exchangeFailed("400")},
      {400, R"({"error":"invalid_grant"})", exchangeFailed("400")},
      {400, R"({"error":"invalid_grant","error_description":"unknown_reason"})",
       exchangeFailed("400")},
      // Another error with a known description, or no error at all.
      {400, R"({"error":"invalid_request","error_description":"challenge_expired"})",
       exchangeFailed("400")},
      {401, R"({"error":"invalid_client","error_description":"credential_not_accepted"})",
       exchangeFailed("401")},
      {400, R"({"error_description":"challenge_expired"})", exchangeFailed("400")},
      {503, "<html>down</html>", exchangeFailed("503")},
      // Any status but 200 is a refusal, also a success of another kind.
      {201, R"({"access_token":"at","refresh_token":"rt","expires_in":60})", exchangeFailed("201")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.status) + " " + c.body);
    try {
      signIn(refused(c.status, c.body));
      ADD_FAILURE() << "signed in";
    } catch (const std::exception& error) {
      c.check(error);
    }
  }
}

TEST_F(AuthOverHTTPTest, AGrantWithoutARefreshTokenOrASubjectFails) {
  struct Case {
    std::string body;
    AuthError error;
  };
  // The last two rows have a refresh token but no subject: "opaque" has no payload segment to
  // read, and the payload of the other decodes but has no "sub" member.
  const Case cases[] = {
      // The access token is valid: the missing refresh token alone fails it.
      {R"({"access_token":")" + accessToken("person-1") + R"(","expires_in":300})",
       AuthError::refreshTokenMissing()},
      {R"({"access_token":")" + accessToken("person-1") +
           R"(","refresh_token":null,"expires_in":300})",
       AuthError::refreshTokenMissing()},
      // Checked before the subject.
      {R"({"access_token":"opaque","expires_in":300})", AuthError::refreshTokenMissing()},
      {R"({"access_token":"opaque","refresh_token":"rt","expires_in":300})",
       AuthError::invalidResponse()},
      {R"({"access_token":"a.)" + base64URLEncode(bytesOf(R"({"iss":"x"})")) +
           R"(.c","refresh_token":"rt","expires_in":300})",
       AuthError::invalidResponse()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    // The status is 200 throughout, so each failure comes from the contents of the grant.
    expectThrown<AuthError>([&] { signIn(granted(c.body)); }, c.error);
  }
}

TEST_F(AuthOverHTTPTest, AGrantThatTimesOutIsANetworkTimeout) {
  // The same transport error passes through a challenge unchanged; the grant turns it into an
  // error of its own, which callers have to expect.
  recorder->enqueueFailure(std::make_exception_ptr(URLError(URLError::timedOut)));
  expectThrown<AuthError>([&] { run(overRecorder().signIn(assertion, key)); },
                          AuthError::networkTimeout());
  ASSERT_EQ(recorder->requests().size(), 1u);
  EXPECT_EQ(recorder->requests()[0].timeout, 60) << "the token grant's own time-out";
}

TEST_F(AuthOverHTTPTest, RefreshGoesThroughTheRefreshGrant) {
  // The dates lie well before the time of receipt, so an expiry carried over from the old session
  // would be noticed.
  const Session session("old-access", "old-refresh", Date{700000000}, "person-1", key,
                        Date{690000000});
  recorder->enqueue(
      {200, {}, bytesOf(R"({"access_token":"new-access","refresh_token":"new","expires_in":60})")});
  // Answers the second refresh. This refusal means that the refresh token is no longer accepted,
  // which has its own error.
  recorder->enqueue({400, {}, bytesOf(R"({"error":"invalid_grant"})")});
  AuthOverHTTP auth = overRecorder();

  // The new access token has no payload to read, so the subject has to come from the old session,
  // and the key stays the same as well. The expiry is the receipt plus 60 seconds.
  EXPECT_EQ(run(auth.refresh(session)),
            Session("new-access", "new", receipt.addingTimeInterval(60), "person-1", key, receipt));
  expectThrown<AuthError>([&] { run(auth.refresh(session)); }, AuthError::refreshRejected());

  const auto requests = recorder->requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].url.absoluteString(), "https://auth.example/auth/connect/token");
  // The body is compared as text, which fixes the order of the three fields.
  EXPECT_EQ(std::string(requests[0].body.begin(), requests[0].body.end()),
            "grant_type=refresh_token&client_id=kavori-macos&refresh_token=old-refresh");
  EXPECT_TRUE(requests[0].header("DPoP"));
  EXPECT_EQ(requests[0].timeout, 60);

  const Session withoutRefresh("a", std::nullopt, Date{0}, "s", key, Date{0});
  expectThrown<AuthError>([&] { run(auth.refresh(withoutRefresh)); },
                          AuthError::refreshTokenMissing());
  // The count still stands at the two refreshes before, so the missing token was noticed ahead of
  // the request.
  EXPECT_EQ(recorder->requests().size(), 2u) << "nothing sent without a refresh token";
}

TEST_F(AuthOverHTTPTest, RevocationPostsTheTokenAndNeverFails) {
  server.enqueue(TestReply{});
  // The second revocation is answered with a server error. An exception from it would fail the
  // test at the call, so returning at all is what is checked.
  server.enqueue(TestReply::json(500, "{}"));
  AuthOverHTTP auth = overServer();
  run(auth.revoke("r/t"));
  run(auth.revoke("second"));

  const auto received = server.received();
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[0].target, "/auth/connect/revocation");
  // The slash in the token has to be encoded as %2F, as for any form value.
  EXPECT_EQ(received[0].body, "token=r%2Ft&token_type_hint=refresh_token&client_id=kavori-macos");
  // The form's content type is the adapter's one header here: a revocation carries no DPoP proof.
  EXPECT_EQ(received[0].ownHeaders(),
            (HTTPHeaders{{"Content-Type", "application/x-www-form-urlencoded"}}));

  AuthOverHTTP unreachable = overRecorder();
  run(unreachable.revoke("t"));  // nothing queued: the transport fails, silently
  // The request was tried, so the silence above is a failure kept quiet and not a call left out.
  EXPECT_EQ(recorder->requests().size(), 1u);
}

TEST(SignInRefusalTest, OnlyAnInvalidAssertionIsNoRefusal) {
  struct Case {
    // Refusals need not all count as such: two of these do, while an invalid assertion has the
    // same type but answers false.
    SignInRefusal refusal;
    bool isRefusal;
    const char* name;
  };
  const Case cases[] = {
      {SignInRefusal::challengeExpired(), true, "challengeExpired"},
      {SignInRefusal::credentialNotAccepted(), true, "credentialNotAccepted"},
      {SignInRefusal::assertionInvalid(), false, "assertionInvalid"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.refusal.isRefusal(), c.isRefusal) << c.name;
    EXPECT_EQ(c.refusal.errorCase()->name, c.name);
    // A refusal built again from its kind must hash alike, as a hashed container requires of equal
    // values.
    EXPECT_EQ(std::hash<SignInRefusal>{}(c.refusal),
              std::hash<SignInRefusal>{}(SignInRefusal(c.refusal.kind())));
  }
  EXPECT_NE(SignInRefusal::challengeExpired(), SignInRefusal::assertionInvalid());
}

TEST(SignInAssertionTest, EqualOnlyWhenAllFourByteStringsAre) {
  // Each comparison below changes one of the four fields, so a field left out of the equality
  // would show.
  const SignInAssertion base{Bytes{1}, Bytes{2}, Bytes{3}, Bytes{4}};
  EXPECT_EQ(base, (SignInAssertion{Bytes{1}, Bytes{2}, Bytes{3}, Bytes{4}}));
  EXPECT_NE(base, (SignInAssertion{Bytes{9}, Bytes{2}, Bytes{3}, Bytes{4}}));
  EXPECT_NE(base, (SignInAssertion{Bytes{1}, Bytes{9}, Bytes{3}, Bytes{4}}));
  EXPECT_NE(base, (SignInAssertion{Bytes{1}, Bytes{2}, Bytes{9}, Bytes{4}}));
  // The signature is made longer by a zero byte and not altered, so the lengths must be compared
  // as well.
  EXPECT_NE(base, (SignInAssertion{Bytes{1}, Bytes{2}, Bytes{3}, Bytes{4, 0}}));
}

}  // namespace
}  // namespace kavori
