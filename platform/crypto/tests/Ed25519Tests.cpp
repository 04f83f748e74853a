#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/Ed25519.hpp"
#include "testing/Hex.hpp"

namespace kavori {
namespace {

using testing::fromHex;

// RFC 8032, section 7.1, tests 1 and 2.
const Bytes key1 = fromHex("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");
const Bytes message1;
const Bytes signature1 = fromHex(
    "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b4"
    "6bd25bf5f0595bbe24655141438e7a100b");
const Bytes key2 = fromHex("3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c");
const Bytes message2 = fromHex("72");
const Bytes signature2 = fromHex(
    "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d"
    "8c387b2eaeb4302aeeb00d291612bb0c00");

Ed25519PublicKey key(const Bytes& raw) {
  return *Ed25519PublicKey::fromRaw(raw);
}

TEST(Ed25519Test, ThePublishedSignaturesVerify) {
  EXPECT_TRUE(key(key1).isValidSignature(signature1, message1));
  EXPECT_TRUE(key(key2).isValidSignature(signature2, message2));
}

TEST(Ed25519Test, AnythingButTheSignedMessageUnderItsKeyIsRefused) {
  Bytes flipped = signature2;
  flipped[10] ^= 0x01;
  Bytes highS = signature2;
  highS[63] |= 0xF0;  // S far beyond the group order: not canonical
  struct Case {
    const char* name;
    Bytes key;
    Bytes signature;
    Bytes message;
  };
  const Case cases[] = {
      {"a flipped bit", key2, flipped, message2},
      {"another message", key2, signature2, fromHex("73")},
      {"another key", key1, signature2, message2},
      {"S not reduced", key2, highS, message2},
      {"a short signature", key2, Bytes(signature2.begin(), signature2.end() - 1), message2},
      {"a long signature", key2,
       [&] {
         Bytes b = signature2;
         b.push_back(0);
         return b;
       }(),
       message2},
      {"no signature", key2, {}, message2},
      {"a key that is no point", Bytes(32, 0xFF), signature2, message2},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(key(c.key).isValidSignature(c.signature, c.message)) << c.name;
  }
}

TEST(Ed25519Test, AKeyIsThirtyTwoBytes) {
  EXPECT_FALSE(Ed25519PublicKey::fromRaw(Bytes(31, 1)));
  EXPECT_FALSE(Ed25519PublicKey::fromRaw(Bytes(33, 1)));
  EXPECT_FALSE(Ed25519PublicKey::fromRaw(Bytes{}));
  const auto raw = key(key1).rawRepresentation();
  EXPECT_EQ(Bytes(raw.begin(), raw.end()), key1);
}

}  // namespace
}  // namespace kavori
