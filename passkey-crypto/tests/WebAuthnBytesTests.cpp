/*
 * Pins the exact bytes that the three passkey helpers produce: authenticator data, the COSE form
 * of a public key and the attestation hash. Known digests and a known curve point fix whole
 * outputs, while altered inputs show which differences must change a result or be refused. Error
 * tests compare the thrown value and, in places, the name that FailureCase reports for it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AppFoundation/FailureCase.hpp"
#include "passkey-crypto/AssertionAuthenticatorData.hpp"
#include "passkey-crypto/COSEPublicKeyEncoder.hpp"
#include "passkey-crypto/DeviceAttestationBinding.hpp"
#include "platform/P256.hpp"

namespace kavori {
namespace {

using Assembly = AssertionAuthenticatorData::AssemblyError;
using COSEError = COSEPublicKeyEncoder::EncodingError;

// Reads two digits at a time. A last unpaired digit is dropped, so "abc" gives the single byte AB,
// and std::stoi throws when a pair does not start with a hex digit. Empty text gives no bytes.
Bytes hex(std::string_view text) {
  Bytes out;
  for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
    out.push_back(
        static_cast<std::uint8_t>(std::stoi(std::string(text.substr(i, 2)), nullptr, 16)));
  }
  return out;
}

// The generator of P-256 (the public key of the private key 1), from SEC 2.
const Bytes generatorX = hex("6b17d1f2e12c4247f8bce6e563a440f277037d812deb33a0f4a13945d898c296");
const Bytes generatorY = hex("4fe342e2fe1a7f9b8ee7eb4a7c0f9e162bce33576b315ececbb6406837bf51f5");

// Joins prefix, x and y. The prefix can be changed to get input of the right length, 65 bytes for
// two 32-byte coordinates, whose first byte is wrong.
Bytes x963Of(const Bytes& x, const Bytes& y, std::uint8_t prefix = 0x04) {
  // Braces make a list of one byte; parentheses would take the prefix as a count.
  Bytes out{prefix};
  out.insert(out.end(), x.begin(), x.end());
  out.insert(out.end(), y.begin(), y.end());
  return out;
}

TEST(AssertionAuthenticatorData, KnownRelyingParty) {
  // SHA-256("example.com"), as in the WebAuthn examples, then 0x1D and a zero counter.
  EXPECT_EQ(hexEncode(AssertionAuthenticatorData::build("example.com")),
            "a379a6f6eeafb9a55e378c118034e2751e682fab9f2d30ab13d2125586ce1947"
            "1d00000000");
}

// With no identifier the first 32 bytes are the SHA-256 digest of empty input, so the layout does
// not depend on the identifier's length.
TEST(AssertionAuthenticatorData, EmptyIdentifierStillGivesThirtySevenBytes) {
  EXPECT_EQ(hexEncode(AssertionAuthenticatorData::build("")),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"
            "1d00000000");
}

TEST(AssertionAuthenticatorData, IdentifierIsHashedExactlyAsPassed) {
  EXPECT_NE(AssertionAuthenticatorData::build("Example.com"),
            AssertionAuthenticatorData::build("example.com"));
  EXPECT_NE(AssertionAuthenticatorData::build("example.com "),
            AssertionAuthenticatorData::build("example.com"));
  // NFC and NFD forms of "é" are different bytes, so different data.
  EXPECT_NE(AssertionAuthenticatorData::build("caf\xc3\xa9.example"),
            AssertionAuthenticatorData::build("cafe\xcc\x81.example"));
}

TEST(AssertionAuthenticatorData, DataToSignIsAuthenticatorDataThenHash) {
  const Bytes hash(32, 0xAB);
  const auto signable = AssertionAuthenticatorData::dataToSign("example.com", hash);
  EXPECT_EQ(signable.authenticatorData, AssertionAuthenticatorData::build("example.com"));
  ASSERT_EQ(signable.dataToSign.size(), 69u);
  // The split at 37 is where the authenticator data ends; the remaining 32 bytes must be the hash
  // unchanged.
  EXPECT_EQ(Bytes(signable.dataToSign.begin(), signable.dataToSign.begin() + 37),
            signable.authenticatorData);
  EXPECT_EQ(Bytes(signable.dataToSign.begin() + 37, signable.dataToSign.end()), hash);
}

TEST(AssertionAuthenticatorData, DataToSignNeedsAThirtyTwoByteHash) {
  // 31 and 33 sit on either side of the accepted length, so a check for a minimum or a maximum
  // alone would fail here.
  for (const std::size_t size : {0u, 31u, 33u, 64u}) {
    SCOPED_TRACE(size);
    try {
      (void)AssertionAuthenticatorData::dataToSign("example.com", Bytes(size, 1));
      // FAIL returns from the test, so the sizes after a missing error are not tried.
      FAIL() << "no error";
    } catch (const Assembly& error) {
      EXPECT_EQ(error, Assembly::invalidClientDataHashLength());
      EXPECT_EQ(FailureCase(error).name(), "AssemblyError.invalidClientDataHashLength");
    }
  }
}

TEST(AssertionAuthenticatorData, Validation) {
  const Bytes good = AssertionAuthenticatorData::build("example.com");
  Bytes backupBitsMissing = good;
  // 0x1D without the two backup bits: 0x1D - 0x08 - 0x10 = 0x05. The user present and user
  // verified bits stay set.
  backupBitsMissing[32] = 0x05;
  Bytes otherRelyingParty = good;
  // Flips the first byte of the relying party hash, which validate() does not look at.
  otherRelyingParty[0] ^= 0xFF;
  Bytes counting = good;
  // Index 36 is the last of the 37 bytes and the low byte of the big-endian counter, so the
  // counter reads 1.
  counting[36] = 0x01;
  Bytes longer = good;
  longer.push_back(0);

  struct Case {
    const char* name;
    Bytes data;
    // The error expected from validate(), or empty when the data must be accepted.
    std::optional<Assembly> error;
  };
  const std::vector<Case> cases{
      {"as built", good, std::nullopt},
      {"another relying party hash", otherRelyingParty, std::nullopt},
      {"a non-zero counter", counting, std::nullopt},
      {"36 bytes", Bytes(good.begin(), good.end() - 1),
       Assembly::invalidAuthenticatorDataLength(36)},
      {"38 bytes", longer, Assembly::invalidAuthenticatorDataLength(38)},
      {"empty", Bytes{}, Assembly::invalidAuthenticatorDataLength(0)},
      {"flags 0x05", backupBitsMissing, Assembly::unexpectedFlags(5)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.error) {
      EXPECT_NO_THROW(AssertionAuthenticatorData::validate(c.data));
      continue;
    }
    try {
      AssertionAuthenticatorData::validate(c.data);
      ADD_FAILURE() << "no error";
    } catch (const Assembly& error) {
      EXPECT_EQ(error, *c.error);
    }
  }
  // Equality takes in the count as well as the case. If it did not, the table above would accept
  // an error that reports the wrong length.
  EXPECT_NE(Assembly::invalidAuthenticatorDataLength(36),
            Assembly::invalidAuthenticatorDataLength(38));
  // The reported name holds the case without the flags value.
  EXPECT_EQ(FailureCase(Assembly::unexpectedFlags(5)).name(), "AssemblyError.unexpectedFlags");
}

TEST(COSEPublicKeyEncoder, KnownPoint) {
  // The pieces are 10 bytes of map head and x label, 32 of x, 3 of y label and 32 of y: 77 in all.
  const std::string expected =
      "a5010203262001215820"
      "6b17d1f2e12c4247f8bce6e563a440f277037d812deb33a0f4a13945d898c296"
      "225820"
      "4fe342e2fe1a7f9b8ee7eb4a7c0f9e162bce33576b315ececbb6406837bf51f5";
  EXPECT_EQ(hexEncode(COSEPublicKeyEncoder::encodeES256(x963Of(generatorX, generatorY))), expected);
  EXPECT_EQ(hexEncode(COSEPublicKeyEncoder::encodeES256(generatorX, generatorY)), expected);
}

TEST(COSEPublicKeyEncoder, KeyOfAGeneratedPoint) {
  // The key differs from run to run, so the fixed bytes are compared with constants and the
  // coordinates with the key's own x() and y().
  const P256PublicKey key = P256PrivateKey::generate().publicKey();
  const Bytes cose = COSEPublicKeyEncoder::encodeES256(key.x963Representation());
  ASSERT_EQ(cose.size(), 77u);
  EXPECT_EQ(hexEncode(ByteView(cose).first(10)), "a5010203262001215820");
  EXPECT_EQ(hexEncode(ByteView(cose).subspan(42, 3)), "225820");
  // x fills bytes 10 to 41, the y label 42 to 44, and y 45 to 76.
  EXPECT_TRUE(std::ranges::equal(ByteView(cose).subspan(10, 32), key.x()));
  EXPECT_TRUE(std::ranges::equal(ByteView(cose).subspan(45, 32), key.y()));
}

TEST(COSEPublicKeyEncoder, RefusesWhatIsNoUncompressedPoint) {
  const Bytes x = generatorX;
  const Bytes y = generatorY;
  struct Case {
    const char* name;
    Bytes x963;
  };
  // The first two entries have 65 bytes and fail on the prefix alone. The 66-byte entry starts
  // with the right 0x04 and fails on length alone. The empty one relies on the encoder testing the
  // size before it reads byte 0.
  const std::vector<Case> cases{
      {"compressed, even", x963Of(x, y, 0x02)},
      {"compressed, odd", x963Of(x, y, 0x03)},
      {"compressed form",
       [&] {
         Bytes b{0x03};
         b.insert(b.end(), x.begin(), x.end());
         return b;
       }()},
      {"raw 64 bytes",
       [&] {
         Bytes b = x;
         b.insert(b.end(), y.begin(), y.end());
         return b;
       }()},
      {"empty", Bytes{}},
      {"66 bytes",
       [&] {
         Bytes b = x963Of(x, y);
         b.push_back(0);
         return b;
       }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THROW((void)COSEPublicKeyEncoder::encodeES256(c.x963), COSEError);
  }
  // Goes to the overload that takes two coordinates. The pairs make x wrong, y wrong or both, so
  // checking a single coordinate would not be enough.
  for (const auto& [xs, ys] : {std::pair{31u, 32u}, {32u, 33u}, {0u, 32u}, {33u, 33u}}) {
    SCOPED_TRACE(std::to_string(xs) + "/" + std::to_string(ys));
    try {
      (void)COSEPublicKeyEncoder::encodeES256(Bytes(xs, 1), Bytes(ys, 2));
      ADD_FAILURE() << "no error";
    } catch (const COSEError& error) {
      EXPECT_EQ(error, COSEError::invalidCoordinateLength());
      EXPECT_EQ(FailureCase(error).name(), "EncodingError.invalidCoordinateLength");
    }
  }
}

// The small values make the join easy to follow: the digest is that of the six bytes 01 02 03 04
// 05 06.
TEST(DeviceAttestationBinding, DigestOfTheThreeValuesInOrder) {
  const Bytes challenge = hex("010203");
  const Bytes key = hex("0405");
  const Bytes id = hex("06");
  EXPECT_EQ(hexEncode(DeviceAttestationBinding::clientDataHash(challenge, key, id)),
            "7192385c3c0605de55bb9476ce1d90748190ecb32a8eed7f5207b30cf6a1fe89");

  // As registration uses it: 16 challenge bytes, a COSE key, a 32-byte id.
  Bytes challenge16;
  for (std::uint8_t i = 1; i <= 16; ++i) challenge16.push_back(i);
  // Zero coordinates are no point on P-256, but the encoder checks their lengths and not the
  // curve. The hashed input is 16 + 77 + 32 = 125 bytes.
  const Bytes cose = COSEPublicKeyEncoder::encodeES256(Bytes(32, 0), Bytes(32, 0));
  const Bytes credentialId(32, 0xCC);
  EXPECT_EQ(hexEncode(DeviceAttestationBinding::clientDataHash(challenge16, cose, credentialId)),
            "c481abe88f6a7bc23de07829c1929530327fc13a0de5e0f8be824932c58dc087");
}

TEST(DeviceAttestationBinding, OrderAndFormOfTheValuesCount) {
  const Bytes challenge(16, 0x01);
  const Bytes key = COSEPublicKeyEncoder::encodeES256(generatorX, generatorY);
  const Bytes id(32, 0xCC);
  const auto binding = DeviceAttestationBinding::clientDataHash(challenge, key, id);
  // Swapping values keeps the total at 125 bytes, so the differing digests come from the order
  // alone.
  EXPECT_NE(binding, DeviceAttestationBinding::clientDataHash(id, key, challenge));
  EXPECT_NE(binding, DeviceAttestationBinding::clientDataHash(key, challenge, id));
  // The credential id's base64url text is not its raw bytes.
  const std::string idText = base64URLEncodeBytes(id, false);
  EXPECT_NE(binding, DeviceAttestationBinding::clientDataHash(challenge, key, bytesOf(idText)));
  // No length is checked.
  EXPECT_NO_THROW((void)DeviceAttestationBinding::clientDataHash({}, {}, {}));
}

}  // namespace
}  // namespace kavori
