/*
 * Checks DPoP proofs from the receiver's side: each test builds a proof, splits the token into its
 * decoded parts and compares these with exact text, parsed claims or an independent signature
 * check. Exact text is used where member order and escaping matter, parsed JSON where only one
 * value does. Signatures are never compared with a fixed value, since they differ from one proof
 * to the next.
 */
#include <gtest/gtest.h>

#include <vector>

#include "AppFoundation/Base64URL.hpp"
#include "auth/DPoPProof.hpp"
#include "testing/ES256Oracle.hpp"
#include "testing/TestSecureEnclave.hpp"

namespace kavori {
namespace {

using Json = nlohmann::json;

struct Segments {
  std::string header;  // decoded text
  std::string claims;  // decoded text
  Bytes signature;
  std::string signingInput;  // the first two segments as sent
};

// Cuts at each dot, so "a.b.c" gives "a", "b" and "c". For the last part `dot` is npos and the
// count is huge; substr stops at the end of the text.
Segments split(const std::string& jwt) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const auto dot = jwt.find('.', start);
    parts.push_back(jwt.substr(start, dot - start));
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  EXPECT_EQ(parts.size(), 3u) << jwt;
  // EXPECT_EQ lets the test run on after a wrong count, so the vector is brought to three parts to
  // keep the indexing below in range.
  parts.resize(3);
  for (const auto& part : parts) {
    EXPECT_EQ(part.find('='), std::string::npos) << "padding in " << part;
  }
  const auto header = base64URLDecode(parts[0]);
  const auto claims = base64URLDecode(parts[1]);
  const auto signature = base64URLDecode(parts[2]);
  EXPECT_TRUE(header && claims && signature) << jwt;
  // A part that did not decode becomes empty, so the caller's own comparisons still run and
  // report.
  return {header ? textOf(*header) : "", claims ? textOf(*claims) : "", signature.value_or(Bytes{}),
          parts[0] + "." + parts[1]};
}

// For literals known to parse: the result is dereferenced without a check.
URL url(const char* text) {
  return *URL::parse(text);
}

// The fraction is close to a full second on purpose: rounding would give 1700000001, dropping it
// gives 1700000000.
const Date issued = Date::fromTimeIntervalSince1970(1700000000.999);

// GoogleTest builds a new fixture for each test, so each one mints its own key.
class DPoPProofTest : public ::testing::Test {
 protected:
  testing::TestSecureEnclave device;
  const SessionKey key = SessionKey::mint(false);
};

TEST_F(DPoPProofTest, TheSignedTextsHaveTheirExactForm) {
  const DPoPProof proof(key, "POST", url("https://auth.example.com/connect/token"), std::nullopt,
                        issued, "0A1B2C3D-0000-4000-8000-00000000000E");
  const Segments segments = split(proof.jwt());

  // An uncompressed X9.63 point is one marker byte, then 32 bytes of x and 32 of y, which is why
  // the slices below start at 1 and 33.
  const auto x963 = key.publicKeyX963();
  const ByteView point(x963);
  EXPECT_EQ(segments.header,
            R"({"typ":"dpop+jwt","alg":"ES256","jwk":{"kty":"EC","crv":"P-256","x":")" +
                base64URLEncode(point.subspan(1, 32)) + R"(","y":")" +
                base64URLEncode(point.subspan(33, 32)) + R"("}})");
  // Member order, "/" plain, "iat" an integer with the fraction dropped, and
  // no "ath" without a token.
  EXPECT_EQ(segments.claims, R"({"jti":"0A1B2C3D-0000-4000-8000-00000000000E","htm":"POST",)"
                             R"("htu":"https://auth.example.com/connect/token","iat":1700000000})");
  EXPECT_EQ(DPoPProof::headerName, "DPoP");
}

TEST_F(DPoPProofTest, AnAccessTokenIsBoundByItsHash) {
  const struct {
    std::string token;
    std::string ath;  // base64url SHA-256, worked out apart
  } cases[] = {
      {"abc", "ungWv48Bz-pBQUDeXa4iI7ADYaOWF3qctBD_YfIAFa0"},
      // An empty token is still a token.
      {"", "47DEQpj8HBSa-_TImW-5JCeuQeRkm5NMpJWZG3hSuFU"},
  };
  for (const auto& c : cases) {
    const DPoPProof proof(key, "GET", url("https://api.example.com/graphql/"), c.token, issued,
                          "id");
    // Comparing the whole text also pins the place of "ath", after "iat" and last.
    EXPECT_EQ(split(proof.jwt()).claims,
              R"({"jti":"id","htm":"GET","htu":"https://api.example.com/graphql/",)"
              R"("iat":1700000000,"ath":")" +
                  c.ath + R"("})");
  }
}

TEST_F(DPoPProofTest, TheTargetIsTheURLWithoutQueryAndFragment) {
  const struct {
    const char* url;
    const char* htu;
  } cases[] = {
      {"https://auth.example.com/connect/token", "https://auth.example.com/connect/token"},
      {"https://a.example/p/q?x=1&y=%2F#frag", "https://a.example/p/q"},
      {"https://a.example/p#frag?not-a-query", "https://a.example/p"},
      {"https://a.example/p?", "https://a.example/p"},
      // Nothing else is normalised.
      {"HTTPS://A.Example:8443/Path/%7euser/", "HTTPS://A.Example:8443/Path/%7euser/"},
  };
  for (const auto& c : cases) {
    const DPoPProof proof(key, "POST", url(c.url), std::nullopt, issued, "id");
    EXPECT_EQ(Json::parse(split(proof.jwt()).claims).at("htu"), c.htu) << c.url;
  }
}

