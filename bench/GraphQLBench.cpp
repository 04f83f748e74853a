// Executing and reading a person's answer next to its floor: parsing the
// same answer text into JSON, which every request pays before execution.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>
#include <string>

#include "graphql-schema/Execution.hpp"
#include "graphql-schema/RequestBody.hpp"
#include "graphql-schema/generated/GraphQLSchema.hpp"

namespace {

using namespace kavori::GraphQLSchema;

// A person with `count` Orbadges and two attributes.
std::string meAnswer(int count) {
  std::string orbadges;
  for (int i = 0; i < count; ++i) {
    if (i) orbadges += ",";
    const std::string n = std::to_string(i);
    orbadges += R"({"__typename":"Orbadge","id":"orbadge-)" + n + R"(","email":"person)" + n +
                R"(@example.com","jobTitle":"Engineer",
      "organization":{"__typename":"Organization","id":"org-)" +
                n + R"(","name":"Organization )" + n +
                R"(","brandColor":"#0A84FF","logoUrl":"https://example.com/logo.png",
                "primaryDomain":"example.com"}})";
  }
  return R"({"me":{"__typename":"Person","id":"person-1","firstName":"Ada","familyName":"Lovelace",
    "fullName":"Ada Lovelace","profilePicture":null,"orbadges":[)" +
         orbadges + R"(],"attributes":[
    {"__typename":"PersonAttribute","id":"a1","type":"EMAIL","value":"ada@example.com","verifiedAt":"2024-05-01T10:00:00Z"},
    {"__typename":"PersonAttribute","id":"a2","type":"PHONE","value":"+4512345678","verifiedAt":"2024-05-01T10:00:00Z"}]}})";
}

void ParseMeAnswerFloor(benchmark::State& state) {
  const std::string text = meAnswer(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto json = nlohmann::json::parse(text);
    benchmark::DoNotOptimize(json);
  }
}

void ExecuteMeAnswer(benchmark::State& state) {
  const auto json = nlohmann::json::parse(meAnswer(static_cast<int>(state.range(0))));
  for (auto _ : state) {
    auto data = kavori::graphql::executeAnswer<MeQuery>(json);
    benchmark::DoNotOptimize(data);
  }
}

// What the person client reads of every Orbadge.
void ReadMeAnswer(benchmark::State& state) {
  const auto data = kavori::graphql::executeAnswer<MeQuery>(
      nlohmann::json::parse(meAnswer(static_cast<int>(state.range(0)))));
  for (auto _ : state) {
    std::size_t total = 0;
    for (const auto& orbadge : data.me().orbadges()) {
      const auto organization = orbadge.organization();
      total += orbadge.id().size() + orbadge.jobTitle().size() + organization.name().size() +
               organization.logoUrl().value_or("").size();
    }
    benchmark::DoNotOptimize(total);
  }
}

CreatePasskeyCredentialMutation credentialMutation() {
  return CreatePasskeyCredentialMutation(CreatePasskeyCredentialInput(
      "orbadge-1", "device-1", std::string(103, 'k'), std::string(43, 'c'), "challenge",
      DeviceAttestationInput::appleMacAppAttestation(
          AppleMacAppAttestationInput(std::string(43, 'i'), std::string(4000, 'o'))),
      std::string("example.com")));
}

// The floor of a body: dumping an already built JSON object of the same
// members.
void DumpBodyFloor(benchmark::State& state) {
  const auto mutation = credentialMutation();
  nlohmann::json body = {{"operationName", CreatePasskeyCredentialMutation::operationName},
                         {"query", CreatePasskeyCredentialMutation::queryDocument},
                         {"variables", nlohmann::json::parse(mutation.variables()->dump())}};
  for (auto _ : state) {
    auto text = body.dump();
    benchmark::DoNotOptimize(text.data());
  }
}

void WriteCreatePasskeyCredentialBody(benchmark::State& state) {
  const auto mutation = credentialMutation();
  for (auto _ : state) {
    auto body = kavori::graphql::requestBody(mutation);
    benchmark::DoNotOptimize(body.data());
  }
}

BENCHMARK(ParseMeAnswerFloor)->Arg(1)->Arg(20);
BENCHMARK(ExecuteMeAnswer)->Arg(1)->Arg(20);
BENCHMARK(ReadMeAnswer)->Arg(1)->Arg(20);
BENCHMARK(DumpBodyFloor);
BENCHMARK(WriteCreatePasskeyCredentialBody);

}  // namespace
