#include <gtest/gtest.h>
#include <openssl/ecdsa.h>

#include "platform/LAAuthenticationContext.hpp"
#include "platform/P256.hpp"
#include "platform/SecureEnclave.hpp"
#include "testing/ES256Oracle.hpp"
#include "testing/ScriptedUserVerifier.hpp"
#include "testing/TestSecureEnclave.hpp"

namespace kavori {
namespace {

namespace flags = SecAccessControlFlags;
constexpr auto passcodeSet = KeychainAccessibility::whenPasscodeSetThisDeviceOnly;

SecAccessControl control(std::uint32_t f) {
  return SecAccessControl::create(passcodeSet, f);
}

const SecAccessControl passwordAlone = control(flags::devicePasscode);
const SecAccessControl biometryOrPassword =
    control(flags::privateKeyUsage | flags::biometryCurrentSet | flags::orConstraints |
            flags::devicePasscode);

TEST(LAAuthenticationContext, OpensOnlyKeysThatAcceptEveryWayThePersonMayHaveConfirmed) {
  struct Case {
    const char* name;
    SecAccessControl evaluated;
    SecAccessControl key;
    bool opens;
  };
  const std::vector<Case> cases{
      {"password alone, key takes biometry or password", passwordAlone, biometryOrPassword, true},
      {"biometry or password, same key", biometryOrPassword, biometryOrPassword, true},
      {"biometry or password, key takes password alone", biometryOrPassword, passwordAlone, false},
      {"password alone, key takes biometry alone", passwordAlone,
       control(flags::privateKeyUsage | flags::biometryCurrentSet), false},
      {"current set, key takes any biometry", control(flags::biometryCurrentSet),
       control(flags::biometryAny), true},
      {"any biometry, key takes the current set", control(flags::biometryAny),
       control(flags::biometryCurrentSet), false},
      {"password alone, key takes presence", passwordAlone, control(flags::userPresence), true},
      {"presence, key takes biometry or password", control(flags::userPresence), biometryOrPassword,
       false},
      {"password alone, key needs biometry and password", passwordAlone,
       control(flags::biometryAny | flags::andConstraints | flags::devicePasscode), false},
      {"no constraint evaluated", control(flags::privateKeyUsage), biometryOrPassword, false},
  };
  auto verifier = std::make_shared<testing::ScriptedUserVerifier>();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LAAuthenticationContext context(verifier);
    EXPECT_FALSE(context.satisfies(c.key));
    context.evaluateAccessControl(c.evaluated, LAAccessControlOperation::useKeySign,
                                  VerificationPrompt{"why"});
    EXPECT_EQ(context.satisfies(c.key), c.opens);
  }
}

TEST(LAAuthenticationContext, ARefusalLeavesItUnevaluated) {
  auto verifier = std::make_shared<testing::ScriptedUserVerifier>();
  verifier->answer(-2);
  LAAuthenticationContext context(verifier);
  EXPECT_THROW(context.evaluateAccessControl(passwordAlone, LAAccessControlOperation::useItem,
                                             VerificationPrompt{"r"}),
               PlatformError);
  EXPECT_FALSE(context.isEvaluated());
  EXPECT_FALSE(context.satisfies(biometryOrPassword));
  ASSERT_EQ(verifier->requests().size(), 1u);
  EXPECT_EQ(verifier->requests()[0].prompt, VerificationPrompt{"r"});
}

TEST(LAAuthenticationContext, AKeyRebuiltOnAnEvaluatedContextSignsWithoutAskingAgain) {
  testing::TestSecureEnclave device;
  const Bytes blob = device.enclave->makeP256SigningKey(biometryOrPassword).dataRepresentation();
  auto person = std::make_shared<testing::ScriptedUserVerifier>();

  auto context = std::make_shared<LAAuthenticationContext>(person);
  context->evaluateAccessControl(passwordAlone, LAAccessControlOperation::useItem,
                                 VerificationPrompt{"Sign in"});
  const auto key = device.enclave->p256SigningKey(blob, VerificationPrompt{"Sign in"}, context);
  const auto signature = key.signature(bytesOf("data"));
  EXPECT_TRUE(
      testing::es256Verifies(key.publicKey().x963Representation(), signature, bytesOf("data")));
  EXPECT_EQ(person->requests().size(), 1u);
  // The enclave's own verifier was not asked.
  EXPECT_TRUE(device.verifier->prompts().empty());

  // An unevaluated context, or one that does not cover the key, leaves the
  // asking to the enclave.
  const auto unevaluated = device.enclave->p256SigningKey(
      blob, VerificationPrompt{"Sign in"}, std::make_shared<LAAuthenticationContext>(person));
  (void)unevaluated.signature(bytesOf("data"));
  EXPECT_EQ(device.verifier->prompts(),
            std::vector<VerificationPrompt>{VerificationPrompt{"Sign in"}});
  device.verifier->refuse(true);
  EXPECT_THROW((void)unevaluated.signature(bytesOf("data")), PlatformError);
}

TEST(P256SignatureDER, IsTheSequenceOfRAndS) {
  const P256PrivateKey key = P256PrivateKey::generate();
  const P256Signature raw = key.signature(bytesOf("message"));
  const Bytes der = derRepresentation(raw);
  ASSERT_GE(der.size(), 8u);
  EXPECT_EQ(der[0], 0x30);
  EXPECT_LE(der.size(), 72u);
  const unsigned char* cursor = der.data();
  ECDSA_SIG* parsed = d2i_ECDSA_SIG(nullptr, &cursor, static_cast<long>(der.size()));
  ASSERT_NE(parsed, nullptr);
  EXPECT_EQ(cursor, der.data() + der.size());
  P256Signature back{};
  BN_bn2binpad(ECDSA_SIG_get0_r(parsed), back.data(), 32);
  BN_bn2binpad(ECDSA_SIG_get0_s(parsed), back.data() + 32, 32);
  ECDSA_SIG_free(parsed);
  EXPECT_EQ(back, raw);

  // Small integers are written minimally: r = 1 and s with its top bit set
  // (a leading zero byte keeps it positive).
  P256Signature small{};
  small[31] = 0x01;
  small[32] = 0x80;
  EXPECT_EQ(hexEncode(derRepresentation(small)),
            "3026020101022100"
            "80" +
                std::string(62, '0'));
}

}  // namespace
}  // namespace kavori
