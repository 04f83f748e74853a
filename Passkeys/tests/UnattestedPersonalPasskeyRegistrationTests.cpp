/*
 * Tests the registration of a personal passkey without attestation, against a scripted server and
 * keys held in memory. A registration asks for a challenge, makes a key, sends the public part and
 * keeps the key only if the answer names its credential. The tests follow that path through
 * success, failed sending, a foreign answer, an expired challenge and a malformed one. The last
 * two check that registrations run one at a time and that passkeys of orbadges are refused.
 */
#include <gtest/gtest.h>

#include <asio/io_context.hpp>

#include <memory>
#include <string>
#include <vector>

#include "AppFoundation/Base64URL.hpp"
#include "AppFoundation/FailureCase.hpp"
#include "FailureOf.hpp"
#include "Passkeys/PasskeyRegistrationError.hpp"
#include "Passkeys/UnattestedPersonalPasskeyRegistration.hpp"
#include "RegistrationRig.hpp"
#include "testing/Async.hpp"
#include "testing/InMemoryDeviceKeyStore.hpp"
#include "testing/ScriptedPersonalPasskeyAPI.hpp"

namespace kavori {
namespace {

using testing::failureOf;
class UnattestedPersonalPasskeyRegistrationTest : public ::testing::Test {
 protected:
  template <class T>
  T run(asio::awaitable<T> awaitable) {
    return testing::runAsync(io, std::move(awaitable));
  }
  // Spawns the registration without waiting, so two can be in flight at once. The device id is
  // captured by value because the coroutine goes on after this function has returned.
  Task<RegisteredPersonalPasskey> start(std::string deviceId) {
    return Task<RegisteredPersonalPasskey>::spawn(
        io.get_executor(), [this, deviceId]() -> asio::awaitable<RegisteredPersonalPasskey> {
          co_return co_await registration.registerPasskey(deviceId);
        });
  }

