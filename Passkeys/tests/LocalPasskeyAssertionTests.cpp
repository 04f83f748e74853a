/*
 * Drives LocalPasskeyAssertion against the fixture's key store, stored rows, session and scripted
 * person, and checks both the bytes that get signed and the error each failure turns into. The
 * fixture seeds one row for one credential; a test asks for an assertion through assertion(), or
 * through failure() when it expects a throw, and then inspects the result together with what the
 * person was asked. The doubles live as long as the test, so the table of failures puts them back
 * before each round. The last test covers the error type on its own.
 */
#include <gtest/gtest.h>

#include "AppFoundation/FailureCase.hpp"
#include "CredentialsFixture.hpp"
#include "Passkeys/LocalPasskeyAssertion.hpp"
#include "Passkeys/PasskeyAssertionError.hpp"
#include "Passkeys/PasskeyIdentityStoreError.hpp"
#include "Passkeys/SecureEnclaveDeviceKeyError.hpp"
#include "passkey-crypto/AssertionAuthenticatorData.hpp"
#include "platform/LocalAuthentication.hpp"

namespace kavori {
namespace {

using testing::credentialOf;
using testing::rowOf;
using testing::sessionS;
using testing::sessionT;

// 32 bytes, 0xA0 up to 0xBF: the length of a SHA-256 digest with no two bytes alike, so a
// truncated or reordered hash cannot compare equal.
const Bytes clientDataHash = [] {
  Bytes hash;
  for (std::uint8_t i = 0; i < 32; ++i) hash.push_back(static_cast<std::uint8_t>(0xA0 + i));
  return hash;
}();

class LocalPasskeyAssertionTest : public testing::FencedCredentialsFixture {
 public:
  // The constructor body runs after the member initializers, so row is already built when it is
  // copied into the store. The rows name sessionS and stop counting once the session is another
  // one.
  LocalPasskeyAssertionTest() { rows->rows = PasskeyRows{sessionS, {row}}; }

  LocalPasskeyAssertion local() { return LocalPasskeyAssertion(credentials()); }
  PasskeyAssertion assertion(SigningCredential credential,
                             std::string hash = base64URLEncode(clientDataHash)) {
    // A named client stays alive until run() has returned, so a coroutine that refers to it does
    // not dangle.
    auto client = local();
    return run(client.assertion(std::move(credential), std::move(hash)));
  }
  // Turns the throw into a value that a table can compare. When nothing is thrown the test is
  // marked failed, and noRefusal() is returned so that the caller can go on.
  std::exception_ptr failure(SigningCredential credential,
                             std::string hash = base64URLEncode(clientDataHash)) {
    try {
      (void)assertion(std::move(credential), std::move(hash));
    } catch (...) {
      return std::current_exception();
    }
    ADD_FAILURE() << "asserted";
    return testing::noRefusal();
  }
  // Unpacks the expected type. Another std::exception is recorded as a failure with its type name,
  // and the empty optional then makes the caller's comparison fail too.
  static std::optional<PasskeyAssertionError> assertionError(const std::exception_ptr& failure) {
    try {
      std::rethrow_exception(failure);
    } catch (const PasskeyAssertionError& error) {
      return error;
    } catch (const std::exception& other) {
      ADD_FAILURE() << "another failure: " << errorTypeName(other);
    }
    return std::nullopt;
  }

