/*
 * Runs PasskeyRegistration against a rig of scripted servers, key store and App Attest, and pins
 * down what becomes of the key made for each attempt. A registration asks for a challenge, makes a
 * key, attests it and submits the result; the tests script an answer or a failure for one of these
 * steps and then read the requests, the journal and the keys left over. The professional and
 * personal kinds use separate scripted servers and result types, and their keys fare differently
 * only after a transport failure. The fixture's io_context drives the calls, so a spawned
 * registration advances only while a test runs or drains it.
 */
#include <gtest/gtest.h>

#include <asio/io_context.hpp>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AppFoundation/Base64URL.hpp"
#include "AppFoundation/FailureCase.hpp"
#include "FailureOf.hpp"
#include "Passkeys/PasskeyRegistration.hpp"
#include "Passkeys/PasskeyRegistrationError.hpp"
#include "RegistrationRig.hpp"
#include "keychain/SecureStoreError.hpp"
#include "passkey-crypto/DeviceAttestationBinding.hpp"
#include "platform/DCError.hpp"
#include "testing/Async.hpp"
#include "testing/CaptureLogSink.hpp"

namespace kavori {
namespace {

using testing::failureOf;
using testing::RegistrationRig;

constexpr const char* deviceId = "device-1";

// The kind fixes the result type: a professional registration yields a Passkey, a personal one a
// RegisteredPersonalPasskey. Only the professional kind is given an orbadge id and a relying
// party.
PasskeyKind<Passkey> professional(std::string orbadgeId = "orbadge-1",
                                  std::string rpId = "example.com") {
  return PasskeyKind<Passkey>::professional(std::move(orbadgeId), std::move(rpId));
}
PasskeyKind<RegisteredPersonalPasskey> personal() {
  return PasskeyKind<RegisteredPersonalPasskey>::personal();
}

class PasskeyRegistrationTest : public ::testing::Test {
 protected:
  // Drives io until the awaitable is done and lets its exception out, which is what failureOf
  // relies on to name a failure.
  template <class T>
  T run(asio::awaitable<T> awaitable) {
    return testing::runAsync(io, std::move(awaitable));
  }
  // Spawns without running io, so two registrations can be started before either moves. The
  // registration is captured by reference and has to outlive the task; the kind is copied.
  template <class Result>
  Task<Result> start(const PasskeyRegistration& registration, PasskeyKind<Result> kind) {
    return Task<Result>::spawn(io.get_executor(),
                               [&registration, kind]() -> asio::awaitable<Result> {
                                 co_return co_await registration.registerPasskey(kind, deviceId);
                               });
  }

