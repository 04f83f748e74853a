#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <thread>
#include <vector>

#include "AppFoundation/Base64URL.hpp"
#include "auth/DPoPProof.hpp"
#include "auth/SessionKey.hpp"
#include "platform/P256.hpp"
#include "testing/ES256Oracle.hpp"
#include "testing/TestSecureEnclave.hpp"

namespace kavori {
namespace {

using Json = nlohmann::ordered_json;
using Case = SessionKey::Backing::Case;

Bytes scalar(std::uint8_t last) {
  Bytes raw(32, 0);
  raw[31] = last;
  return raw;
}

const Bytes groupOrder = [] {
  Bytes out;
  const std::string hex = "ffffffff00000000ffffffffffffffffbce6faada7179e84f3b9cac2fc632551";
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    out.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return out;
}();

bool isBase64URL(const std::string& text) {
  return text.find_first_not_of(
             "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_") ==
         std::string::npos;
}

class SessionKeyTest : public ::testing::Test {
 protected:
  testing::TestSecureEnclave device;
};

TEST_F(SessionKeyTest, MintsInSoftwareWithoutAnEnclave) {
  std::set<Bytes> seen;
  for (int i = 0; i < 8; ++i) {
    const SessionKey key = SessionKey::mint(false);
    ASSERT_EQ(key.backing().kind, Case::software);
    ASSERT_EQ(key.backing().bytes.size(), 32u);
    EXPECT_NO_THROW(P256PrivateKey{key.backing().bytes});
    seen.insert(key.backing().bytes);
  }
  EXPECT_EQ(seen.size(), 8u);
  // The flag decides, not the enclave being at hand.
  EXPECT_EQ(SessionKey::mint(false, device.enclave).backing().kind, Case::software);
}

TEST_F(SessionKeyTest, MintsInTheEnclaveWhenItIsAvailable) {
  const SessionKey key = SessionKey::mint(true, device.enclave);
  ASSERT_EQ(key.backing().kind, Case::secureEnclave);
  const auto rebuilt = device.enclave->p256SigningKey(key.backing().bytes);
  EXPECT_EQ(rebuilt.accessControl(),
            SecAccessControl::create(KeychainAccessibility::afterFirstUnlockThisDeviceOnly,
                                     SecAccessControlFlags::privateKeyUsage));
  EXPECT_EQ(key.publicKeyX963(), rebuilt.publicKey().x963Representation());
  // Using the session key never asks the person.
  (void)key.sign(bytesOf("x"));
  EXPECT_TRUE(device.verifier->prompts().empty());
}

TEST_F(SessionKeyTest, ARefusingEnclaveFailsTheMintAndNeverFallsBackToSoftware) {
  device.masterKey->refuse(true);
  for (const auto& enclave : {device.enclave, std::shared_ptr<const SecureEnclave>()}) {
    try {
      (void)SessionKey::mint(true, enclave);
      ADD_FAILURE() << "a key was minted";
    } catch (const SessionKeyError& error) {
      EXPECT_EQ(error.kind(), SessionKeyErrorCase::enclaveRefused);
      EXPECT_FALSE(error.text().empty());
    }
  }
}

TEST_F(SessionKeyTest, ThumbprintsFollowRFC7638) {
  // The example key of RFC 9449, section 6.1, with its published thumbprint.
  const auto x = base64URLDecode("l8tFrhx-34tV3hRICRDY9zCkDlpBhF42UQUfWVAWBFs");
  const auto y = base64URLDecode("9VE4jf_Ok_o64zbTTlcuNJajHmt6v9TDVrU0CdvGRDA");
  EXPECT_EQ(SessionKey::thumbprint(*x, *y), "0ZcOCORZNYy-DWpqq30jZyJGHTN0d2HglBV3uiguA4I");

  // The scalar 1 holds the generator point; its thumbprint, worked out apart.
  EXPECT_EQ(SessionKey(SessionKey::Backing::software(scalar(1))).thumbprint(),
            "xx0BcA-wMohw8atYDJOe6peGModklG2wRHBlXHMvl0M");

  for (const SessionKey& key : {SessionKey::mint(false), SessionKey::mint(true, device.enclave)}) {
    const std::string thumbprint = key.thumbprint();
    EXPECT_EQ(thumbprint.size(), 43u);
    EXPECT_TRUE(isBase64URL(thumbprint)) << thumbprint;
    EXPECT_EQ(key.thumbprint(), thumbprint);
  }
}

TEST_F(SessionKeyTest, SignaturesVerifyAgainstThePublicKey) {
  for (const SessionKey& key : {SessionKey::mint(false), SessionKey::mint(true, device.enclave)}) {
    const auto x963 = key.publicKeyX963();
    EXPECT_EQ(x963[0], 0x04);
    const P256Signature signature = key.sign(bytesOf("signed bytes"));
    EXPECT_TRUE(testing::es256Verifies(x963, signature, bytesOf("signed bytes")));
    EXPECT_FALSE(testing::es256Verifies(x963, signature, bytesOf("other bytes")));
  }
}

// Each operation rebuilds its own platform key, so one key serves many
// threads at once.
TEST_F(SessionKeyTest, OperationsOnOneKeyMayRunAtOnce) {
  for (const SessionKey& key : {SessionKey::mint(false), SessionKey::mint(true, device.enclave)}) {
    const std::string thumbprint = key.thumbprint();
    const auto x963 = key.publicKeyX963();
    std::vector<int> good(8, 0);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < good.size(); ++t) {
      threads.emplace_back([&, t] {
        for (int i = 0; i < 10; ++i) {
          const std::string message =
              "thread " + std::to_string(t) + " message " + std::to_string(i);
          good[t] += key.thumbprint() == thumbprint &&
                     testing::es256Verifies(x963, key.sign(bytesOf(message)), bytesOf(message));
        }
      });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(good, std::vector<int>(8, 10));
  }
}

// Every way the stored bytes can stop rebuilding a key, and every operation.
TEST_F(SessionKeyTest, AKeyThatDoesNotRebuildFailsEveryOperationAsUnusable) {
  const SessionKey enclaveKey = SessionKey::mint(true, device.enclave);
  const Bytes blob = enclaveKey.backing().bytes;
  testing::TestSecureEnclave otherDevice;
  otherDevice.masterKey->becomeAnotherDevice(0x99);
  testing::TestSecureEnclave lockedDevice;
  lockedDevice.masterKey->refuse(true);

  const struct {
    const char* name;
    SessionKey key;
  } unusable[] = {
      {"software, 31 bytes", SessionKey(SessionKey::Backing::software(Bytes(31, 1)))},
      {"software, 33 bytes", SessionKey(SessionKey::Backing::software(Bytes(33, 1)))},
      {"software, zero", SessionKey(SessionKey::Backing::software(Bytes(32, 0)))},
      {"software, the group order", SessionKey(SessionKey::Backing::software(groupOrder))},
      {"enclave key on another device",
       SessionKey(SessionKey::Backing::secureEnclave(blob), otherDevice.enclave)},
      {"enclave key on a device without its master key",
       SessionKey(SessionKey::Backing::secureEnclave(blob), lockedDevice.enclave)},
      {"enclave key without an enclave", SessionKey(SessionKey::Backing::secureEnclave(blob))},
      {"enclave key, cut short",
       SessionKey(SessionKey::Backing::secureEnclave(Bytes(blob.begin(), blob.end() - 1)),
                  device.enclave)},
      {"software scalar as an enclave key",
       SessionKey(SessionKey::Backing::secureEnclave(scalar(1)), device.enclave)},
  };
  const URL url = *URL::parse("https://auth.example.com/connect/token");
  const std::pair<const char*, std::function<void(const SessionKey&)>> operations[] = {
      {"thumbprint", [](const SessionKey& k) { (void)k.thumbprint(); }},
      {"publicKeyX963", [](const SessionKey& k) { (void)k.publicKeyX963(); }},
      {"sign", [](const SessionKey& k) { (void)k.sign(bytesOf("x")); }},
      {"proof",
       [&](const SessionKey& k) { (void)DPoPProof(k, "POST", url, std::nullopt, Date{}, "id"); }},
      {"proof with token",
       [&](const SessionKey& k) { (void)DPoPProof(k, "GET", url, "token", Date{}, "id"); }},
  };
  for (const auto& c : unusable) {
    for (const auto& [operation, run] : operations) {
      try {
        run(c.key);
        ADD_FAILURE() << c.name << ": " << operation << " succeeded";
      } catch (const SessionKeyError& error) {
        EXPECT_EQ(error.kind(), SessionKeyErrorCase::keyUnusable) << c.name << ": " << operation;
        EXPECT_FALSE(error.text().empty());
      }
    }
  }
  // The key itself is fine where it was made.
  EXPECT_NO_THROW((void)enclaveKey.thumbprint());
}

TEST_F(SessionKeyTest, EqualityIsTheCaseAndTheBytes) {
  const Bytes bytes = scalar(7);
  const SessionKey software(SessionKey::Backing::software(bytes));
  EXPECT_EQ(software, SessionKey(SessionKey::Backing::software(bytes), device.enclave));
  EXPECT_NE(software, SessionKey(SessionKey::Backing::secureEnclave(bytes)));
  EXPECT_NE(software, SessionKey(SessionKey::Backing::software(scalar(8))));
}

TEST_F(SessionKeyTest, EncodesAsTheCaseWithItsPayloadInStandardBase64) {
  const SessionKey key(SessionKey::Backing::software(Bytes{0xFB, 0xFF, 0x01, 0x02}));
  EXPECT_EQ(key.toJSON().dump(), R"({"backing":{"software":{"_0":"+/8BAg=="}}})");
  const SessionKey enclaveKey(SessionKey::Backing::secureEnclave(Bytes{0x00}));
  EXPECT_EQ(enclaveKey.toJSON().dump(), R"({"backing":{"secureEnclave":{"_0":"AA=="}}})");

  for (const SessionKey& original :
       {SessionKey::mint(false), SessionKey::mint(true, device.enclave)}) {
    const SessionKey decoded =
        SessionKey::fromJSON(Json::parse(original.toJSON().dump()), device.enclave);
    EXPECT_EQ(decoded, original);
    EXPECT_EQ(decoded.thumbprint(), original.thumbprint());
  }
}

TEST_F(SessionKeyTest, DecodingNamesWhatIsWrongAndWhere) {
  const struct {
    const char* json;
    DecodingErrorCase expected;
    CodingPath path;
    // The debug description (type mismatches) or the missing key; checked
    // when given.
    const char* detail;
  } cases[] = {
      {R"({"backing":{"software":{"_0":"AQ=="},"secureEnclave":{"_0":"AQ=="}}})",
       DecodingErrorCase::typeMismatch,
       {"sessionKey", "backing"},
       "Invalid number of keys found, expected one."},
      {R"({"backing":{}})",
       DecodingErrorCase::typeMismatch,
       {"sessionKey", "backing"},
       "Invalid number of keys found, expected one."},
      {R"({"backing":{"hardware":{"_0":"AQ=="}}})",
       DecodingErrorCase::typeMismatch,
       {"sessionKey", "backing"},
       "Invalid number of keys found, expected one."},
      {R"({"backing":{"software":{}}})",
       DecodingErrorCase::keyNotFound,
       {"sessionKey", "backing", "software"},
       "_0"},
      {R"({"backing":{"software":{"0":"AQ=="}}})",
       DecodingErrorCase::keyNotFound,
       {"sessionKey", "backing", "software"},
       "_0"},
      {R"({})", DecodingErrorCase::keyNotFound, {"sessionKey"}, "backing"},
      {R"({"backing":{"software":{"_0":"AQ"}}})",
       DecodingErrorCase::dataCorrupted,
       {"sessionKey", "backing", "software", "_0"},
       nullptr},
      {R"({"backing":{"software":{"_0":7}}})",
       DecodingErrorCase::typeMismatch,
       {"sessionKey", "backing", "software", "_0"},
       nullptr},
      {R"({"backing":{"software":{"_0":null}}})",
       DecodingErrorCase::valueNotFound,
       {"sessionKey", "backing", "software", "_0"},
       nullptr},
      {R"({"backing":"software"})",
       DecodingErrorCase::typeMismatch,
       {"sessionKey", "backing"},
       nullptr},
      {R"([])", DecodingErrorCase::typeMismatch, {"sessionKey"}, nullptr},
  };
  for (const auto& c : cases) {
    try {
      (void)SessionKey::fromJSON(Json::parse(c.json), device.enclave, {"sessionKey"});
      ADD_FAILURE() << c.json << " decoded";
    } catch (const DecodingError& error) {
      EXPECT_EQ(error.kind(), c.expected) << c.json;
      EXPECT_EQ(error.codingPath(), c.path) << c.json;
      if (c.detail) {
        EXPECT_EQ(c.expected == DecodingErrorCase::keyNotFound ? error.subject()
                                                               : error.debugDescription(),
                  c.detail)
            << c.json;
      }
    }
  }
}

TEST_F(SessionKeyTest, DecodingIgnoresMembersThatNameNoCase) {
  const SessionKey key = SessionKey::fromJSON(
      Json::parse(R"({"backing":{"note":1,"software":{"_0":"AQI=","extra":true}},"more":[]})"),
      device.enclave);
  EXPECT_EQ(key, SessionKey(SessionKey::Backing::software(Bytes{1, 2})));
}

// Decoding cannot be written without the enclave: a key decoded without it
// could never be used, and its session would be ended as if the key were lost.
template <class... Arguments>
concept DecodesFrom = requires(Arguments... arguments) {
  SessionKey::fromJSON(arguments...);
};
static_assert(!DecodesFrom<Json>);
static_assert(DecodesFrom<Json, std::shared_ptr<const SecureEnclave>>);

TEST_F(SessionKeyTest, DecodingNeedsTheEnclaveAndADecodedEnclaveKeyIsUsable) {
  const SessionKey original = SessionKey::mint(true, device.enclave);
  const Json json = Json::parse(original.toJSON().dump());
  EXPECT_THROW((void)SessionKey::fromJSON(json, nullptr), std::invalid_argument);

  const SessionKey decoded = SessionKey::fromJSON(json, device.enclave);
  EXPECT_EQ(decoded.thumbprint(), original.thumbprint());
  const Bytes data = bytesOf("signed");
  EXPECT_TRUE(testing::es256Verifies(original.publicKeyX963(), decoded.sign(data), data));
}

}  // namespace
}  // namespace kavori
