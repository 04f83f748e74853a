/*
 * Tests the generated operations from their document texts to the request bodies built from them.
 * The first tests compare definitions, fragments and joined documents with literal texts, the next
 * ones cover variables, equality and hashing, and the last ones check the JSON body. The final
 * test writes bodies to a temporary directory and passes them to an external validator run by
 * Node, so it needs Node and the validator script at run time.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unordered_set>

#include "graphql-schema/RequestBody.hpp"
#include "graphql-schema/generated/GraphQLSchema.hpp"
#include "testing/TempDir.hpp"

namespace kavori::GraphQLSchema {
namespace {

using graphql::GraphQLNullable;
using graphql::OperationKind;

// The texts as the server expects them, written out here rather than read
// from the documents, so that a changed document fails.
constexpr std::string_view kPasskeyFields =
    "fragment PasskeyFields on Passkey { __typename id credentialId rpId userHandle }";
// Spreads OrganizationFields, so a document that uses this fragment has to carry that one as well.
constexpr std::string_view kOrbadgeFields =
    "fragment OrbadgeFields on Orbadge { __typename id email jobTitle organization { __typename "
    "...OrganizationFields } }";
constexpr std::string_view kOrganizationFields =
    "fragment OrganizationFields on Organization { __typename id name brandColor logoUrl "
    "primaryDomain }";
constexpr std::string_view kPersonAttributeFields =
    "fragment PersonAttributeFields on PersonAttribute { __typename id type value verifiedAt }";

// What an operation type says of its document.
struct Document {
  std::string_view operationName;
  OperationKind kind;
  std::string_view definition;
  std::string_view queryDocument;
};

// Reads only static members, so no operation has to be constructed and no variables are needed.
template <class Operation>
Document documentOf() {
  return {Operation::operationName, Operation::operationKind, Operation::definition,
          Operation::queryDocument};
}

TEST(Documents, EveryTextIsTheServersTextByteForByte) {
  // Texts with fragments are named here because they appear twice in the table: alone as the
  // definition, and as the start of the sent document.
  const std::string me =
      "query Me { me { __typename id firstName familyName fullName profilePicture orbadges { "
      "__typename ...OrbadgeFields } attributes { __typename ...PersonAttributeFields } } }";
  const std::string devicePasskeys =
      "query DevicePasskeys($deviceId: ID!) { me { __typename id orbadges { __typename id "
      "passkeys(deviceId: $deviceId) { __typename ...PasskeyFields } relyingPartyIds } } }";
  const std::string createPasskeyCredential =
      "mutation CreatePasskeyCredential($input: CreatePasskeyCredentialInput!) { "
      "createPasskeyCredential(input: $input) { __typename credential { __typename "
      "...PasskeyFields } errors { __typename ... on Error { code message } ... on "
      "MalformedInputError { field } } } }";
  const std::string nl = "\n";
  // Each row pairs the generated constants with literal expectations. An empty `sent` means the
  // document has no fragments and equals its definition. A `definitionLength` of 0 means the
  // length is not checked.
  const struct {
    Document actual;
    std::string_view name;
    OperationKind kind;
    std::string definition;
    std::string sent;
    std::size_t definitionLength;
  } cases[] = {
      {documentOf<AppMetadataQuery>(), "AppMetadata", OperationKind::query,
       "query AppMetadata { appMetadata { __typename links { __typename termsOfUse privacyPolicy "
       "} } }",
       "", 0},
      {documentOf<MeQuery>(), "Me", OperationKind::query, me,
       me + nl + std::string(kOrbadgeFields) + nl + std::string(kOrganizationFields) + nl +
           std::string(kPersonAttributeFields),
       0},
      {documentOf<DevicePasskeysQuery>(), "DevicePasskeys", OperationKind::query, devicePasskeys,
       devicePasskeys + nl + std::string(kPasskeyFields), 0},
      {documentOf<RegisterDeviceMutation>(), "RegisterDevice", OperationKind::mutation,
       "mutation RegisterDevice($input: RegisterDeviceInput!) { registerDevice(input: $input) { "
       "__typename device { __typename id } errors { __typename ... on Error { message } ... on "
       "InvalidInstallIdError { code } } } }",
       "", 212},
      {documentOf<MarkDeviceSeenMutation>(), "MarkDeviceSeen", OperationKind::mutation,
       "mutation MarkDeviceSeen($input: MarkDeviceSeenInput!) { markDeviceSeen(input: $input) { "
       "__typename errors { __typename ... on Error { message } ... on DeviceNotFoundError { code "
       "} } } }",
       "", 185},
      {documentOf<RequestPasskeyChallengeMutation>(), "RequestPasskeyChallenge",
       OperationKind::mutation,
       "mutation RequestPasskeyChallenge($input: RequestPasskeyChallengeInput!) { "
       "requestPasskeyChallenge(input: $input) { __typename challenge expiresAt errors { "
       "__typename ... on Error { code message } } } }",
       "", 201},
      {documentOf<CreatePasskeyCredentialMutation>(), "CreatePasskeyCredential",
       OperationKind::mutation, createPasskeyCredential,
       createPasskeyCredential + nl + std::string(kPasskeyFields), 261},
      {documentOf<RequestPersonalPasskeyChallengeMutation>(), "RequestPersonalPasskeyChallenge",
       OperationKind::mutation,
       "mutation RequestPersonalPasskeyChallenge($input: RequestPersonalPasskeyChallengeInput!) { "
       "requestPersonalPasskeyChallenge(input: $input) { __typename challenge expiresAt errors { "
       "__typename ... on Error { code message } } } }",
       "", 225},
      {documentOf<RegisterPersonalPasskeyMutation>(), "RegisterPersonalPasskey",
       OperationKind::mutation,
       "mutation RegisterPersonalPasskey($input: RegisterPersonalPasskeyInput!) { "
       "registerPersonalPasskey(input: $input) { __typename personalPasskey { __typename "
       "credentialId userHandle } errors { __typename ... on Error { code message } ... on "
       "MalformedInputError { field } } } }",
       "", 273},
  };
  for (const auto& c : cases) {
    // All rows run through the same lines, so a failure needs the operation's name to show which
    // row it belongs to.
    SCOPED_TRACE(std::string(c.name));
    EXPECT_EQ(c.actual.operationName, c.name);
    EXPECT_EQ(c.actual.kind, c.kind);
    EXPECT_EQ(c.actual.definition, c.definition);
    // Without fragments the definition is sent unchanged.
    EXPECT_EQ(c.actual.queryDocument, c.sent.empty() ? c.definition : c.sent);
    // A second check that is independent of the literal above: an accidental edit made to both
    // texts alike would still change the length.
    if (c.definitionLength) {
      EXPECT_EQ(c.actual.definition.size(), c.definitionLength);
    }
    if (c.sent.empty()) {
      // Line feeds appear only as separators between a definition and its fragments, so a document
      // without fragments has none.
      EXPECT_EQ(c.actual.queryDocument.find('\n'), std::string_view::npos);
    }
    // The separator stands between parts and is not added after the last one.
    EXPECT_NE(c.actual.queryDocument.back(), '\n');
  }
}

// Checks the pieces separately from the joined texts, so a failure shows whether a fragment, the
// list or the joining is at fault.
TEST(Documents, FragmentsAreJoinedFromTheListWithSingleLineFeeds) {
  EXPECT_EQ(PasskeyFields::fragmentDefinition, kPasskeyFields);
  EXPECT_EQ(PasskeyFields::fragmentDefinition.size(), 80u);
  EXPECT_EQ(OrbadgeFields::fragmentDefinition, kOrbadgeFields);
  EXPECT_EQ(OrganizationFields::fragmentDefinition, kOrganizationFields);
  EXPECT_EQ(PersonAttributeFields::fragmentDefinition, kPersonAttributeFields);

  // The list is flat: Me names OrganizationFields because OrbadgeFields
  // spreads it, and the fragment's text does not contain it.
  EXPECT_EQ(MeQuery::fragmentDefinitions,
            (std::array{kOrbadgeFields, kOrganizationFields, kPersonAttributeFields}));
  // Confirms that spreading a fragment only names it; its definition has to come from the list.
  EXPECT_EQ(kOrbadgeFields.find("fragment OrganizationFields"), std::string_view::npos);
  EXPECT_EQ(DevicePasskeysQuery::fragmentDefinitions, (std::array{kPasskeyFields}));
  EXPECT_EQ(CreatePasskeyCredentialMutation::fragmentDefinitions, (std::array{kPasskeyFields}));
  // An operation without spreads still has the member, as an empty list.
  EXPECT_TRUE(RegisterDeviceMutation::fragmentDefinitions.empty());

  // The parts add up: 261 characters of definition, one line feed and 80 characters of
  // PasskeyFields make 342.
  EXPECT_EQ(CreatePasskeyCredentialMutation::queryDocument.size(), 342u);
  EXPECT_FALSE(MeQuery::persistedQueryId.has_value());
  EXPECT_FALSE(CreatePasskeyCredentialMutation::persistedQueryId.has_value());
}

// Varies only the install identifier, so two inputs built here differ exactly when their
// identifiers do. It mixes explicit nulls with one absent value to cover both forms of a nullable
// argument.
RegisterDeviceInput registerDeviceInput(std::string installId) {
  return RegisterDeviceInput(std::move(installId), GraphQLNullable<std::string>::null(), "15.1",
                             GraphQLNullable<std::string>::null(), "en_GB", "Europe/Copenhagen",
                             GraphQLNullable<bool>::absent());
}

TEST(Operations, VariablesAreAbsentOrHoldEveryDeclaredVariable) {
  // Operations without variables return no value at all, which is different from an empty object
  // and keeps the "variables" key out of the body.
  EXPECT_FALSE(MeQuery().variables().has_value());
  EXPECT_FALSE(AppMetadataQuery().variables().has_value());

  // An empty identifier is sent as it is.
  EXPECT_EQ(DevicePasskeysQuery("").variables()->dump(), R"({"deviceId":""})");

  DevicePasskeysQuery query("device-1");
  // The variables are built when they are asked for, so changing the member after construction
  // takes effect.
  query.deviceId = "device-2";  // the next request sends the new one
  EXPECT_EQ(query.variables()->dump(), R"({"deviceId":"device-2"})");

  const auto variables = RegisterDeviceMutation(registerDeviceInput("install")).variables();
  // These are assertions and not expectations because the lines below dereference the optional and
  // index into the object.
  ASSERT_TRUE(variables.has_value());
  // The whole input travels under the single variable "input"; its fields are not variables of
  // their own.
  ASSERT_EQ(variables->size(), 1u);
  EXPECT_EQ((*variables)["input"]["installId"], "install");
  // The absent Boolean leaves no key behind, not even one holding null.
  EXPECT_EQ(MarkDeviceSeenMutation(MarkDeviceSeenInput("d", GraphQLNullable<bool>::absent()))
                .variables()
                ->dump(),
            R"({"input":{"deviceId":"d"}})");
}

// Equality and hash are tested together because an unordered container needs equal operations to
// have equal hashes.
TEST(Operations, EqualExactlyWhenTheirVariablesAreAndHashAlike) {
  EXPECT_EQ(MeQuery(), MeQuery());
  EXPECT_EQ(MeQuery().hashValue(), MeQuery().hashValue());
  EXPECT_EQ(DevicePasskeysQuery("a"), DevicePasskeysQuery("a"));
  EXPECT_EQ(DevicePasskeysQuery("a").hashValue(), DevicePasskeysQuery("a").hashValue());
  EXPECT_FALSE(DevicePasskeysQuery("a") == DevicePasskeysQuery("b"));
  // Two separately built inputs with the same contents must match, so the comparison goes by value
  // and not by identity.
  EXPECT_EQ(RegisterDeviceMutation(registerDeviceInput("i")),
            RegisterDeviceMutation(registerDeviceInput("i")));
  EXPECT_FALSE(RegisterDeviceMutation(registerDeviceInput("i")) ==
               RegisterDeviceMutation(registerDeviceInput("j")));

  // Kind and name are hashed, so two operations without variables differ.
  EXPECT_NE(MeQuery().hashValue(), AppMetadataQuery().hashValue());
  // A presence mark keeps no variables apart from an empty object.
  EXPECT_FALSE(graphql::operationVariablesEqual(std::nullopt, graphql::Variables::object()));
  // The hash material ends in '0' without variables and in '1' followed by "{}" with an empty
  // object, so the two texts differ.
  EXPECT_NE(graphql::operationHash(OperationKind::query, "Me", std::nullopt),
            graphql::operationHash(OperationKind::query, "Me", graphql::Variables::object()));

  // Uses hash and equality together: the second "a" is recognised as a duplicate, which leaves "a"
  // and "b".
  std::unordered_set<DevicePasskeysQuery> set{DevicePasskeysQuery("a"), DevicePasskeysQuery("a"),
                                              DevicePasskeysQuery("b")};
  EXPECT_EQ(set.size(), 2u);
}

TEST(RequestBody, CarriesVariablesOnlyWhenTheOperationHasThemWithKeysSorted) {
  // Compares the complete text, so an added "variables":null or "extensions":null would fail it.
  EXPECT_EQ(graphql::requestBody(AppMetadataQuery()),
            R"({"operationName":"AppMetadata","query":")" +
                std::string(AppMetadataQuery::definition) + R"("})");

  // The input is built with the device identifier first, yet "biometricUnlock" is expected before
  // "deviceId", which shows that nested objects are sorted too.
  const std::string body = graphql::requestBody(
      MarkDeviceSeenMutation(MarkDeviceSeenInput("device-1", GraphQLNullable<bool>(true))));
  EXPECT_EQ(body, R"({"operationName":"MarkDeviceSeen","query":")" +
                      std::string(MarkDeviceSeenMutation::definition) +
                      R"(","variables":{"input":{"biometricUnlock":true,"deviceId":"device-1"}}})");

  // The line feeds between the fragments travel escaped; the client's
  // extensions sort in with the rest.
  nlohmann::ordered_json extensions = {{"clientLibrary", {{"version", "1"}, {"name", "kavori"}}}};
  // Parsing the body undoes the escaping, so the query can be compared with the original document,
  // line feeds included.
  const auto withFragments = nlohmann::json::parse(graphql::requestBody(MeQuery(), extensions));
  EXPECT_EQ(withFragments["query"], std::string(MeQuery::queryDocument));
  EXPECT_FALSE(withFragments.contains("variables"));
  // Checks the raw text, because parsing would lose the key order. "extensions" sorts ahead of
  // "operationName" and "query", so it must open the body.
  EXPECT_TRUE(
      graphql::requestBody(MeQuery(), extensions)
          .starts_with(R"({"extensions":{"clientLibrary":{"name":"kavori","version":"1"}},)"));
}

// Every body the runtime writes passes the generator's validator: the query
// against the schema with the standard rules, the variables coerced to their
// declared types.
TEST(RequestBody, EveryOperationsBodyPassesTheSchemasValidator) {
  // The path comes from the build configuration. An empty one fails the test instead of skipping
  // it, so a build without Node cannot pass unnoticed.
  const std::string node = KAVORI_NODE;
  if (node.empty()) GTEST_FAIL() << "node was not found when the build was configured";
  testing::TempDir dir;
  const auto attestation = DeviceAttestationInput::appleMacAppAttestation(
      AppleMacAppAttestationInput("a2V5", "b2JqZWN0"));
  // Covers each operation of the table above at least once. RegisterDevice also runs with empty
  // texts, and CreatePasskeyCredential runs with and without an attestation, so present, null,
  // empty and absent arguments all reach the validator.
  const std::string bodies[] = {
      graphql::requestBody(AppMetadataQuery()),
      graphql::requestBody(MeQuery()),
      graphql::requestBody(DevicePasskeysQuery("")),
      graphql::requestBody(RegisterDeviceMutation(registerDeviceInput("install"))),
      graphql::requestBody(RegisterDeviceMutation(
          RegisterDeviceInput("install", "", "", "", "", "", GraphQLNullable<bool>::absent()))),
      graphql::requestBody(
          MarkDeviceSeenMutation(MarkDeviceSeenInput("d", GraphQLNullable<bool>::absent()))),
      graphql::requestBody(RequestPasskeyChallengeMutation(
          RequestPasskeyChallengeInput("d", "b", std::string("example.com")))),
      graphql::requestBody(CreatePasskeyCredentialMutation(CreatePasskeyCredentialInput(
          "b", "d", "pk", "cid", "challenge", attestation, std::string("example.com")))),
      graphql::requestBody(CreatePasskeyCredentialMutation(CreatePasskeyCredentialInput(
          "b", "d", "pk", "cid", "challenge", GraphQLNullable<DeviceAttestationInput>::absent(),
          std::string("example.com")))),
      graphql::requestBody(
          RequestPersonalPasskeyChallengeMutation(RequestPersonalPasskeyChallengeInput("d"))),
      graphql::requestBody(RegisterPersonalPasskeyMutation(RegisterPersonalPasskeyInput(
          "d", "pk", "cid", "challenge", GraphQLNullable<DeviceAttestationInput>::absent()))),
  };
  // All files are added to one command, so a single validator run checks every body.
  std::string command = node + " " + KAVORI_GRAPHQL_VALIDATOR;
  int index = 0;
  for (const std::string& body : bodies) {
    // The running index gives each body its own file name: body0.json, body1.json and so on.
    const auto path = dir.path() / ("body" + std::to_string(index++) + ".json");
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before the validator reads it.
    std::ofstream(path) << body;
    command += " " + path.string();
  }
  // Zero means the command succeeded. Normal output is dropped, but error output stays visible,
  // and the full command is printed on failure so that it can be run by hand.
  EXPECT_EQ(std::system((command + " >/dev/null").c_str()), 0) << command;

  // And the validator does refuse: a required input field sent as null.
  const auto bad = dir.path() / "bad.json";
  // Calls writeRequestBody directly with handwritten JSON, because the null has to be placed under
  // a field that the typed input fills with a text. Without this case, a validator that accepted
  // everything would also pass the check above.
  std::ofstream(bad) << graphql::writeRequestBody(
      MarkDeviceSeenMutation::operationName, MarkDeviceSeenMutation::queryDocument,
      nlohmann::ordered_json{{"input", {{"deviceId", nullptr}}}});
  // Error output is discarded here as well, since a complaint from the validator is the expected
  // outcome.
  EXPECT_NE(
      std::system((node + " " + KAVORI_GRAPHQL_VALIDATOR + " " + bad.string() + " >/dev/null 2>&1")
                      .c_str()),
      0);
}

}  // namespace
}  // namespace kavori::GraphQLSchema
