#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Answers.hpp"
#include "GraphQLClient/GraphQLClientError.hpp"
#include "GraphQLClient/GraphQLDeviceClient.hpp"
#include "GraphQLClient/HTTPStatusFailure.hpp"
#include "GraphQLFixture.hpp"

namespace kavori {
namespace {

using json = nlohmann::json;
using namespace answers;

json registered(json device, std::vector<json> errors) {
  return payload("registerDevice", "RegisterDevicePayload",
                 {{"device", std::move(device)}, {"errors", std::move(errors)}});
}
json deviceNamed(std::string id) {
  return {{"__typename", "Device"}, {"id", std::move(id)}};
}
json seen(json errors) {
  return payload("markDeviceSeen", "MarkDeviceSeenPayload", {{"errors", std::move(errors)}});
}
// The answer with a GraphQL error at `path`, below the root field.
json withAFieldError(json answer, json path) {
  answer["errors"] = {{{"message", "partial"}, {"path", std::move(path)}}};
  return answer;
}

class DeviceClientTest : public GraphQLTest {
 protected:
  // What a call ends with: "" for success, else the failure's type and case.
  template <class Call>
  std::string outcome(Call call) {
    try {
      run(call());
      return "";
    } catch (const GraphQLClientError& error) {
      std::string text =
          "GraphQLClientError." + std::string(GraphQLClientError::caseName(error.kind()));
      for (const auto& message : error.messages()) text += " " + message;
      return text;
    } catch (const std::exception& error) {
      return errorTypeName(error);
    }
  }

  GraphQLDeviceClient client{recorded};
};

TEST_F(DeviceClientTest, RegistrationSendsEveryAbsentMetadataFieldAsNullAndNoBiometricFlag) {
  recorder->enqueue(jsonAnswer(registered(deviceNamed("dev-1"), {})));
  recorder->enqueue(jsonAnswer(registered(deviceNamed("dev-2"), {})));
  EXPECT_EQ(run(client.registerDevice("install-1", DeviceMetadata{})), "dev-1");
  EXPECT_EQ(run(client.registerDevice(
                "install-2", DeviceMetadata{"1.2", "15.4", "Mac14,2", "de_DE", "Europe/Berlin"})),
            "dev-2");

  const auto sent = recorder->requests();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(variablesOf(sent[0]),
            json::parse(R"({"input":{"installId":"install-1","appVersion":null,"osVersion":null,
                        "model":null,"locale":null,"timeZone":null}})"));
  EXPECT_EQ(variablesOf(sent[1]),
            json::parse(R"({"input":{"installId":"install-2","appVersion":"1.2","osVersion":"15.4",
                        "model":"Mac14,2","locale":"de_DE","timeZone":"Europe/Berlin"}})"));
}

TEST_F(DeviceClientTest, ASightingSendsTheBiometricFlagOnlyWhenKnown) {
  for (int i = 0; i < 3; ++i) recorder->enqueue(jsonAnswer(seen(json::array())));
  run(client.markSeen("dev-1", std::nullopt));
  run(client.markSeen("dev-1", false));
  run(client.markSeen("dev-1", true));
  const auto sent = recorder->requests();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(variablesOf(sent[0]), json::parse(R"({"input":{"deviceId":"dev-1"}})"));
  EXPECT_EQ(variablesOf(sent[1]),
            json::parse(R"({"input":{"deviceId":"dev-1","biometricUnlock":false}})"));
  EXPECT_EQ(variablesOf(sent[2]),
            json::parse(R"({"input":{"deviceId":"dev-1","biometricUnlock":true}})"));
}

TEST_F(DeviceClientTest, PayloadsBecomeTheCallersOutcome) {
  struct Row {
    std::string name;
    json answer;
    bool registration;
    std::string outcome;
  };
  const std::vector<Row> rows = {
      {"a device and an InvalidInstallIdError",
       registered(deviceNamed("d"), {errorEntry("InvalidInstallIdError", "bad install id")}), true,
       "GraphQLClientError.graphQL bad install id"},
      {"neither device nor errors", registered(nullptr, {}), true,
       "GraphQLClientError.missingData"},
      {"errors null and no device",
       payload("registerDevice", "RegisterDevicePayload", {{"errors", nullptr}}), true,
       "GraphQLClientError.missingData"},
      {"an Error type outside the union",
       registered(nullptr, {errorEntry("TermsNotAcceptedError", "accept terms")}), true,
       "GraphQLClientError.graphQL accept terms"},
      {"a type the schema does not hold",
       registered(nullptr, {errorEntry("DeviceBannedError", "banned")}), true,
       "GraphQLClientError.graphQL DeviceBannedError"},
      // Mutations are read not strict: an error below the root field leaves
      // the data to use.
      {"a device and a field error deep in its path",
       withAFieldError(registered(deviceNamed("d"), {}), {"registerDevice", "device", "id"}), true,
       ""},
      {"a sighting with a field error deep in its path",
       withAFieldError(seen(nullptr), {"markDeviceSeen", "errors", 0}), false, ""},
      {"an empty errors list", seen(json::array()), false, ""},
      {"no errors at all", seen(nullptr), false, ""},
      {"another error, then DeviceNotFoundError",
       seen({errorEntry("TermsNotAcceptedError", "x"), errorEntry("DeviceNotFoundError", "gone")}),
       false, "MarkDeviceSeenError"},
      {"another error alone", seen({errorEntry("TermsNotAcceptedError", "x")}), false,
       "GraphQLClientError.graphQL x"},
  };
  for (const auto& row : rows) {
    recorder->enqueue(jsonAnswer(row.answer));
    if (row.registration) {
      EXPECT_EQ(outcome([&] { return client.registerDevice("i", {}); }), row.outcome) << row.name;
    } else {
      EXPECT_EQ(outcome([&] { return client.markSeen("d", std::nullopt); }), row.outcome)
          << row.name;
    }
  }
}

TEST_F(DeviceClientTest, SendingFailuresAreMappedAndLoggedUnderTheOperationsName) {
  recorder->enqueue(jsonAnswer(json::object(), 500));
  EXPECT_EQ(outcome([&] { return client.registerDevice("i", {}); }),
            "GraphQLClientError.transport");
  recorder->enqueue(
      jsonAnswer(json::parse(R"({"errors":[{"message":"down","path":["markDeviceSeen"]}]})")));
  EXPECT_EQ(outcome([&] { return client.markSeen("d", std::nullopt); }),
            "GraphQLClientError.graphQL down");
  recorder->enqueue(jsonAnswer(json::parse(R"({"data":{"markDeviceSeen":null}})")));
  EXPECT_EQ(outcome([&] { return client.markSeen("d", std::nullopt); }),
            "GraphQLClientError.transport")
      << "an answer that does not match the selections";
  EXPECT_EQ(graphQLLines(),
            (std::vector<std::pair<LogLevel, std::string>>{
                {LogLevel::error, "RegisterDevice HTTP 500"},
                {LogLevel::error, "MarkDeviceSeen failed with 1 error(s): <private>"},
                {LogLevel::error, "MarkDeviceSeen transport failure: DecodingError"}}));
}

TEST_F(DeviceClientTest, ACancelledCallIsACancellationAndLogsNothing) {
  auto task = Task<void>::spawn(io.get_executor(), [this]() -> asio::awaitable<void> {
    co_await client.markSeen("d", std::nullopt);
  });
  task.cancel();
  EXPECT_THROW(run(task.value()), CancellationError);
  EXPECT_TRUE(graphQLLines().empty());
  EXPECT_TRUE(recorder->requests().empty());
}

}  // namespace
}  // namespace kavori
