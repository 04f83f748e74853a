#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "graphql-schema/SchemaConfiguration.hpp"
#include "graphql-schema/generated/GraphQLSchema.hpp"

namespace kavori::GraphQLSchema {
namespace {

TEST(Schema, TheTypenameTableResolvesExactTypenamesOnly) {
  const struct {
    const char* typeName;
    const graphql::ObjectType* expected;
    const graphql::InterfaceType* implements;
  } cases[] = {
      {"ChallengeExpiredError", &Objects::ChallengeExpiredError, &Interfaces::Error_Interface},
      {"Query", &Objects::Query, nullptr},
      {"Mutation", &Objects::Mutation, nullptr},
      {"Orbadge", &Objects::Orbadge, &Interfaces::Node},
      {"Passkey", &Objects::Passkey, nullptr},
      {"PersonalPasskey", &Objects::PersonalPasskey, nullptr},
      {"RegisterDevicePayload", &Objects::RegisterDevicePayload, nullptr},
      {"WithdrawnOrbadgeGrant", &Objects::WithdrawnOrbadgeGrant, nullptr},
      {"device", nullptr, nullptr},
      {"", nullptr, nullptr},
      {"Error", nullptr, nullptr},  // an interface, not an object type
      {"ChallengeExpiredError ", nullptr, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typeName);
    const graphql::ObjectType* found = SchemaMetadata::objectType(c.typeName);
    EXPECT_EQ(found, c.expected);
    if (!found) continue;
    EXPECT_EQ(found->typeName, c.typeName);
    EXPECT_EQ(found->interfaces.size(), c.implements ? 1u : 0u);
    if (c.implements) {
      EXPECT_EQ(found->interfaces[0], c.implements);
    }
    EXPECT_FALSE(found->keyFields.has_value());
  }
  EXPECT_EQ(Objects::ChallengeExpiredError.typeName, "ChallengeExpiredError");
}

// The two directions agree: an object lists an interface exactly when the
// interface lists the object, and every object implements at most one.
TEST(Schema, InterfacesAndObjectsAgree) {
  EXPECT_EQ(Objects::all.size(), 62u);
  EXPECT_EQ(Interfaces::all.size(), 2u);
  EXPECT_EQ(Unions::all.size(), 6u);
  std::set<std::string_view> typeNames;
  for (const graphql::ObjectType* object : Objects::all) {
    SCOPED_TRACE(std::string(object->typeName));
    typeNames.insert(object->typeName);
    EXPECT_EQ(SchemaMetadata::objectType(object->typeName), object);
    EXPECT_LE(object->interfaces.size(), 1u);
    for (const graphql::InterfaceType* interface : Interfaces::all) {
      EXPECT_EQ(object->implements(*interface), interface->isImplementedBy(object->typeName))
          << interface->name;
    }
    // Every Error type, and only those, is named so.
    EXPECT_EQ(object->implements(Interfaces::Error_Interface), object->typeName.ends_with("Error"));
  }
  EXPECT_EQ(typeNames.size(), 62u);
  for (const graphql::InterfaceType* interface : Interfaces::all) {
    for (std::string_view name : interface->implementingObjects) {
      const graphql::ObjectType* object = SchemaMetadata::objectType(name);
      ASSERT_NE(object, nullptr) << name;
      EXPECT_TRUE(object->implements(*interface)) << name;
    }
  }
  EXPECT_EQ(Interfaces::Error_Interface.name, "Error");
  EXPECT_EQ(Interfaces::Error_Interface.implementingObjects.size(), 28u);
  EXPECT_EQ(Interfaces::Node.implementingObjects.size(), 5u);
  // The stored orders, as the server gives them.
  EXPECT_EQ(Interfaces::Error_Interface.implementingObjects.front(), "AttestationValidationError");
  EXPECT_EQ(Interfaces::Error_Interface.implementingObjects[14],
            "PersonalPasskeyNotForSharedDeviceError");
  EXPECT_EQ(Interfaces::Error_Interface.implementingObjects.back(), "TermsVersionMismatchError");
  EXPECT_EQ(std::vector<std::string_view>(Interfaces::Node.implementingObjects.begin(),
                                          Interfaces::Node.implementingObjects.end()),
            (std::vector<std::string_view>{"Orbadge", "Device", "Organization", "Person",
                                           "PersonAttribute"}));
}

TEST(Schema, UnionMembersAreTheObjectTypesThemselves) {
  const auto members = [](const graphql::UnionType& u) {
    std::vector<const graphql::ObjectType*> list(u.possibleTypes.begin(), u.possibleTypes.end());
    return list;
  };
  EXPECT_EQ(members(Unions::RegisterDeviceError),
            (std::vector{&Objects::InvalidInstallIdError, &Objects::TermsNotAcceptedError}));
  EXPECT_EQ(members(Unions::MarkDeviceSeenError), (std::vector{&Objects::DeviceNotFoundError}));
  EXPECT_EQ(members(Unions::RequestPasskeyChallengeError),
            (std::vector{&Objects::DeviceNotFoundError, &Objects::OrbadgeNotFoundError,
                         &Objects::PersonVerificationRequiredError, &Objects::RelyingPartyError}));
  EXPECT_EQ(Unions::CreatePasskeyCredentialError.possibleTypes.size(), 8u);
  EXPECT_EQ(Unions::CreatePasskeyCredentialError.possibleTypes[6], &Objects::ChallengeExpiredError);
  EXPECT_EQ(Unions::RegisterPersonalPasskeyError.possibleTypes.size(), 7u);
  EXPECT_EQ(Unions::RequestPersonalPasskeyChallengeError.possibleTypes.size(), 3u);
  EXPECT_EQ(Unions::RegisterDeviceError.name, "RegisterDeviceError");
  for (const graphql::UnionType* u : Unions::all) {
    for (const graphql::ObjectType* member : u->possibleTypes) {
      EXPECT_TRUE(member->implements(Interfaces::Error_Interface)) << member->typeName;
    }
  }
}

TEST(Schema, TypeConditionsOnEachKindOfType) {
  const graphql::ObjectType unknown{"AddedLater", {}, std::nullopt};
  const graphql::ParentType onError = Interfaces::Error_Interface;
  const graphql::ParentType onUnion = Unions::RegisterDeviceError;
  const graphql::ParentType onObject = Objects::InvalidInstallIdError;
  EXPECT_TRUE(onError.isSatisfiedBy(Objects::TermsNotAcceptedError));
  EXPECT_FALSE(onError.isSatisfiedBy(Objects::Passkey));
  EXPECT_FALSE(onError.isSatisfiedBy(unknown));
  EXPECT_TRUE(onUnion.isSatisfiedBy(Objects::TermsNotAcceptedError));
  EXPECT_FALSE(onUnion.isSatisfiedBy(Objects::DeviceNotFoundError));
  EXPECT_FALSE(onUnion.isSatisfiedBy(unknown));
  EXPECT_TRUE(onObject.isSatisfiedBy(Objects::InvalidInstallIdError));
  EXPECT_FALSE(onObject.isSatisfiedBy(Objects::TermsNotAcceptedError));
  EXPECT_EQ(onUnion.name(), "RegisterDeviceError");
}

// The table is built once, on the first lookup, whichever thread makes it.
TEST(Schema, FirstLookupsFromManyThreadsSeeOneTable) {
  std::vector<const graphql::ObjectType*> seen(16);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < seen.size(); ++i) {
    threads.emplace_back([&seen, i] { seen[i] = SchemaMetadata::objectType("Orbadge"); });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_TRUE(std::all_of(seen.begin(), seen.end(),
                          [](const auto* found) { return found == &Objects::Orbadge; }));
}

TEST(Schema, CacheIdentityIsTheIdAsText) {
  const struct {
    const char* object;
    std::optional<std::string> expected;
  } cases[] = {
      {R"({"id":"42"})", "42"},
      {R"({"id":42})", "42"},  // a number and its text are one identity
      {R"({"id":-7})", "-7"},
      {R"({"id":42.0})", "42"},
      {R"({"id":4.5})", "4.5"},
      {R"({"id":""})", ""},
      {R"({"__typename":"AppMetadata","links":{}})", std::nullopt},
      {R"({"id":null})", std::nullopt},
      {R"({"id":true})", std::nullopt},
      {R"({"id":{"inner":"1"}})", std::nullopt},
      {R"({"id":["1"]})", std::nullopt},
  };
  for (const auto& c : cases) {
    // The type is not consulted.
    for (const graphql::ObjectType* type : {&Objects::Device, &Objects::AppMetadata}) {
      EXPECT_EQ(SchemaConfiguration::cacheKeyForObject(*type, nlohmann::json::parse(c.object)),
                c.expected)
          << c.object;
    }
  }
}

}  // namespace
}  // namespace kavori::GraphQLSchema