  asio::io_context io;
  std::shared_ptr<testing::ScriptedPersonalPasskeyAPI> server =
      std::make_shared<testing::ScriptedPersonalPasskeyAPI>();
  std::shared_ptr<testing::InMemoryDeviceKeyStore> keys =
      std::make_shared<testing::InMemoryDeviceKeyStore>();
  UnattestedPersonalPasskeyRegistration registration{server, keys,
                                                     std::make_shared<SystemRandom>()};
};

TEST_F(UnattestedPersonalPasskeyRegistrationTest,
       SendsTheChallengeAsReceivedWithoutAttestationAndKeepsTheKey) {
  const std::string challenge = base64URLEncodeBytes(bytesOf("personal"), true);
  server->challenges.queueValue(challenge);

  const auto answer = run(registration.registerPasskey("device-1"));

  EXPECT_EQ(server->challengeRequests, std::vector<std::string>{"device-1"});
  ASSERT_EQ(server->registerRequests.size(), 1u);
  const auto& request = server->registerRequests[0];
  EXPECT_EQ(request.deviceId, "device-1");
  // The request must carry the very string the server gave; a challenge decoded and encoded again
  // could differ in form.
  EXPECT_EQ(request.challenge, challenge);
  EXPECT_FALSE(request.material.attestation.has_value());
  EXPECT_EQ(request.material.credentialId.size(), 43u);
  EXPECT_EQ(request.material.devicePublicKey.size(), 103u);
  // No answer was queued, so the script's default applies: it names the credential just sent,
  // which is why the key is kept.
  EXPECT_EQ(answer, (RegisteredPersonalPasskey{request.material.credentialId, "person"}));
  EXPECT_TRUE(keys->holds(request.material.credentialId));
}

TEST_F(UnattestedPersonalPasskeyRegistrationTest, EveryFailureOfSendingRemovesTheKey) {
  // After a lost connection the computer cannot know whether the server registered the passkey.
  // The key is removed all the same, and the error reaches the caller unchanged.
  server->passkeys.queueFailure(URLError(URLError::networkConnectionLost));
  EXPECT_EQ(failureOf([&] { run(registration.registerPasskey("device-1")); }),
            "NSURLErrorDomain.-1005");
  server->passkeys.queueFailure(PasskeyRegistrationError::refused("DeviceNotFoundError"));
  EXPECT_EQ(failureOf([&] { run(registration.registerPasskey("device-1")); }),
            "PasskeyRegistrationError.DeviceNotFoundError");
  // Two keys created and none left shows that both were made and then removed, not that sending
  // failed before a key existed.
  EXPECT_EQ(keys->created.size(), 2u);
  EXPECT_TRUE(keys->keys.empty());
}

TEST_F(UnattestedPersonalPasskeyRegistrationTest,
       AnAnswerNamingAnotherCredentialIsReturnedAndTheKeyGoes) {
  // The server's answer is passed on as it is, without an error. The new key goes because the
  // answer does not name its credential.
  server->passkeys.queueValue(RegisteredPersonalPasskey{"someone-elses", "person"});
  EXPECT_EQ(run(registration.registerPasskey("device-1")).credentialId, "someone-elses");
  EXPECT_TRUE(keys->keys.empty());
}

TEST_F(UnattestedPersonalPasskeyRegistrationTest,
       AnExpiredChallengeGetsOneMoreChallengeKeyAndSending) {
  // Only the first sending is scripted to fail; the second gets the default answer. The expected
  // course is challenge 1, key 0, refusal, then challenge 2, key 1, success.
  server->passkeys.queueFailure(PasskeyRegistrationError::challengeExpired());
  const auto answer = run(registration.registerPasskey("device-1"));
  EXPECT_EQ(server->challengeRequests.size(), 2u);
  EXPECT_EQ(server->registerRequests.size(), 2u);
  ASSERT_EQ(keys->created.size(), 2u);
  // The key made for the expired challenge must not stay behind, and the retry must not reuse it.
  EXPECT_FALSE(keys->holds(keys->created[0]));
  EXPECT_TRUE(keys->holds(keys->created[1]));
  EXPECT_EQ(answer.credentialId, keys->created[1]);
  EXPECT_EQ(server->registerRequests[1].challenge,
            testing::ScriptedPersonalPasskeyAPI::defaultChallenge(2));
}

TEST_F(UnattestedPersonalPasskeyRegistrationTest, AMalformedChallengeMakesNoKey) {
  // The challenge is checked before the key is made, so there is nothing to clean up on this path.
  server->challenges.queueValue("***");
  EXPECT_EQ(failureOf([&] { run(registration.registerPasskey("device-1")); }),
            "DevicePasskeyRegistrationError.malformedChallenge");
  EXPECT_TRUE(keys->created.empty());
}

TEST_F(UnattestedPersonalPasskeyRegistrationTest, ItsRegistrationsTakeTurnsInARunnerOfTheirOwn) {
  // With challenge calls held, the first registration stops inside its turn. One request after
  // draining shows that the second waits before it even asks for a challenge.
  server->challengeCalls.hold = true;
  auto first = start("device-1");
  auto second = start("device-1");
  testing::drain(io);
  EXPECT_EQ(server->challengeRequests.size(), 1u);

  // A registration of the passkey passes, with its own runner, does not wait.
  testing::RegistrationRig passes;
  EXPECT_EQ(run(passes.registration.registerPasskey(
                    PasskeyKind<Passkey>::professional("orbadge-1", "example.com"), "device-1"))
                .rpId(),
            "example.com");
  // The call above ran on the same io_context, so the second registration had another chance to
  // proceed and still did not.
  EXPECT_EQ(server->challengeRequests.size(), 1u);

  // Releasing one call lets the first registration finish and gives up its turn. The second then
  // asks for its challenge and is held there, which makes two requests but only one key.
  server->challengeCalls.releaseOne();
  testing::drain(io);
  ASSERT_EQ(server->challengeRequests.size(), 2u);
  ASSERT_EQ(keys->created.size(), 1u);
  server->challengeCalls.releaseOne();
  // Both results are read only after the second release; waiting for the second one earlier would
  // never end.
  const auto one = testing::runAsync(io, first.value());
  const auto other = testing::runAsync(io, second.value());
  EXPECT_NE(one.credentialId, other.credentialId);
}

TEST_F(UnattestedPersonalPasskeyRegistrationTest, ItsRegistrationRegistersNoOrbadgePasskey) {
  // The inner registration is reached directly here. It refuses the professional kind before
  // making a key, so the refusal leaves the key store as it was.
  EXPECT_EQ(failureOf([&] {
              run(registration.registration().registerPasskey(
                  PasskeyKind<Passkey>::professional("orbadge-1", "example.com"), "device-1"));
            }),
            "Unattested");
  EXPECT_TRUE(keys->created.empty());
}

}  // namespace
}  // namespace kavori
