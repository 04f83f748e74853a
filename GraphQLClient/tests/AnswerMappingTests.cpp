#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Answers.hpp"
#include "GraphQLClient/AnswerMapping.hpp"
#include "graphql-schema/Execution.hpp"

namespace kavori {
namespace {

using json = nlohmann::json;
using namespace answers;
using GraphQLSchema::DevicePasskeysQuery;
using GraphQLSchema::MeQuery;

Person personOf(const json& answer) {
  return personFromMeAnswer(graphql::executeAnswer<MeQuery>(answer["data"]));
}
PasskeyListing listingOf(const json& answer, const std::string& deviceId = "device-1") {
  return passkeyListingFromAnswer(graphql::executeAnswer<DevicePasskeysQuery>(answer["data"]),
                                  deviceId);
}

TEST(AnswerMappingTest, APictureIsStrictStandardBase64OrNone) {
  struct Row {
    json picture;
    std::optional<Bytes> expected;
  };
  const std::vector<Row> rows = {
      {nullptr, std::nullopt},
      {"", Bytes{}},
      {"AAEC/w==", Bytes{0x00, 0x01, 0x02, 0xFF}},
      {"aGk=", bytesOf("hi")},
      {"aGk", std::nullopt},       // padding left out
      {"aG k=", std::nullopt},     // white space
      {"aGk=\n", std::nullopt},    // a line break
      {"AAEC_w==", std::nullopt},  // the URL alphabet
      {"aGk==", std::nullopt},     // padding too long
      {"a=Gk", std::nullopt},      // padding inside
      {"aGl=", std::nullopt},      // bits after the last byte
      {"not base64!", std::nullopt},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(personOf(me("p", {}, {}, row.picture)).profilePicture(), row.expected)
        << row.picture.dump();
  }
}

TEST(AnswerMappingTest, APersonCopiesNamesAndOrbadgesAndKeepsOnlyReadableAttributes) {
  json bare = orbadge("o-2", "org-2");
  bare["email"] = nullptr;
  bare["organization"] = {{"__typename", "Organization"}, {"id", "org-2"}, {"name", "Bare"}};
  const Person person = personOf(
      me("p-1", {orbadge("o-1"), bare},
         {attribute("a-1", "EMAIL", "2024-05-01T12:30:45.123Z"),
          attribute("a-2", "FAX", "2024-05-01T12:30:45Z"), attribute("a-3", "PHONE", "2024-05-01"),
          attribute("a-4", "EMAIL", "2024-05-01T12:30:45"),
          attribute("a-5", "PHONE", "2024-05-01T14:30:45+02:00"),
          attribute("a-6", "EMAIL", "yesterday")}));

  EXPECT_EQ(person.id(), "p-1");
  EXPECT_EQ(person.firstName(), "Ada");
  EXPECT_EQ(person.familyName(), "Lovelace");
  EXPECT_EQ(person.fullName(), "Ada Lovelace");
  ASSERT_EQ(person.orbadges().size(), 2u);
  EXPECT_EQ(person.orbadges()[0],
            Orbadge("o-1", Organization("org-1", "Acme", "#112233", std::nullopt, "acme.test"),
                    "ada@acme.test", "Engineer"));
  EXPECT_EQ(person.orbadges()[1],
            Orbadge("o-2", Organization("org-2", "Bare", std::nullopt, std::nullopt, std::nullopt),
                    std::nullopt, "Engineer"));

  ASSERT_EQ(person.attributes().size(), 2u);
  EXPECT_EQ(person.attributes()[0].id(), "a-1");
  EXPECT_EQ(person.attributes()[0].type(), PersonAttributeType::email);
  EXPECT_NEAR(person.attributes()[0].verifiedAt().timeIntervalSince1970(), 1714566645.123, 1e-6)
      << "the milliseconds are kept";
  EXPECT_EQ(person.attributes()[1].id(), "a-5");
  EXPECT_EQ(person.attributes()[1].type(), PersonAttributeType::phone);
  EXPECT_EQ(person.attributes()[1].verifiedAt().timeIntervalSince1970(), 1714566645.0);
}

TEST(AnswerMappingTest, AListingTakesItsSlotsFromTheAnswerAndItsDeviceFromTheCaller) {
  const PasskeyListing listing = listingOf(devicePasskeys(
      "someone-else",
      {listedOrbadge(
           "o-1", {passkey("pk-1", "a.test"), passkey("pk-2", "a.test"), passkey("pk-3", "b.test")},
           {"a.test", "c.test", "a.test"}),
       listedOrbadge("o-2"), listedOrbadge("o-1", {}, {"c.test", "d.test"})}));

  EXPECT_EQ(listing.deviceId(), "device-1");
  EXPECT_EQ(listing.passkeys(),
            (PasskeyListing::Passkeys{
                {PasskeySlot("o-1", "a.test"), Passkey("pk-2", "cred-a.test", "a.test", "uh")},
                {PasskeySlot("o-1", "b.test"), Passkey("pk-3", "cred-b.test", "b.test", "uh")}}))
      << "the later passkey of a slot wins; one not wanted still counts";
  EXPECT_EQ(listing.wanted(),
            (PasskeyListing::Slots{PasskeySlot("o-1", "a.test"), PasskeySlot("o-1", "c.test"),
                                   PasskeySlot("o-1", "d.test")}));

  const PasskeyListing empty = listingOf(devicePasskeys("p", {}), "device-7");
  EXPECT_EQ(empty, PasskeyListing("device-7", {}, {}));
}

}  // namespace
}  // namespace kavori
