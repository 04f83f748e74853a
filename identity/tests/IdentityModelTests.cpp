#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "identity/Orbadge.hpp"
#include "identity/Organization.hpp"
#include "identity/Passkey.hpp"
#include "identity/Person.hpp"
#include "identity/PersonAttribute.hpp"

namespace kavori {
namespace {

Organization acme() {
  return Organization("org-1", "Acme", "#FF6600", "https://acme.example/logo.png", "acme.example");
}

Orbadge engineer() {
  return Orbadge("ob-1", acme(), "ada@acme.example", "Engineer");
}

Person personNamed(std::string firstName, std::string familyName) {
  return Person("p-1", std::move(firstName), std::move(familyName), "Full Name", std::nullopt, {},
                {});
}

TEST(IdentityValues, AnyChangedFieldMakesAnotherOrbadge) {
  struct Case {
    const char* change;
    Orbadge orbadge;
  };
  const Case cases[] = {
      {"id", Orbadge("ob-2", acme(), "ada@acme.example", "Engineer")},
      {"job title", Orbadge("ob-1", acme(), "ada@acme.example", "Manager")},
      {"absent e-mail", Orbadge("ob-1", acme(), std::nullopt, "Engineer")},
      {"empty e-mail", Orbadge("ob-1", acme(), "", "Engineer")},
      {"organization id", Orbadge("ob-1",
                                  Organization("org-2", "Acme", "#FF6600",
                                               "https://acme.example/logo.png", "acme.example"),
                                  "ada@acme.example", "Engineer")},
      {"organization name", Orbadge("ob-1",
                                    Organization("org-1", "ACME", "#FF6600",
                                                 "https://acme.example/logo.png", "acme.example"),
                                    "ada@acme.example", "Engineer")},
      {"brand colour", Orbadge("ob-1",
                               Organization("org-1", "Acme", "#ff6600",
                                            "https://acme.example/logo.png", "acme.example"),
                               "ada@acme.example", "Engineer")},
      {"logo moved", Orbadge("ob-1",
                             Organization("org-1", "Acme", "#FF6600",
                                          "https://cdn.acme.example/logo.png", "acme.example"),
                             "ada@acme.example", "Engineer")},
      {"no primary domain", Orbadge("ob-1",
                                    Organization("org-1", "Acme", "#FF6600",
                                                 "https://acme.example/logo.png", std::nullopt),
                                    "ada@acme.example", "Engineer")},
  };
  EXPECT_EQ(engineer(), engineer());
  for (const auto& c : cases) EXPECT_NE(c.orbadge, engineer()) << c.change;

  // Absent and empty are different values, also against each other.
  EXPECT_NE(Orbadge("ob-1", acme(), std::nullopt, "Engineer"),
            Orbadge("ob-1", acme(), "", "Engineer"));
}

TEST(IdentityValues, OrganizationWithoutOptionalFieldsIsAValue) {
  const Organization bare("org-9", "Bare", std::nullopt, std::nullopt, std::nullopt);
  EXPECT_EQ(bare, Organization("org-9", "Bare", std::nullopt, std::nullopt, std::nullopt));
  EXPECT_NE(bare, Organization("org-9", "Bare", "", std::nullopt, std::nullopt));
  // The server's texts come back as sent, even when they are no colour or address.
  const Organization odd("org-9", "Bare", "not a colour", "", "EXAMPLE.com.");
  EXPECT_EQ(odd.brandColor(), "not a colour");
  EXPECT_EQ(odd.logoUrl(), "");
  EXPECT_EQ(odd.primaryDomain(), "EXAMPLE.com.");
}

TEST(IdentityValues, PasskeysDifferByServerRecordEvenWithOneCredential) {
  const Passkey recorded("pk-1", "Y3JlZA", "acme.example", "dXNlcg");
  EXPECT_EQ(recorded, Passkey("pk-1", "Y3JlZA", "acme.example", "dXNlcg"));
  EXPECT_NE(recorded, Passkey("pk-2", "Y3JlZA", "acme.example", "dXNlcg"));
  EXPECT_NE(recorded, Passkey("pk-1", "Y3JlZA", "login.acme.example", "dXNlcg"));
  EXPECT_NE(recorded, Passkey("pk-1", "Y3JlZA", "acme.example", "b3RoZXI"));
}

TEST(PersonInitials, Table) {
  struct Case {
    const char* firstName;
    const char* familyName;
    const char* initials;
  };
  const Case cases[] = {
      // Trimming: spaces, line breaks and every Unicode separator at either end.
      {"  anna ", "\nberg", "AB"},
      {"\r\n\tanna", "berg\r\n", "AB"},
      {"\u00A0ola", "\u3000nordmann", "ON"},  // no-break and ideographic spaces
      // Blank names give nothing, and the other name stands alone.
      {"", "Smith", "S"},
      {" \n \t", "Smith", "S"},
      {"Eva", "", "E"},
      {"Eva", "\u2028\u2029\u0085\v\f", "E"},
      {"", "", ""},
      {"  ", "\n", ""},
      // A character is a whole grapheme cluster.
      {"\u00E9va", "berg", "\u00C9B"},            // precomposed é
      {"e\u0301va", "berg", "E\u0301B"},          // e + combining acute stays one character
      {"a\u0308\u0323x", "o", "A\u0308\u0323O"},  // two combining marks
      {"\U0001F44D\U0001F3FDtom", "lee", "\U0001F44D\U0001F3FDL"},  // skin-tone modifier
      {"\U0001F469\u200D\U0001F469\u200D\U0001F467", "x",
       "\U0001F469\u200D\U0001F469\u200D\U0001F467X"},  // zero-width-joiner sequence
      {"\U0001F1F3\U0001F1F4", "\U0001F1E9\U0001F1EA",
       "\U0001F1F3\U0001F1F4\U0001F1E9\U0001F1EA"},         // flags
      {"\u1100\u1161\u11A8a", "b", "\u1100\u1161\u11A8B"},  // decomposed Hangul syllable
      // Full case mapping without a locale.
      {"\u00DFeta", "weiss", "SSW"},                // ß becomes SS
      {"\uFB01ona", "\u01C6", "FI\u01C4"},          // ligature fi; dž
      {"\u1FB3", "\u0149", "\u0391\u0399\u02BCN"},  // Greek alpha with ypogegrammeni; ŉ
      {"istanbul", "\u0131rmak", "II"},             // no Turkish dotted capital I
      // Characters without an upper case stay as they are.
      {"1st", "#2", "1#"},
      {"\u4E2D\u6587", "\u0661", "\u4E2D\u0661"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(personNamed(c.firstName, c.familyName).initials(), c.initials)
        << "first name \"" << c.firstName << "\", family name \"" << c.familyName << "\"";
  }
}

TEST(PersonInitials, FullNamePlaysNoPart) {
  const Person person("p-1", " ", "", "Ada Lovelace", std::nullopt, {}, {});
  EXPECT_EQ(person.initials(), "");
}

TEST(PersonEquality, OrderPictureAndInstantsCount) {
  const Orbadge other("ob-2", acme(), std::nullopt, "Advisor");
  const Date verified = Date::fromTimeIntervalSince1970(1767225600.0);
  const PersonAttribute mail("at-1", PersonAttributeType::email, "ada@acme.example", verified);
  const PersonAttribute phone("at-2", PersonAttributeType::phone, "+4712345678", verified);
  const auto person = [&](std::optional<Bytes> picture, std::vector<Orbadge> orbadges,
                          std::vector<PersonAttribute> attributes) {
    return Person("p-1", "Ada", "Lovelace", "Ada Lovelace", std::move(picture), std::move(orbadges),
                  std::move(attributes));
  };
  const Person base = person(Bytes{0x89, 'P', 'N', 'G'}, {engineer(), other}, {mail, phone});

  EXPECT_EQ(base, person(Bytes{0x89, 'P', 'N', 'G'}, {engineer(), other}, {mail, phone}));
  EXPECT_NE(base, person(Bytes{0x89, 'P', 'N', 'G'}, {other, engineer()}, {mail, phone}));
  EXPECT_NE(base, person(Bytes{0x89, 'P', 'N', 'G'}, {engineer(), other}, {phone, mail}));
  EXPECT_NE(base, person(Bytes{0x89, 'P', 'N', 'G'}, {engineer()}, {mail, phone}));
  EXPECT_NE(base, person(Bytes{0x89, 'P', 'N', 'H'}, {engineer(), other}, {mail, phone}));
  EXPECT_NE(person(std::nullopt, {}, {}), person(Bytes{}, {}, {}));

  // A change deep inside an Orbadge's organization is a change of the person.
  const Orbadge recoloured(
      "ob-1",
      Organization("org-1", "Acme", "#000000", "https://acme.example/logo.png", "acme.example"),
      "ada@acme.example", "Engineer");
  EXPECT_NE(base, person(Bytes{0x89, 'P', 'N', 'G'}, {recoloured, other}, {mail, phone}));
}

TEST(PersonEquality, AttributesCompareEveryFieldAndTheExactInstant) {
  const Date verified = Date::fromTimeIntervalSince1970(1767225600.0);
  const PersonAttribute mail("at-1", PersonAttributeType::email, "ada@acme.example", verified);
  EXPECT_EQ(mail,
            PersonAttribute("at-1", PersonAttributeType::email, "ada@acme.example", verified));
  EXPECT_NE(mail, PersonAttribute("at-1", PersonAttributeType::email, "ada@acme.example",
                                  verified.addingTimeInterval(0.001)));
  EXPECT_NE(mail,
            PersonAttribute("at-1", PersonAttributeType::phone, "ada@acme.example", verified));
  EXPECT_NE(mail,
            PersonAttribute("at-1", PersonAttributeType::email, "Ada@acme.example", verified));
  EXPECT_NE(mail,
            PersonAttribute("at-2", PersonAttributeType::email, "ada@acme.example", verified));
}

}  // namespace
}  // namespace kavori