  // The id of this credential decodes to 32 bytes of value 1, which the first test checks.
  PasskeyRow row = rowOf("ob1", "login.example.com", credentialOf(1));
};

TEST_F(LocalPasskeyAssertionTest, TheSignatureVerifiesOverAuthenticatorDataThenTheHash) {
  const PasskeyAssertion made = assertion(row.signing());

  EXPECT_EQ(made.credentialId, Bytes(32, 1));
  EXPECT_EQ(made.userHandle, bytesOf("user-handle"));
  EXPECT_EQ(made.rpId, "login.example.com");
  EXPECT_EQ(made.clientDataHash, clientDataHash);
  // SHA-256 of the relying party, flags 0x1D, a zero counter.
  ASSERT_EQ(made.authenticatorData.size(), 37u);
  EXPECT_EQ(made.authenticatorData, AssertionAuthenticatorData::build("login.example.com"));
  // Offset 32 skips the relying party's hash and leaves one flag byte and a four-byte counter: 32
  // + 1 + 4 = 37. In WebAuthn the bits of 0x1D (0, 2, 3 and 4) mean user present, user verified,
  // backup eligible and backed up.
  EXPECT_EQ(hexEncode(ByteView(made.authenticatorData).subspan(32)), "1d00000000");

  // Checked with OpenSSL against the public key of the COSE bytes the key
  // store handed out at creation, not against the signing object.
  Bytes signedBytes = made.authenticatorData;
  // WebAuthn signs the authenticator data followed by the client data hash, here 37 + 32 = 69
  // bytes. The other order would not verify.
  signedBytes.insert(signedBytes.end(), clientDataHash.begin(), clientDataHash.end());
  // 0x30 is the DER SEQUENCE tag that opens an encoded ECDSA signature; a raw pair of r and s has
  // no such header.
  EXPECT_EQ(made.signature[0], 0x30);
  EXPECT_TRUE(testing::derSignatureVerifies(cose, made.signature, signedBytes));
  // The same signature must fail without the hash, which shows that the hash is covered and that
  // the verifier does not accept just anything.
  EXPECT_FALSE(testing::derSignatureVerifies(cose, made.signature, made.authenticatorData));

  ASSERT_EQ(person->requests().size(), 1u);
  EXPECT_EQ(person->requests()[0].prompt,
            (VerificationPrompt{testing::signingReason, "login.example.com"}))
      << "the person is shown the site they sign in to";
}

TEST_F(LocalPasskeyAssertionTest, TheRelyingPartyIsTheCredentialsOwn) {
  // A row stored for another relying party signs over that party's hash.
  SigningCredential credential = row.signing();
  // Only the passed credential changes; the stored row still says login.example.com. The relying
  // party therefore has to come from the argument.
  credential.rpId = "other.example";
  const PasskeyAssertion made = assertion(credential);
  EXPECT_EQ(made.rpId, "other.example");
  EXPECT_EQ(made.authenticatorData, AssertionAuthenticatorData::build("other.example"));
  ASSERT_EQ(person->requests().size(), 1u);
  EXPECT_EQ(person->requests()[0].prompt.relyingParty, "other.example")
      << "the confirmation names the site whose hash is signed";
}

TEST_F(LocalPasskeyAssertionTest, MalformedArgumentsReachNeitherTheRowsNorThePerson) {
  SigningCredential badId = row.signing();
  badId.credentialId = "not base64url!";
  SigningCredential badHandle = row.signing();
  badHandle.userHandle = "user handle!";
  struct Case {
    const char* name;
    SigningCredential credential;
    std::string hash;
    std::string text;
  };
  // The last case fixes the order of the checks: with both arguments malformed, the hash is
  // decoded first and its error wins.
  const std::vector<Case> cases{
      {"client data hash", row.signing(), "***", "clientDataHash is not valid base64url"},
      {"credential id", badId, base64URLEncode(clientDataHash),
       "credential is not valid base64url"},
      {"user handle", badHandle, base64URLEncode(clientDataHash),
       "credential is not valid base64url"},
      {"both", badId, "***", "clientDataHash is not valid base64url"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(assertionError(failure(c.credential, c.hash)),
              PasskeyAssertionError::transport(c.text));
  }

  // A hash of the wrong length is valid base64url: the byte format refuses it.
  try {
    // An error of another type is not caught here; it leaves the test body and GoogleTest reports
    // it.
    std::rethrow_exception(failure(row.signing(), base64URLEncode(Bytes(31, 1))));
  } catch (const AssertionAuthenticatorData::AssemblyError& error) {
    EXPECT_EQ(error, AssertionAuthenticatorData::AssemblyError::invalidClientDataHashLength());
  }
  // Holds over all five calls above: a bad argument is refused before the person is prompted and
  // before the rows or the session are read even once.
  EXPECT_TRUE(person->requests().empty());
  EXPECT_EQ(rows->reads, 0);
  EXPECT_EQ(session.reads(), 0);
}

TEST_F(LocalPasskeyAssertionTest, HowSigningFailuresAreReported) {
  struct Case {
    const char* name;
    std::function<void(LocalPasskeyAssertionTest&)> arrange;
    std::optional<PasskeyAssertionError> expected;  // nothing: passed on unchanged
    // Set only where expected is empty. In the other cases it is null, and calling it would throw
    // std::bad_function_call.
    std::function<bool(const std::exception_ptr&)> unchanged;
  };
  // Builds a predicate that compares domain and code, since a code alone means nothing outside its
  // domain. An error of another type gives an empty optional and so false.
  const auto laCode = [](std::int64_t code) {
    return [code](const std::exception_ptr& failure) {
      const auto error = testing::errorOf<PlatformError>(failure);
      return error && error->errorObject()->domain == LAError::domain &&
             error->errorObject()->code == code;
    };
  };
  const auto answered = [](std::int64_t code) {
    return [code](LocalPasskeyAssertionTest& t) { t.person->answer(code); };
  };
  // Three cancellations become userCanceled, and a missing key, a missing row and a changed
  // session become passkeyNotFound. The remaining failures must come through with their own type,
  // so that a report can still tell them apart.
  const std::vector<Case> cases{
      {"cancelled by the person", answered(LAError::userCancel),
       PasskeyAssertionError::userCanceled(), nullptr},
      {"cancelled by the system", answered(LAError::systemCancel),
       PasskeyAssertionError::userCanceled(), nullptr},
      {"cancelled by the app", answered(LAError::appCancel), PasskeyAssertionError::userCanceled(),
       nullptr},
      {"refused: authentication failed", answered(LAError::authenticationFailed), std::nullopt,
       laCode(LAError::authenticationFailed)},
      {"no password", answered(LAError::passcodeNotSet), std::nullopt,
       laCode(LAError::passcodeNotSet)},
      {"no key", [](LocalPasskeyAssertionTest& t) { (void)t.run(t.keyStore->deleteEveryKey()); },
       PasskeyAssertionError::passkeyNotFound(), nullptr},
      {"no row for the credential",
       [](LocalPasskeyAssertionTest& t) { t.rows->rows.credentials.clear(); },
       PasskeyAssertionError::passkeyNotFound(), nullptr},
      {"another session after signing",
       [](LocalPasskeyAssertionTest& t) {
         // The rows still name sessionS. Once the session answers sessionT they no longer count,
         // and the assertion is reported as not found instead of being returned.
         t.session.then({sessionT, nullptr});
       },
       PasskeyAssertionError::passkeyNotFound(), nullptr},
      {"no Secure Enclave", [](LocalPasskeyAssertionTest& t) { t.device.masterKey->refuse(true); },
       std::nullopt,
       [](const std::exception_ptr& failure) {
         return testing::errorOf<SecureEnclaveDeviceKeyError>(failure) ==
                SecureEnclaveDeviceKeyError::secureEnclaveUnavailable();
       }},
      {"rows unreadable",
       [](LocalPasskeyAssertionTest& t) {
         t.rows->readFailure = std::make_exception_ptr(PasskeyIdentityStoreError::unreadable());
       },
       std::nullopt,
       [](const std::exception_ptr& failure) {
         return testing::errorOf<PasskeyIdentityStoreError>(failure).has_value();
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case on a fresh computer: a key, its row, one session, a person who confirms.
    person->answer(std::nullopt);
    // The fixture is built once per test, not per table row. What an earlier case refused, cleared
    // or deleted has to be put back here, or it would leak into the next case.
    device.masterKey->refuse(false);
    rows->readFailure = nullptr;
    rows->rows = PasskeyRows{sessionS, {row}};
    session.hold(sessionS);
    (void)run(keyStore->createKey(credentialOf(1)));
    LocalPasskeyAssertionTest& self = *this;
    c.arrange(self);

    const std::exception_ptr raised = failure(row.signing());
    if (c.expected) {
      EXPECT_EQ(assertionError(raised), c.expected);
    } else {
      EXPECT_TRUE(c.unchanged(raised));
    }
  }
}

TEST(PasskeyAssertionError, OnlyACancellationIsThePersons) {
  EXPECT_TRUE(PasskeyAssertionError::userCanceled().isPersonCancellation());
  EXPECT_FALSE(PasskeyAssertionError::passkeyNotFound().isPersonCancellation());
  EXPECT_FALSE(PasskeyAssertionError::transport("x").isPersonCancellation());
  // The text takes part in equality but not in the reported name, so two unequal transport errors
  // share one name.
  EXPECT_NE(PasskeyAssertionError::transport("x"), PasskeyAssertionError::transport("y"));
  // The free text of a transport failure never becomes part of its name.
  EXPECT_EQ(
      FailureCase(PasskeyAssertionError::transport("credential is not valid base64url")).name(),
      "PasskeyAssertionError.transport");
  EXPECT_EQ(FailureCase(PasskeyAssertionError::userCanceled()).name(),
            "PasskeyAssertionError.userCanceled");
}

}  // namespace
}  // namespace kavori
