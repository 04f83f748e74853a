/*
 * Checks that the values passed around for a passkey assertion compare by their contents, down to
 * the difference between an absent and an empty field. Requests are compared in pairs from a
 * table, answers each against each other, and identities field by field. The last test fixes the
 * text by which a provider failure is named. Everything here is plain values, without a clock,
 * network or executor.
 */
#include <gtest/gtest.h>

#include "AppFoundation/FailureCase.hpp"
#include "MacCore/PasskeyAssertionAnswer.hpp"
#include "MacCore/PasskeyAssertionRequest.hpp"
#include "MacCore/ProviderFailure.hpp"
#include "MacCore/ProviderIdentity.hpp"

namespace kavori {
namespace {

using Request = PasskeyAssertionRequest;
using Answer = PasskeyAssertionAnswer;

// Shared by the requests and the assertion, so that a row differs from its counterpart just in the
// part it names.
const Bytes hash(32, 0xAB);

// Gives a new value with the same contents at each call, so two calls must compare equal and a
// test may alter its own copy.
PasskeyAssertion assertion() {
  return PasskeyAssertion{.credentialId = Bytes(32, 1),
                          .userHandle = bytesOf("user"),
                          .rpId = "example.com",
                          .clientDataHash = hash,
                          .authenticatorData = Bytes(37, 2),
                          .signature = Bytes{0x30, 0x06}};
}

TEST(PasskeyAssertionRequest, EqualityByValue) {
  const Request anyOf{"example.com", hash, Request::AnyOf{{Bytes{1}, Bytes{2}}}};
  // A pick names one credential with its user handle and, where there is one, a record identifier;
  // an allow list holds just credential identifiers.
  const Request picked{"example.com", hash, Request::Picked{"ob-1", Bytes{1}, Bytes{9}}};
  struct Case {
    const char* name;
    Request a;
    Request b;
    bool equal;
  };
  // Most rows change one part of one of the two requests above. The order of the allow list
  // counts, the relying party is compared with its case, and an absent record identifier is not
  // the same as an empty one.
  const std::vector<Case> cases{
      {"same allow list", anyOf, Request{"example.com", hash, Request::AnyOf{{Bytes{1}, Bytes{2}}}},
       true},
      {"allow list in another order", anyOf,
       Request{"example.com", hash, Request::AnyOf{{Bytes{2}, Bytes{1}}}}, false},
      {"shorter allow list", anyOf, Request{"example.com", hash, Request::AnyOf{{Bytes{1}}}},
       false},
      {"another relying party", anyOf,
       Request{"Example.com", hash, Request::AnyOf{{Bytes{1}, Bytes{2}}}}, false},
      {"another hash", anyOf,
       Request{"example.com", Bytes(32, 0), Request::AnyOf{{Bytes{1}, Bytes{2}}}}, false},
      {"same pick", picked,
       Request{"example.com", hash, Request::Picked{"ob-1", Bytes{1}, Bytes{9}}}, true},
      {"absent record identifier against empty",
       Request{"example.com", hash, Request::Picked{std::nullopt, Bytes{1}, Bytes{9}}},
       Request{"example.com", hash, Request::Picked{"", Bytes{1}, Bytes{9}}}, false},
      {"both absent",
       Request{"example.com", hash, Request::Picked{std::nullopt, Bytes{1}, Bytes{9}}},
       Request{"example.com", hash, Request::Picked{std::nullopt, Bytes{1}, Bytes{9}}}, true},
      {"another user handle", picked,
       Request{"example.com", hash, Request::Picked{"ob-1", Bytes{1}, Bytes{8}}}, false},
      {"a pick is never any of",
       Request{"example.com", hash, Request::Picked{std::nullopt, {}, {}}},
       Request{"example.com", hash, Request::AnyOf{}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.a == c.b, c.equal);
    // Compared the other way round as well, so that equality cannot depend on which side is asked.
    EXPECT_EQ(c.b == c.a, c.equal);
  }
}

TEST(PasskeyAssertionAnswer, EachCaseEqualsOnlyItself) {
  // Two entries are of the same case with different relying parties. An equality that looked at
  // the case alone would take them for equal.
  const std::vector<Answer> answers{Answer::signedWith(assertion()),
                                    Answer::noPasskey("a.example"),
                                    Answer::noPasskey("b.example"),
                                    Answer::noSession(),
                                    Answer::cancelled(),
                                    Answer::failed()};
  for (std::size_t i = 0; i < answers.size(); ++i) {
    for (std::size_t j = 0; j < answers.size(); ++j) {
      SCOPED_TRACE(std::to_string(i) + " " + std::to_string(j));
      // An entry equals itself and none of the others: six equal pairs out of thirty-six.
      EXPECT_EQ(answers[i] == answers[j], i == j);
    }
  }
  EXPECT_EQ(Answer::noPasskey("a.example"), Answer::noPasskey("a.example"));
  PasskeyAssertion other = assertion();
  // One byte more in the signature is enough to make the signed answers differ.
  other.signature.push_back(0);
  EXPECT_NE(Answer::signedWith(assertion()), Answer::signedWith(other));
  EXPECT_EQ(Answer::signedWith(assertion()), Answer::signedWith(assertion()));
  ASSERT_TRUE(Answer::noPasskey("a.example").as<Answer::NoPasskey>());
  EXPECT_EQ(Answer::noPasskey("a.example").as<Answer::NoPasskey>()->rpId, "a.example");
  EXPECT_TRUE(Answer::failed().is<Answer::Failed>());
  // Asking for the wrong case gives a null pointer and does not throw, so callers can test the
  // result.
  EXPECT_EQ(Answer::failed().as<Answer::Signed>(), nullptr);
}

TEST(ProviderIdentity, EqualityOverAllFourFields) {
  const ProviderIdentity a{"cred", "Acme", "Engineer", std::nullopt};
  EXPECT_EQ(a, (ProviderIdentity{"cred", "Acme", "Engineer", std::nullopt}));
  // The same id, but an e-mail address shown in one only.
  EXPECT_NE(a, (ProviderIdentity{"cred", "Acme", "Engineer", "ada@acme.example"}));
  EXPECT_NE(a, (ProviderIdentity{"cred", "Acme", std::nullopt, std::nullopt}));
  // An empty job title is a different value from an absent one.
  EXPECT_NE(a, (ProviderIdentity{"cred", "Acme", "", std::nullopt}));
}

TEST(ProviderFailure, StableName) {
  // The name is made of the type and the case. Whoever stores or compares this text relies on it,
  // so renaming either one changes it.
  EXPECT_EQ(FailureCase(ProviderFailure::selectionChanged()).name(),
            "ProviderFailure.selectionChanged");
}

}  // namespace
}  // namespace kavori