TEST_F(DPoPProofTest, TheIssueTimeDropsTheFractionTowardZero) {
  // The negative case tells truncation from rounding down: -1.5 must give -1, where a floor would
  // give -2.
  const struct {
    double since1970;
    std::int64_t iat;
  } cases[] = {{1700000000.0, 1700000000}, {1700000000.999, 1700000000}, {0.5, 0}, {-1.5, -1}};
  for (const auto& c : cases) {
    const DPoPProof proof(key, "POST", url("https://a.example/"), std::nullopt,
                          Date::fromTimeIntervalSince1970(c.since1970), "id");
    const Json iat = Json::parse(split(proof.jwt()).claims).at("iat");
    // Checked apart from the value, because get would convert a floating-point number without
    // complaint.
    EXPECT_TRUE(iat.is_number_integer()) << c.since1970;
    EXPECT_EQ(iat.get<std::int64_t>(), c.iat) << c.since1970;
  }
}

TEST_F(DPoPProofTest, CallerTextIsEscapedAsJSONAndOtherwiseUnchanged) {
  // The NUL is appended as a one-character string, since a literal converted to std::string would
  // end at it.
  const std::string jti = "quote\" backslash\\ slash/ tab\t nul" + std::string(1, '\0') + " é";
  const DPoPProof proof(key, "post", url("https://a.example/"), std::nullopt, issued, jti);
  const std::string claims = split(proof.jwt()).claims;
  EXPECT_NE(claims.find(R"("quote\" backslash\\ slash/ tab\t nul\u0000 é")"), std::string::npos)
      << claims;
  const Json parsed = Json::parse(claims);
  EXPECT_EQ(parsed.at("jti"), jti);
  // The method keeps its lower case: it is not normalised to "POST".
  EXPECT_EQ(parsed.at("htm"), "post");
}

// A receiver's view: decode the proof, take the key from its own "jwk", and
// check the signature and the key's identity against it.
TEST_F(DPoPProofTest, AProofVerifiesAgainstItsOwnKeyWhicheverBackingSigns) {
  // The fixture's key and one minted with the test enclave go through the same checks.
  for (const SessionKey& signer : {key, SessionKey::mint(true, device.enclave)}) {
    const DPoPProof proof(signer, "POST", url("https://auth.example.com/connect/token"), "token",
                          issued, "id");
    const Segments segments = split(proof.jwt());
    const Json header = Json::parse(segments.header);
    EXPECT_EQ(header.at("typ"), "dpop+jwt");
    EXPECT_EQ(header.at("alg"), "ES256");
    const Json& jwk = header.at("jwk");
    EXPECT_EQ(jwk.at("kty"), "EC");
    EXPECT_EQ(jwk.at("crv"), "P-256");
    const auto x = base64URLDecode(jwk.at("x").get<std::string>());
    const auto y = base64URLDecode(jwk.at("y").get<std::string>());
    // ASSERT rather than EXPECT, because both coordinates are dereferenced below.
    ASSERT_TRUE(x && y);

    // ES256 in a JWT is the raw pair r and s, 32 bytes each, not the variable-length DER form.
    ASSERT_EQ(segments.signature.size(), 64u);
    EXPECT_TRUE(testing::es256Verifies(*x, *y, segments.signature, bytesOf(segments.signingInput)));
    // One added character must break the signature, which shows that the check above does not
    // accept just anything.
    EXPECT_FALSE(
        testing::es256Verifies(*x, *y, segments.signature, bytesOf(segments.signingInput + "x")));
    EXPECT_EQ(SessionKey::thumbprint(*x, *y), signer.thumbprint());
  }
}

TEST_F(DPoPProofTest, EveryProofIsMadeAfresh) {
  // Only the identifier varies between calls, so a difference in the signed text can come from
  // nothing else.
  const auto make = [&](const char* jti) {
    return split(
        DPoPProof(key, "POST", url("https://a.example/"), std::nullopt, issued, jti).jwt());
  };
  // ECDSA draws a new nonce per signature: equal inputs, different proofs.
  const Segments first = make("same id");
  const Segments again = make("same id");
  EXPECT_EQ(again.signingInput, first.signingInput);
  EXPECT_NE(again.signature, first.signature);

  // Two proofs for one request, each with its own identifier, differ in the
  // "jti" claim and in the signature, and in nothing else.
  const Segments other = make("another id");
  EXPECT_EQ(other.header, first.header);
  Json firstClaims = Json::parse(first.claims);
  Json otherClaims = Json::parse(other.claims);
  EXPECT_EQ(firstClaims.at("jti"), "same id");
  EXPECT_EQ(otherClaims.at("jti"), "another id");
  // With "jti" removed from both, the remaining claims must be equal as a whole.
  firstClaims.erase("jti");
  otherClaims.erase("jti");
  EXPECT_EQ(otherClaims, firstClaims);
  EXPECT_NE(other.signature, first.signature);
}

}  // namespace
}  // namespace kavori
