/*
 * Runs JSON answers through the generated operations and checks what their typed readers return.
 * The helpers wrap a payload into a root object, parse it and hand it to executeAnswer, which
 * either yields the operation's Data or throws a DecodingError. From Data the tests walk down
 * through objects, lists, fragments and views conditioned on the typename. They cover null against
 * empty, the error case and path of a mismatch, equality and hashing, and which selection sets an
 * object is recorded as fulfilling.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <unordered_set>

#include "graphql-schema/Execution.hpp"
#include "graphql-schema/generated/GraphQLSchema.hpp"
#include "platform/DecodingError.hpp"

namespace kavori::GraphQLSchema {
namespace {

using nlohmann::json;

// Two kinds of failure can leave this helper. Text that is not JSON makes json::parse throw the
// JSON library's own exception, while JSON that does not fit the operation gives a DecodingError.
// Test data therefore has to be well-formed JSON, or a test that expects a DecodingError sees the
// wrong exception.
template <class Operation>
typename Operation::Data answer(const std::string& data) {
  return graphql::executeAnswer<Operation>(json::parse(data));
}

// The payload is spliced in as raw JSON text, so it must be one complete value: {} becomes
// {"registerDevice":{}}.
RegisterDeviceMutation::Data registerDevice(const std::string& payload) {
  return answer<RegisterDeviceMutation>(R"({"registerDevice":)" + payload + "}");
}

TEST(Execution, NullErrorsAreAbsentAndAnEmptyListIsEmpty) {
  const auto nullErrors =
      registerDevice(R"({"__typename":"RegisterDevicePayload","device":null,"errors":null})")
          .registerDevice();
  EXPECT_FALSE(nullErrors.errors().has_value());
  EXPECT_FALSE(nullErrors.device().has_value());

  const auto emptyErrors = registerDevice(
                               R"({"__typename":"RegisterDevicePayload",
                                   "device":{"__typename":"Device","id":"device-7"},"errors":[]})")
                               .registerDevice();
  // An assertion rather than an expectation, because the next line dereferences the optional and
  // must not run when it is empty.
  ASSERT_TRUE(emptyErrors.errors().has_value());
  EXPECT_TRUE(emptyErrors.errors()->empty());
  ASSERT_TRUE(emptyErrors.device().has_value());
  EXPECT_EQ(emptyErrors.device()->id(), "device-7");
  EXPECT_EQ(emptyErrors.typeName(), "RegisterDevicePayload");

  // A nullable field the answer leaves out reads as absent too.
  EXPECT_FALSE(registerDevice(R"({"__typename":"RegisterDevicePayload"})")
                   .registerDevice()
                   .device()
                   .has_value());
}

// An answer that does not match the selections fails as a whole, with the
// decoding case and the path to the offending value.
TEST(Execution, AMismatchFailsTheWholeAnswer) {
  // The expected path depends on the kind of failure. A missing key is reported at the object that
  // lacks it, so a device without id ends at "device". A null or wrongly typed value is reported
  // at its own key, so an id of 42 ends at "id". A list element adds a step such as "Index 0", and
  // a failure at the root leaves the path empty.
  const struct {
    const char* name;
    std::string data;
    DecodingErrorCase expected;
    CodingPath path;
  } cases[] = {
      {"null non-null root field",
       R"({"registerDevice":null})",
       DecodingErrorCase::valueNotFound,
       {"registerDevice"}},
      {"missing non-null root field", R"({})", DecodingErrorCase::keyNotFound, {}},
      {"present device without id",
       R"({"registerDevice":{"__typename":"P","device":{"__typename":"Device"}}})",
       DecodingErrorCase::keyNotFound,
       {"registerDevice", "device"}},
      {"error entry without typename",
       R"({"registerDevice":{"__typename":"P","errors":[{}]}})",
       DecodingErrorCase::keyNotFound,
       {"registerDevice", "errors", "Index 0"}},
      {"null error entry",
       R"({"registerDevice":{"__typename":"P","errors":[null]}})",
       DecodingErrorCase::valueNotFound,
       {"registerDevice", "errors", "Index 0"}},
      {"id of another kind",
       R"({"registerDevice":{"__typename":"P","device":{"__typename":"Device","id":42}}})",
       DecodingErrorCase::typeMismatch,
       {"registerDevice", "device", "id"}},
      {"object where a list belongs",
       R"({"registerDevice":{"__typename":"P","errors":{"__typename":"X"}}})",
       DecodingErrorCase::typeMismatch,
       {"registerDevice", "errors"}},
      {"list where an object belongs",
       R"({"registerDevice":[]})",
       DecodingErrorCase::typeMismatch,
       {"registerDevice"}},
      {"the view's non-null field null",
       R"({"registerDevice":{"__typename":"P","errors":[
             {"__typename":"InvalidInstallIdError","message":"m","code":null}]}})",
       DecodingErrorCase::valueNotFound,
       {"registerDevice", "errors", "Index 0", "code"}},
      {"data that is no object", R"("data")", DecodingErrorCase::typeMismatch, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      // The result is dropped because the exception has to come from executing the answer, before
      // any field is read. A mismatch that surfaced only in a reader would reach the failure
      // below.
      answer<RegisterDeviceMutation>(c.data);
      ADD_FAILURE() << "the answer was accepted";
    } catch (const DecodingError& error) {
      // The error's description is printed only when the kinds differ. An exception of an
      // unrelated type is not caught here and fails the test.
      EXPECT_EQ(error.kind(), c.expected) << error.description();
      EXPECT_EQ(error.codingPath(), c.path);
    }
  }
}

TEST(Execution, EnumsKeepUnlistedTextsButOnlyTexts) {
  // The type argument is inserted as raw JSON, so a caller who wants a text must bring the quotes:
  // "PHONE" with its quotes gives a string, a bare 7 gives a number.
  const auto attribute = [](const std::string& type) {
    return R"({"me":{"__typename":"Person","id":"p","firstName":"","familyName":"F",
               "fullName":"F","profilePicture":null,"orbadges":[],
               "attributes":[{"__typename":"PersonAttribute","id":"a","type":)" +
           type + R"(,"value":"v","verifiedAt":"2024-05-01T10:00:00.123Z"}]}})";
  };
  const auto me = answer<MeQuery>(attribute(R"("PHONE")")).me();
  // An empty text is a value and stays "", unlike the null profilePicture, which reads as absent.
  EXPECT_EQ(me.firstName(), "");
  EXPECT_FALSE(me.profilePicture().has_value());
  EXPECT_TRUE(me.orbadges().empty());
  ASSERT_EQ(me.attributes().size(), 1u);
  EXPECT_EQ(me.attributes()[0].type().value(), PersonAttributeType::phone);
  EXPECT_EQ(me.attributes()[0].verifiedAt(), "2024-05-01T10:00:00.123Z");

  const auto unlisted = answer<MeQuery>(attribute(R"("phone")")).me().attributes()[0].type();
  EXPECT_TRUE(unlisted.isFallback());
  EXPECT_EQ(unlisted.rawValue(), "phone");

  // The fallback covers unknown texts only. A number or a null in this field fails the answer
  // instead of becoming a fallback.
  for (const char* wrong : {"7", "null"}) {
    EXPECT_THROW(answer<MeQuery>(attribute(wrong)), DecodingError) << wrong;
  }
}

// Message and code are derived from the typename, so a value read back shows which entry it came
// from: for TermsNotAcceptedError they are "said TermsNotAcceptedError" and
// "C-TermsNotAcceptedError". The equality test also searches for these prefixes when it alters a
// payload.
std::string errorEntry(const std::string& typeName) {
  return R"({"__typename":")" + typeName + R"(","message":"said )" + typeName + R"(","code":"C-)" +
         typeName + R"("})";
}

// Which views an error entry offers is decided by its typename through the
// schema: the Error view for every type that implements Error (in the union
// or not), the type's own view for its type, none for a typename the schema
// does not hold.
TEST(Execution, ViewsFollowTheTypenameTable) {
  const struct {
    std::string typeName;
    bool errorView;
    bool ownView;
  } cases[] = {
      {"InvalidInstallIdError", true, true},
      {"TermsNotAcceptedError", true, false},  // the union's other member
      {"ChallengeExpiredError", true, false},  // an Error outside the union
      {"ErrorAddedLaterOnTheServer", false, false},
      {"invalidinstalliderror", false, false},  // typenames are exact
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typeName);
    const auto errors = registerDevice(R"({"__typename":"RegisterDevicePayload","errors":[)" +
                                       errorEntry(c.typeName) + "]}")
                            .registerDevice()
                            .errors();
    // The presence check comes first, so size() is not called on an empty optional, and the
    // assertion ends the test before front() could be called on an empty list.
    ASSERT_TRUE(errors && errors->size() == 1);
    const auto& entry = errors->front();
    EXPECT_EQ(entry.typeName(), c.typeName);
    EXPECT_EQ(entry.asError_Interface().has_value(), c.errorView);
    EXPECT_EQ(entry.asInvalidInstallIdError().has_value(), c.ownView);
    if (c.errorView) {
      EXPECT_EQ(entry.asError_Interface()->message(), "said " + c.typeName);
    }
    if (c.ownView) {
      EXPECT_EQ(entry.asInvalidInstallIdError()->code(), "C-" + c.typeName);
    }
    // What no satisfied condition selects is not even kept.
    const bool kept = entry.dataDict().field("message") != nullptr;
    // The message arrives in each of these answers, but it is stored only when a view that selects
    // it applies. For ErrorAddedLaterOnTheServer no view does, so the lookup gives a null pointer
    // although the server sent the text. In this table each row with an own view also has the
    // Error view, so errorView alone decides the outcome.
    EXPECT_EQ(kept, c.errorView);
  }
}

TEST(Execution, EqualAnswersAreEqualAndHashAlike) {
  const std::string payload =
      R"({"__typename":"RegisterDevicePayload","device":{"__typename":"Device","id":"d"},
          "errors":[)" +
      errorEntry("InvalidInstallIdError") + "]}";
  // Member order in the answer does not matter.
  const std::string reordered =
      R"({"errors":[{"code":"C-InvalidInstallIdError","message":"said InvalidInstallIdError",
                    "__typename":"InvalidInstallIdError"}],
          "device":{"id":"d","__typename":"Device"},"__typename":"RegisterDevicePayload"})";
  const auto a = registerDevice(payload);
  const auto b = registerDevice(reordered);
  EXPECT_EQ(a, b);
  EXPECT_EQ(std::hash<RegisterDeviceMutation::Data>{}(a),
            std::hash<RegisterDeviceMutation::Data>{}(b));
  const auto entryA = a.registerDevice().errors()->front();
  const auto entryB = b.registerDevice().errors()->front();
  // The optionals are dereferenced, so this compares the contents of the two views and not just
  // their presence.
  EXPECT_EQ(*entryA.asInvalidInstallIdError(), *entryB.asInvalidInstallIdError());
  EXPECT_EQ(std::hash<RegisterDeviceMutation::Data::RegisterDevice::Error_SelectionSet>{}(entryA),
            std::hash<RegisterDeviceMutation::Data::RegisterDevice::Error_SelectionSet>{}(entryB));

  // A difference anywhere, also in a field only a view selects, makes them
  // unequal.
  std::string otherCode = payload;
  // Swaps two characters for two, inside the code value, so the payload stays valid JSON and
  // differs in that one field: "C-InvalidInstallIdError" becomes "D-InvalidInstallIdError".
  otherCode.replace(otherCode.find("C-Invalid"), 2, "D-");
  const auto c = registerDevice(otherCode);
  EXPECT_FALSE(a == c);
  EXPECT_FALSE(*a.registerDevice().errors()->front().asInvalidInstallIdError() ==
               *c.registerDevice().errors()->front().asInvalidInstallIdError());
  // A field a view selects only through a type it fulfils (the Error
  // interface's message, for the InvalidInstallIdError view) counts too.
  std::string otherMessage = payload;
  otherMessage.replace(otherMessage.find("said Invalid"), 4, "told");
  const auto d = registerDevice(otherMessage);
  EXPECT_FALSE(*a.registerDevice().errors()->front().asInvalidInstallIdError() ==
               *d.registerDevice().errors()->front().asInvalidInstallIdError());
  std::string otherDevice = payload;
  // The searched text "id":"d" is eight characters long with its quotes and colon, so exactly that
  // member is replaced and the device's id becomes "e".
  otherDevice.replace(otherDevice.find(R"("id":"d")"), 8, R"("id":"e")");
  EXPECT_FALSE(a == registerDevice(otherDevice));

  // The set uses hash and equality together: a and b collapse into one element and c stays apart,
  // which leaves two.
  std::unordered_set<RegisterDeviceMutation::Data> set{a, b, c};
  EXPECT_EQ(set.size(), 2u);
}

// The two orbadges differ in what they fill in. The first has a null email, an empty jobTitle and
// an organization without brandColor, logoUrl and primaryDomain; the second has a value for each
// of these. One answer thus shows both the absent and the present reading of the same fields.
constexpr const char* kMeAnswer = R"({"me":{
  "__typename":"Person","id":"person-1","firstName":"Ada","familyName":"Lovelace",
  "fullName":"Ada Lovelace","profilePicture":"iVBORw0KGgo=",
  "orbadges":[
    {"__typename":"Orbadge","id":"b1","email":null,"jobTitle":"",
     "organization":{"__typename":"Organization","id":"o1","name":"Analytical"}},
    {"__typename":"Orbadge","id":"b2","email":"ada@example.com","jobTitle":"Engineer",
     "organization":{"__typename":"Organization","id":"o2","name":"Engines","brandColor":"#112233",
                     "logoUrl":"https://example.com/logo.png","primaryDomain":"example.com"}}],
  "attributes":[]}})";

TEST(Execution, FragmentReadersReadTheSameDictionaryWhereverTheyAreOffered) {
  const auto me = answer<MeQuery>(kMeAnswer).me();
  EXPECT_EQ(me.fullName(), "Ada Lovelace");
  EXPECT_EQ(me.profilePicture(), "iVBORw0KGgo=");
  const auto orbadges = me.orbadges();
  ASSERT_EQ(orbadges.size(), 2u);
  EXPECT_EQ(orbadges[0].id(), "b1");
  EXPECT_FALSE(orbadges[0].email().has_value());
  EXPECT_EQ(orbadges[0].jobTitle(), "");
  EXPECT_EQ(orbadges[1].email(), "ada@example.com");

  const auto sparse = orbadges[0].organization();
  EXPECT_EQ(sparse.name(), "Analytical");
  // Tests presence, not content: one of the three being present, even as an empty text, would make
  // the condition true and fail the check.
  EXPECT_FALSE(sparse.brandColor() || sparse.logoUrl() || sparse.primaryDomain());

  // The organization's own readers and its OrganizationFields give the same
  // values; so do the Orbadge's readers and its OrbadgeFields.
  const auto full = orbadges[1].organization();
  const OrganizationFields fields = full.fragments().organizationFields();
  EXPECT_EQ(fields.id(), full.id());
  EXPECT_EQ(fields.name(), full.name());
  EXPECT_EQ(fields.brandColor(), full.brandColor());
  EXPECT_EQ(fields.logoUrl(), full.logoUrl());
  EXPECT_EQ(fields.primaryDomain(), "example.com");
  EXPECT_EQ(fields.primaryDomain(), full.primaryDomain());
  const OrbadgeFields orbadge = orbadges[1].fragments().orbadgeFields();
  EXPECT_EQ(orbadge.jobTitle(), orbadges[1].jobTitle());
  // The organization reached through the fragment equals the one reached directly, so the
  // agreement holds for a nested object as well as for plain values.
  EXPECT_EQ(orbadge.organization(), full);
}

TEST(Execution, ListsKeepTheServersOrderAndMayBeEmpty) {
  const auto me = answer<DevicePasskeysQuery>(R"({"me":{"__typename":"Person","id":"p",
      "orbadges":[
        {"__typename":"Orbadge","id":"b1","passkeys":[],"relyingPartyIds":["b.com","a.com","b.com"]},
        {"__typename":"Orbadge","id":"b2","relyingPartyIds":[],"passkeys":[
          {"__typename":"Passkey","id":"k2","credentialId":"c2","rpId":"a.com","userHandle":"u2"},
          {"__typename":"Passkey","id":"k1","credentialId":"c1","rpId":"b.com","userHandle":"u1"}]}]}})")
                      .me();
  const auto orbadges = me.orbadges();
  ASSERT_EQ(orbadges.size(), 2u);
  EXPECT_TRUE(orbadges[0].passkeys().empty());
  // The repeated "b.com" must survive in its place, so the list is neither sorted nor stripped of
  // duplicates. The passkeys below likewise keep k2 before k1.
  EXPECT_EQ(orbadges[0].relyingPartyIds(), (std::vector<std::string>{"b.com", "a.com", "b.com"}));
  const auto passkeys = orbadges[1].passkeys();
  ASSERT_EQ(passkeys.size(), 2u);
  EXPECT_EQ(passkeys[0].id(), "k2");
  EXPECT_EQ(passkeys[1].credentialId(), "c1");
  EXPECT_EQ(passkeys[1].fragments().passkeyFields().userHandle(), "u1");

  // A null among the relyingPartyIds is not skipped: one bad element fails the whole answer.
  EXPECT_THROW(answer<DevicePasskeysQuery>(R"({"me":{"__typename":"Person","id":"p",
      "orbadges":[{"__typename":"Orbadge","id":"b","passkeys":[],"relyingPartyIds":[null]}]}})"),
               DecodingError);
}

TEST(Execution, NullLinksReadAsAbsent) {
  const auto links = answer<AppMetadataQuery>(R"({"appMetadata":{"__typename":"AppMetadata",
      "links":{"__typename":"AppMetadataLinks","termsOfUse":null,
               "privacyPolicy":"https://example.com/privacy"}}})")
                         .appMetadata()
                         .links();
  // A null link does not affect its neighbour, which still reads as a value.
  EXPECT_FALSE(links.termsOfUse().has_value());
  EXPECT_EQ(links.privacyPolicy(), "https://example.com/privacy");
}

TEST(Execution, TheDataDictionaryRecordsWhatTheObjectFulfilled) {
  const auto data = answer<CreatePasskeyCredentialMutation>(R"({"createPasskeyCredential":{
      "__typename":"CreatePasskeyCredentialPayload",
      "credential":{"__typename":"Passkey","id":"k","credentialId":"c","rpId":"r","userHandle":"u"},
      "errors":[{"__typename":"MalformedInputError","code":"BAD","message":"m","field":"rpId"}]}})");
  using Payload = CreatePasskeyCredentialMutation::Data::CreatePasskeyCredential;
  const auto credential = data.createPasskeyCredential().credential();
  ASSERT_TRUE(credential.has_value());
  // One object can fulfil several selection sets: the credential counts both for the operation's
  // own selections and for the PasskeyFields fragment.
  EXPECT_TRUE(credential->dataDict().fulfills(Payload::Credential::selectionSet));
  EXPECT_TRUE(credential->dataDict().fulfills(PasskeyFields::selectionSet));
  const auto entry = data.createPasskeyCredential().errors()->front();
  // Kept in a variable so that begin() and end() below belong to the same object. The elements are
  // pointers, so the comparison is by identity of the selection sets, and it also fixes their
  // order: the entry itself, then the Error view, then the view of its own type.
  const auto fulfilled = entry.dataDict().fulfilledSet();
  EXPECT_EQ(std::vector(fulfilled.begin(), fulfilled.end()),
            (std::vector<const graphql::SelectionSetType*>{
                &Payload::Error_SelectionSet::selectionSet,
                &Payload::Error_SelectionSet::AsError_Interface::selectionSet,
                &Payload::Error_SelectionSet::AsMalformedInputError::selectionSet}));
  EXPECT_EQ(entry.asMalformedInputError()->field(), "rpId");
  // The printed form of the entry includes what its views read, such as field, and puts one space
  // after each colon and comma.
  EXPECT_EQ(
      entry.debugDescription(),
      R"({"__typename": "MalformedInputError", "code": "BAD", "message": "m", "field": "rpId"})");
}

}  // namespace
}  // namespace kavori::GraphQLSchema
