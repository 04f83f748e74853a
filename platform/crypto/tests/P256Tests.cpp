#include <gtest/gtest.h>
#include <openssl/bn.h>

#include <set>
#include <string>

#include "platform/CryptoKitError.hpp"
#include "platform/P256.hpp"
#include "platform/SHA256.hpp"
#include "testing/ES256Oracle.hpp"
#include "testing/Hex.hpp"

namespace kavori {
namespace {

using testing::fromHex;

// The curve's constants as published (SEC 2, FIPS 186-4), apart from the code.
const Bytes fieldPrime =
    fromHex("ffffffff00000001000000000000000000000000ffffffffffffffffffffffff");
const Bytes groupOrder =
    fromHex("ffffffff00000000ffffffffffffffffbce6faada7179e84f3b9cac2fc632551");
const std::string generatorX = "6b17d1f2e12c4247f8bce6e563a440f277037d812deb33a0f4a13945d898c296";
const std::string generatorY = "4fe342e2fe1a7f9b8ee7eb4a7c0f9e162bce33576b315ececbb6406837bf51f5";
const std::string negatedGeneratorY =
    "b01cbd1c01e58065711814b583f061e9d431cca994cea1313449bf97c840ae0a";

Bytes plus(Bytes number, int addend) {
  for (auto it = number.rbegin(); it != number.rend() && addend != 0; ++it) {
    const int sum = *it + addend;
    *it = static_cast<std::uint8_t>(sum & 0xFF);
    addend = sum >> 8;
  }
  return number;
}

// y is the smaller of y and p - y, computed with OpenSSL's own numbers.
bool yIsTheSmallerRoot(ByteView y) {
  BIGNUM* p = BN_bin2bn(fieldPrime.data(), 32, nullptr);
  BIGNUM* value = BN_bin2bn(y.data(), 32, nullptr);
  BIGNUM* other = BN_new();
  BN_sub(other, p, value);
  const bool smaller = BN_cmp(value, other) <= 0;
  BN_free(p);
  BN_free(value);
  BN_free(other);
  return smaller;
}

TEST(SHA256Test, KnownDigests) {
  const struct {
    std::string input;
    std::string digest;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(hexEncode(sha256(bytesOf(c.input))), c.digest) << c.input;
  }
}

TEST(P256PrivateKeyTest, PublicKeyOfKnownScalars) {
  // 1 gives the generator; n - 1 gives its negation, whose y is p - Gy.
  const P256PublicKey one = P256PrivateKey(fromHex(std::string(62, '0') + "01")).publicKey();
  EXPECT_EQ(one.x963Representation()[0], 0x04);
  EXPECT_EQ(hexEncode(one.x()), generatorX);
  EXPECT_EQ(hexEncode(one.y()), generatorY);

  const P256PublicKey minusOne = P256PrivateKey(plus(groupOrder, -1)).publicKey();
  EXPECT_EQ(hexEncode(minusOne.x()), generatorX);
  EXPECT_EQ(hexEncode(minusOne.y()), negatedGeneratorY);
}

TEST(P256PrivateKeyTest, RejectsBytesThatAreNoPrivateKey) {
  const struct {
    const char* name;
    Bytes raw;
    CryptoKitErrorCase expected;
  } cases[] = {
      {"empty", {}, CryptoKitErrorCase::incorrectKeySize},
      {"31 bytes", Bytes(31, 7), CryptoKitErrorCase::incorrectKeySize},
      {"33 bytes", Bytes(33, 7), CryptoKitErrorCase::incorrectKeySize},
      {"zero", Bytes(32, 0), CryptoKitErrorCase::invalidParameter},
      {"the order n", groupOrder, CryptoKitErrorCase::invalidParameter},
      {"n + 1", plus(groupOrder, 1), CryptoKitErrorCase::invalidParameter},
      {"all ones", Bytes(32, 0xFF), CryptoKitErrorCase::invalidParameter},
  };
  for (const auto& c : cases) {
    try {
      const P256PrivateKey key(c.raw);
      ADD_FAILURE() << c.name << " was accepted";
    } catch (const CryptoKitError& error) {
      EXPECT_EQ(error.kind(), c.expected) << c.name;
    }
  }
}

TEST(P256PrivateKeyTest, CompactGenerationChoosesTheSmallerRoot) {
  std::set<std::string> scalars;
  bool sawNonCompact = false;
  for (int i = 0; i < 64; ++i) {
    const P256PrivateKey key = P256PrivateKey::generate(true);
    const P256PublicKey publicKey = key.publicKey();
    EXPECT_TRUE(yIsTheSmallerRoot(publicKey.y()));
    // The key rebuilt from its raw form derives the same point itself.
    EXPECT_EQ(P256PrivateKey(key.rawRepresentation()).publicKey(), publicKey);
    scalars.insert(hexEncode(key.rawRepresentation()));

    sawNonCompact |= !yIsTheSmallerRoot(P256PrivateKey::generate(false).publicKey().y());
  }
  EXPECT_EQ(scalars.size(), 64u);
  // Without the option half of all keys have the larger root: the option is
  // what makes the difference (missing this has odds of 2^-64).
  EXPECT_TRUE(sawNonCompact);
}

TEST(P256PrivateKeyTest, SignaturesAreRawAndVerify) {
  const P256PrivateKey key = P256PrivateKey::generate();
  const auto x963 = key.publicKey().x963Representation();
  for (const std::string& message : {std::string(), std::string("abc"), std::string(1000, 'm')}) {
    const P256Signature signature = key.signature(bytesOf(message));
    EXPECT_TRUE(testing::es256Verifies(x963, signature, bytesOf(message)));
    EXPECT_FALSE(testing::es256Verifies(x963, signature, bytesOf(message + "!")));
    P256Signature swapped{};
    std::copy(signature.begin() + 32, signature.end(), swapped.begin());
    std::copy(signature.begin(), signature.begin() + 32, swapped.begin() + 32);
    EXPECT_FALSE(testing::es256Verifies(x963, swapped, bytesOf(message)));
  }
  // A key rebuilt from its scalar signs for the same public key.
  const P256PrivateKey rebuilt(key.rawRepresentation());
  EXPECT_TRUE(testing::es256Verifies(x963, rebuilt.signature(bytesOf("abc")), bytesOf("abc")));
}

}  // namespace
}  // namespace kavori
