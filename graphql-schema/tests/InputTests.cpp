/*
 * Checks the JSON that the generated input types write and how their optional fields behave. Such
 * a field is absent, null or a value: absent leaves the member out, null writes null. The tests
 * compare whole JSON texts, then look into the input dictionary behind them, which still lists
 * absent fields, and end with equality and the three states themselves.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphql-schema/generated/GraphQLSchema.hpp"

namespace kavori::GraphQLSchema {
namespace {

using graphql::GraphQLNullable;
using Text = GraphQLNullable<std::string>;
using Flag = GraphQLNullable<bool>;

// Only the lengths matter: the credential test checks that 103 and 43 characters come out again.
const std::string kPublicKey(103, 'k');
const std::string kCredentialId(43, 'c');

// Made through the factory named after the member it sets, so the JSON object holds that single
// member.
DeviceAttestationInput macAttestation() {
  return DeviceAttestationInput::appleMacAppAttestation(
      AppleMacAppAttestationInput("a2V5SWQ", "YXR0ZXN0YXRpb24"));
}

// What each input writes, byte for byte (members in declaration order here;
// the request body sorts them).
TEST(Inputs, WriteAbsentNullAndValuesAsTheirStatesSay) {
  // ordered_json keeps members in the order they were inserted, which lets dump() show the order
  // each input writes. A plain nlohmann::json sorts its keys and would put appVersion before
  // installId.
  const struct {
    const char* name;
    nlohmann::ordered_json written;
    const char* expected;
  } cases[] = {
      {"metadata all missing: nulls, and no biometricUnlock",
       RegisterDeviceInput("install", Text::null(), Text::null(), Text::null(), Text::null(),
                           Text::null(), Flag::absent())
           .jsonValue(),
       R"({"installId":"install","appVersion":null,"osVersion":null,"model":null,"locale":null,"timeZone":null})"},
      {"a present but empty text stays a text",
       RegisterDeviceInput("", "", Text::orNull(std::nullopt), "Mac14,2", "da_DK", "UTC",
                           Flag::absent())
           .jsonValue(),
       R"({"installId":"","appVersion":"","osVersion":null,"model":"Mac14,2","locale":"da_DK","timeZone":"UTC"})"},
      {"sighting without a Boolean",
       MarkDeviceSeenInput("d", Flag::orAbsent(std::nullopt)).jsonValue(), R"({"deviceId":"d"})"},
      {"sighting with true", MarkDeviceSeenInput("d", true).jsonValue(),
       R"({"deviceId":"d","biometricUnlock":true})"},
      {"sighting with an explicit null", MarkDeviceSeenInput("d", Flag::null()).jsonValue(),
       R"({"deviceId":"d","biometricUnlock":null})"},
      {"challenge request always with rpId",
       RequestPasskeyChallengeInput("d", "b", "example.com").jsonValue(),
       R"({"deviceId":"d","orbadgeId":"b","rpId":"example.com"})"},
      {"personal challenge", RequestPersonalPasskeyChallengeInput("d").jsonValue(),
       R"({"deviceId":"d"})"},
      {"one-of: exactly its one member", macAttestation().jsonValue(),
       R"({"appleMacAppAttestation":{"keyId":"a2V5SWQ","attestationObject":"YXR0ZXN0YXRpb24"}})"},
      {"personal passkey never with attestation",
       RegisterPersonalPasskeyInput("d", "pk", "cid", "ch",
                                    GraphQLNullable<DeviceAttestationInput>::absent())
           .jsonValue(),
       R"({"deviceId":"d","devicePublicKey":"pk","credentialId":"cid","challenge":"ch"})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.written.dump(), c.expected) << c.name;
  }
}

TEST(Inputs, ACredentialWritesSixMembersOrSevenWithItsAttestation) {
  const CreatePasskeyCredentialInput without("b", "d", kPublicKey, kCredentialId, "challenge",
                                             GraphQLNullable<DeviceAttestationInput>::absent(),
                                             "example.com");
  const CreatePasskeyCredentialInput with("b", "d", kPublicKey, kCredentialId, "challenge",
                                          macAttestation(), "example.com");
  const auto a = without.jsonValue();
  const auto b = with.jsonValue();
  // The input has seven fields, and the absent attestation is left out rather than written as
  // null.
  EXPECT_EQ(a.size(), 6u);
  EXPECT_FALSE(a.contains("attestation"));
  ASSERT_EQ(b.size(), 7u);
  ASSERT_EQ(b["attestation"].size(), 1u);
  EXPECT_EQ(b["attestation"]["appleMacAppAttestation"].size(), 2u);
  EXPECT_EQ(b["devicePublicKey"].get<std::string>().size(), 103u);
  EXPECT_EQ(b["credentialId"].get<std::string>().size(), 43u);

  // The input dictionary holds every field, the absent one included, in
  // declaration order.
  std::vector<std::string> fields;
  for (const auto& entry : without.inputDict().entries()) fields.emplace_back(entry.field);
  EXPECT_EQ(fields, (std::vector<std::string>{"orbadgeId", "deviceId", "devicePublicKey",
                                              "credentialId", "challenge", "attestation", "rpId"}));
  // The entry is found and carries the absent state, so leaving the member out happens when the
  // JSON is written, not when the dictionary is built.
  EXPECT_TRUE(without.inputDict().value("attestation")->isAbsent());
}

TEST(Inputs, EqualWhenTheirJSONIs) {
  EXPECT_EQ(MarkDeviceSeenInput("d", Flag::absent()), MarkDeviceSeenInput("d", Flag::absent()));
  // Equal inputs must also give equal hashes.
  EXPECT_EQ(MarkDeviceSeenInput("d", true).hashValue(), MarkDeviceSeenInput("d", true).hashValue());
  // Absent and null are different requests.
  EXPECT_FALSE(MarkDeviceSeenInput("d", Flag::absent()) == MarkDeviceSeenInput("d", Flag::null()));
  // False is a value that gets sent, so it must not be confused with a field left out.
  EXPECT_FALSE(MarkDeviceSeenInput("d", false) == MarkDeviceSeenInput("d", Flag::absent()));
}

TEST(Inputs, TheThreeStatesStayApart) {
  // Default construction gives the absent state; null has to be asked for.
  const Text absent;
  const Text null = Text::null();
  const Text value = std::string("x");
  EXPECT_TRUE(absent.isAbsent() && !absent.isNull() && !absent.hasValue());
  EXPECT_TRUE(null.isNull() && !null.isAbsent() && !null.hasValue());
  EXPECT_TRUE(value.hasValue() && value.value() == "x");
  EXPECT_FALSE(absent == null);
  // An empty optional can mean either state, and the caller picks by function: nullopt becomes
  // null through orNull and absent through orAbsent. A filled optional becomes a value, as the
  // last line shows for "x".
  EXPECT_EQ(Text::orNull(std::nullopt), null);
  EXPECT_EQ(Text::orAbsent(std::nullopt), absent);
  EXPECT_EQ(Text::orAbsent(std::string("x")), value);
}

}  // namespace
}  // namespace kavori::GraphQLSchema