  asio::io_context io;
};

// Six outcomes for two kinds make 12 rows, and each row runs with and without a failing deletion:
// 24 rounds, each with a rig of its own.
TEST_F(PasskeyRegistrationTest, TheFateOfTheNewKeyByOutcomeAndKind) {
  enum class Kind { professional, personal };
  enum class Outcome {
    answersTheNewId,
    answersAnotherId,
    refused,
    expiredTwice,
    malformed,
    transportFails
  };
  struct Row {
    Outcome outcome;
    Kind kind;
    // When false, each key made during the call has to be deleted, not just the last one.
    bool keyKept;
    // "" when the server's answer is returned.
    std::string thrown;
  };
  // An answer that names another credential is returned without an error, yet the new key goes,
  // because the answer does not refer to it.
  const std::vector<Row> rows = {
      {Outcome::answersTheNewId, Kind::professional, true, ""},
      {Outcome::answersTheNewId, Kind::personal, true, ""},
      {Outcome::answersAnotherId, Kind::professional, false, ""},
      {Outcome::answersAnotherId, Kind::personal, false, ""},
      {Outcome::refused, Kind::professional, false,
       "PasskeyRegistrationError.MalformedInputError.rpId"},
      {Outcome::refused, Kind::personal, false,
       "PasskeyRegistrationError.MalformedInputError.rpId"},
      {Outcome::expiredTwice, Kind::professional, false,
       "PasskeyRegistrationAPIError.challengeExpired"},
      {Outcome::expiredTwice, Kind::personal, false,
       "PasskeyRegistrationAPIError.challengeExpired"},
      {Outcome::malformed, Kind::professional, false,
       "DevicePasskeyRegistrationError.malformedChallenge"},
      {Outcome::malformed, Kind::personal, false,
       "DevicePasskeyRegistrationError.malformedChallenge"},
      // The server may have recorded an Orbadge passkey all the same: the
      // next listing tells. A personal passkey is only ever registered here.
      {Outcome::transportFails, Kind::professional, true, "NSURLErrorDomain.-1009"},
      {Outcome::transportFails, Kind::personal, false, "NSURLErrorDomain.-1009"},
  };
  for (const auto& row : rows) {
    for (const bool deletionFails : {false, true}) {
      SCOPED_TRACE(::testing::Message()
                   << "outcome " << static_cast<int>(row.outcome)
                   << (row.kind == Kind::professional ? ", professional" : ", personal")
                   << (deletionFails ? ", the deletion fails too" : ""));
      RegistrationRig rig;
      testing::ScopedLogCapture capture;
      if (deletionFails)
        rig.keys->deleteFailure = std::make_exception_ptr(SecureStoreError::underlying(-25291));

      std::vector<std::exception_ptr> sendFailures;
      switch (row.outcome) {
        case Outcome::answersTheNewId:
          break;
        case Outcome::answersAnotherId:
          // This answer is a function because it repeats the relying party of the request; the
          // personal answer has nothing to repeat and is a fixed value.
          rig.server->credentials.queue([](const CreatePasskeyCredentialRequest& request) {
            return Passkey("passkey-9", "another-credential", request.rpId, "user");
          });
          rig.personalServer->passkeys.queueValue(
              RegisteredPersonalPasskey{"another-credential", "person"});
          break;
        case Outcome::refused:
          sendFailures = {std::make_exception_ptr(
              PasskeyRegistrationError::refused("MalformedInputError", std::nullopt, "rpId"))};
          break;
        case Outcome::expiredTwice:
          // Two failures are needed: the first is used up by the attempt that gets repeated, the
          // second by the repetition.
          sendFailures = {std::make_exception_ptr(PasskeyRegistrationError::challengeExpired()),
                          std::make_exception_ptr(PasskeyRegistrationError::challengeExpired())};
          break;
        case Outcome::malformed:
          sendFailures = {std::make_exception_ptr(PasskeyRegistrationError::malformedChallenge())};
          break;
        case Outcome::transportFails:
          sendFailures = {std::make_exception_ptr(URLError(URLError::notConnectedToInternet))};
          break;
      }
      // Queued on both servers although a round asks only one of them; the unused entry goes away
      // with the rig.
      for (const auto& failure : sendFailures) {
        rig.server->credentials.queueFailure(failure);
        rig.personalServer->passkeys.queueFailure(failure);
      }

      // Stays empty when the call throws, so the id is checked below only where no error is
      // expected.
      std::optional<std::string> answeredId;
      const std::string thrown = failureOf([&] {
        if (row.kind == Kind::professional) {
          answeredId =
              run(rig.registration.registerPasskey(professional(), deviceId)).credentialId();
        } else {
          answeredId = run(rig.registration.registerPasskey(personal(), deviceId)).credentialId;
        }
      });
      EXPECT_EQ(thrown, row.thrown);
      // With a failed deletion too, the registration's own outcome stands.
      if (row.thrown.empty()) {
        ASSERT_TRUE(answeredId.has_value());
        // The scripted default answer carries the credential id it was sent, which is the id of
        // the key made last.
        EXPECT_EQ(*answeredId, row.outcome == Outcome::answersAnotherId ? "another-credential"
                                                                        : rig.keys->created.back());
      }

      // Each challenge gets its own key, so the repeated attempt makes a second one; the other
      // outcomes end after the first.
      const std::size_t minted = row.outcome == Outcome::expiredTwice ? 2 : 1;
      ASSERT_EQ(rig.keys->created.size(), minted);
      if (row.keyKept) {
        EXPECT_TRUE(rig.keys->deleted.empty());
        EXPECT_TRUE(rig.keys->holds(rig.keys->created.back()));
      } else {
        // The deletions are asked for in the order the keys were made, also when they fail.
        // Whether the store ends up empty is checked only when deletion works.
        EXPECT_EQ(rig.keys->deleted, rig.keys->created);
        if (!deletionFails) {
          EXPECT_TRUE(rig.keys->keys.empty());
        }
      }

      // One error line per failed deletion, naming only the error's type.
      const auto lines = capture.sink().records("device-key-store");
      // Two lines when expiredTwice meets a failing deletion, one per key; none when the key is
      // kept, since no deletion is tried.
      EXPECT_EQ(lines.size(), deletionFails && !row.keyKept ? minted : 0u);
      for (const auto& line : lines) {
        EXPECT_EQ(line.level, LogLevel::error);
        EXPECT_EQ(line.redacted(), "discarding a key failed: SecureStoreError");
      }
    }
  }
}

TEST_F(PasskeyRegistrationTest, AnExpiredChallengeIsFetchedOnceMoreWithAFreshKey) {
  RegistrationRig rig;
  // Only one failure is queued, so the second sending gets the server's default answer.
  rig.server->credentials.queueFailure(PasskeyRegistrationError::challengeExpired());

  const Passkey passkey = run(rig.registration.registerPasskey(professional(), deviceId));

  ASSERT_EQ(rig.server->challengeRequests.size(), 2u);
  ASSERT_EQ(rig.keys->created.size(), 2u);
  // The pair is a temporary holding copies of both ids; binding it to a const reference extends
  // its life to the end of the test.
  const auto& [firstKey, secondKey] = std::pair(rig.keys->created[0], rig.keys->created[1]);
  EXPECT_NE(firstKey, secondKey);
  EXPECT_EQ(passkey.credentialId(), secondKey);
  EXPECT_FALSE(rig.keys->holds(firstKey));
  EXPECT_TRUE(rig.keys->holds(secondKey));
  // The first key was gone before the second challenge was asked for, and
  // each sending carried its own challenge.
  EXPECT_EQ(rig.journal,
            (std::vector<std::string>{"challenge orbadge-1 example.com", "createKey " + firstKey,
                                      "create orbadge-1 example.com", "deleteKey " + firstKey,
                                      "challenge orbadge-1 example.com", "createKey " + secondKey,
                                      "create orbadge-1 example.com"}));
  ASSERT_EQ(rig.server->createRequests.size(), 2u);
  EXPECT_EQ(rig.server->createRequests[0].challenge,
            testing::ScriptedPasskeyRegistrationAPI::defaultChallenge(1));
  EXPECT_EQ(rig.server->createRequests[1].challenge,
            testing::ScriptedPasskeyRegistrationAPI::defaultChallenge(2));
}

TEST_F(PasskeyRegistrationTest, AnExpiredChallengeAfterTheRetryIsFinal) {
  RegistrationRig rig;
  // Three failures are queued but only two sendings are expected. Were there a further retry, it
  // would meet the third failure and show up in the counts below.
  for (int i = 0; i < 3; ++i)
    rig.server->credentials.queueFailure(PasskeyRegistrationError::challengeExpired());

  EXPECT_EQ(failureOf([&] { run(rig.registration.registerPasskey(professional(), deviceId)); }),
            "PasskeyRegistrationAPIError.challengeExpired");
  EXPECT_EQ(rig.server->challengeRequests.size(), 2u);
  EXPECT_EQ(rig.server->createRequests.size(), 2u);
  EXPECT_TRUE(rig.keys->keys.empty());
}

TEST_F(PasskeyRegistrationTest, OnlyAnExpiredChallengeIsRetried) {
  RegistrationRig rig;
  // The name of this refusal speaks of a challenge too, but a refusal is final: what leads to a
  // retry is the challengeExpired error, not a word in a server's answer.
  rig.server->credentials.queueFailure(PasskeyRegistrationError::refused("ChallengeNotFoundError"));
  EXPECT_EQ(failureOf([&] { run(rig.registration.registerPasskey(professional(), deviceId)); }),
            "PasskeyRegistrationError.ChallengeNotFoundError");
  EXPECT_EQ(rig.server->challengeRequests.size(), 1u);
}

TEST_F(PasskeyRegistrationTest, AChallengeThatIsNotBase64URLEndsBeforeAnyKeyIsMade) {
  // Three ways to be undecodable: a character outside the alphabet; a length of 5, which leaves
  // one character after a group of four and so too few bits for a byte; and a space in the middle.
  for (const char* challenge : {"not*base64url", "abcde", "YW Jj"}) {
    SCOPED_TRACE(challenge);
    RegistrationRig rig;
    rig.server->challenges.queueValue(challenge);
    rig.personalServer->challenges.queueValue(challenge);
    EXPECT_EQ(failureOf([&] { run(rig.registration.registerPasskey(professional(), deviceId)); }),
              "DevicePasskeyRegistrationError.malformedChallenge");
    EXPECT_EQ(failureOf([&] { run(rig.registration.registerPasskey(personal(), deviceId)); }),
              "DevicePasskeyRegistrationError.malformedChallenge");
    EXPECT_TRUE(rig.keys->created.empty());
    // The challenge is decoded before a passkey key or an App Attest key is made, so a bad one
    // leaves nothing to clean up and nothing is sent for either kind.
    EXPECT_EQ(rig.appAttest->generatedKeys, 0);
    EXPECT_TRUE(rig.server->createRequests.empty());
    EXPECT_TRUE(rig.personalServer->registerRequests.empty());
  }
}

TEST_F(PasskeyRegistrationTest,
       TheRequestCarriesTheKindsFieldsTheChallengeAsReceivedAndTheMaterial) {
  RegistrationRig rig;
  // Padded base64url: decodable, and sent back exactly as it came.
  const std::string challenge = base64URLEncodeBytes(bytesOf("challenge bytes"), true);
  rig.server->challenges.queueValue(challenge);

  const Passkey passkey =
      run(rig.registration.registerPasskey(professional("orbadge-7", "login.example"), "dev-7"));

  EXPECT_EQ(rig.server->challengeRequests,
            (std::vector<testing::ScriptedPasskeyRegistrationAPI::ChallengeRequest>{
                {"dev-7", "orbadge-7", "login.example"}}));
  ASSERT_EQ(rig.server->createRequests.size(), 1u);
  const auto& request = rig.server->createRequests[0];
  EXPECT_EQ(request.orbadgeId, "orbadge-7");
  EXPECT_EQ(request.deviceId, "dev-7");
  EXPECT_EQ(request.rpId, "login.example");
  EXPECT_EQ(request.challenge, challenge);
  EXPECT_EQ(request.material.credentialId, rig.keys->created[0]);
  // 103 characters of unpadded base64url stand for 77 bytes: 25 groups of three bytes give 100
  // characters and the last two bytes give 3.
  EXPECT_EQ(request.material.devicePublicKey.size(), 103u);
  ASSERT_TRUE(request.material.attestation.has_value());
  // The attestation was made over the decoded challenge bytes.
  const auto digest = DeviceAttestationBinding::clientDataHash(
      bytesOf("challenge bytes"), *base64URLDecode(request.material.devicePublicKey),
      *base64URLDecode(request.material.credentialId));
  // The expected digest is computed from the key and id in the request itself, so the attestation
  // has to match what was sent and not merely what was made. at(0) throws if nothing was attested.
  EXPECT_EQ(rig.appAttest->attestCalls.at(0).clientDataHash, Bytes(digest.begin(), digest.end()));
  EXPECT_EQ(passkey.credentialId(), request.material.credentialId);
}

TEST_F(PasskeyRegistrationTest, FailuresBeforeSendingPassOnAndLeaveNoKey) {
  {
    RegistrationRig rig;
    // The challenge is the first step, so a timeout here comes before there is a key to delete.
    rig.server->challenges.queueFailure(URLError(URLError::timedOut));
    EXPECT_EQ(failureOf([&] { run(rig.registration.registerPasskey(professional(), deviceId)); }),
              "NSURLErrorDomain.-1001");
    EXPECT_TRUE(rig.keys->created.empty());
  }
  {
    RegistrationRig rig;
    // Queued twice so that a second try at attesting would fail in the same way.
    rig.appAttest->attestations.queueFailure(DCError(DCError::invalidKey));
    rig.appAttest->attestations.queueFailure(DCError(DCError::invalidKey));
    EXPECT_EQ(failureOf([&] { run(rig.registration.registerPasskey(professional(), deviceId)); }),
              "DCError.3");
    // By now the passkey key exists, so unlike after the timeout above it has to be deleted: one
    // made, none left, nothing sent.
    EXPECT_EQ(rig.keys->created.size(), 1u);
    EXPECT_TRUE(rig.keys->keys.empty());
    EXPECT_TRUE(rig.server->createRequests.empty());
  }
}

// Preparation, which is the challenge, the key and its attestation, runs one registration at a
// time, while the submissions that follow may overlap.
TEST_F(PasskeyRegistrationTest, PreparationsTakeTurnsWhileSubmissionsRunTogether) {
  RegistrationRig rig;
  // A copy shares the runner.
  const PasskeyRegistration copy = rig.registration;
  // Held calls wait until they are released, so each drain() stops at a known point: first inside
  // an attestation, later inside the submissions.
  rig.appAttest->attestationCalls.hold = true;
  rig.server->createCalls.hold = true;

  auto first = start(rig.registration, professional("orbadge-A", "a.example"));
  auto second = start(copy, professional("orbadge-B", "b.example"));
  testing::drain(io);
  // The first is attesting its key; the second has not even asked for its
  // challenge.
  EXPECT_EQ(rig.server->challengeRequests.size(), 1u);
  EXPECT_EQ(rig.appAttest->attestationCalls.waiting(), 1u);

  // Ends the first preparation. The second registration then asks for its challenge although the
  // first submission is still held, so the turn ends before the server has answered.
  rig.appAttest->attestationCalls.releaseOne();
  testing::drain(io);
  ASSERT_EQ(rig.server->challengeRequests.size(), 2u);
  const auto& firstMint = "createKey " + rig.keys->created.at(0);
  // Position of a line in the journal; a line that is not there gives the journal's size, behind
  // every real entry.
  const auto at = [&](const std::string& line) {
    return std::find(rig.journal.begin(), rig.journal.end(), line) - rig.journal.begin();
  };
  EXPECT_LT(at(firstMint), at("challenge orbadge-B b.example"));

  rig.appAttest->attestationCalls.releaseOne();
  testing::drain(io);
  // Both sendings are in flight at once.
  EXPECT_EQ(rig.server->createCalls.waiting(), 2u);
  rig.server->createCalls.releaseAll();
  // Each task must return the passkey of its own relying party, so overlapping submissions do not
  // swap their answers.
  EXPECT_EQ(testing::runAsync(io, first.value()).rpId(), "a.example");
  EXPECT_EQ(testing::runAsync(io, second.value()).rpId(), "b.example");
}

TEST_F(PasskeyRegistrationTest, RegistrationErrorsNameThemselves) {
  struct Row {
    PasskeyRegistrationError error;
    std::vector<std::string> parts;
  };
  // The parts are a prefix, the error's name, then the code and the field where present. An absent
  // code leaves no gap: the first row goes straight from MalformedInputError to rpId.
  // challengeExpired and malformedChallenge each have a prefix of their own.
  const std::vector<Row> rows = {
      {PasskeyRegistrationError::refused("MalformedInputError", std::nullopt, "rpId"),
       {"PasskeyRegistrationError", "MalformedInputError", "rpId"}},
      {PasskeyRegistrationError::refused("OrbadgeNotFoundError", "NOT_FOUND"),
       {"PasskeyRegistrationError", "OrbadgeNotFoundError", "NOT_FOUND"}},
      {PasskeyRegistrationError::refused("unknown"), {"PasskeyRegistrationError", "unknown"}},
      {PasskeyRegistrationError::refused("X", "C", "f"),
       {"PasskeyRegistrationError", "X", "C", "f"}},
      {PasskeyRegistrationError::challengeExpired(),
       {"PasskeyRegistrationAPIError", "challengeExpired"}},
      {PasskeyRegistrationError::malformedChallenge(),
       {"DevicePasskeyRegistrationError", "malformedChallenge"}},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(row.error.failureNameParts(), row.parts);
  }
  // Text from the server that is no name part never leaves the Mac.
  EXPECT_EQ(FailureCase(PasskeyRegistrationError::refused("Bad type", "a.b")).name(),
            "PasskeyRegistrationError.unreportable.unreportable");
}

}  // namespace
}  // namespace kavori
