#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "AppFoundation/FailureCase.hpp"
#include "GraphQLClient/GraphQLClientError.hpp"
#include "GraphQLClient/HTTPStatusFailure.hpp"
#include "GraphQLClient/ResultMapping.hpp"
#include "platform/DecodingError.hpp"
#include "platform/GraphQLFetchError.hpp"
#include "testing/CaptureLogSink.hpp"

namespace kavori {
namespace {

using json = nlohmann::ordered_json;
using Lines = std::vector<std::string>;

std::vector<GraphQLError> errorsOf(std::string_view list) {
  std::vector<GraphQLError> errors;
  for (const auto& entry : json::parse(list)) errors.emplace_back(entry);
  return errors;
}

class ResultMappingTest : public ::testing::Test {
 protected:
  Lines lines() {
    Lines out;
    for (const auto& record : logs.sink().records("graphql")) {
      EXPECT_EQ(record.level, LogLevel::error);
      EXPECT_TRUE(record.arguments.at(0).isPublic) << "the label is public";
      out.push_back(record.redacted());
    }
    logs.sink().clear();
    return out;
  }

  testing::ScopedLogCapture logs;
};

TEST_F(ResultMappingTest, UsesTheDataUnlessARootFieldFailedOrStrictnessForbidsAnyError) {
  const std::string deep = R"([{"message":"no org","path":["me","orbadges",0,"organization"]}])";
  const std::string root = R"([{"message":"denied","path":["me"]}])";
  struct Row {
    std::string name;
    bool hasData;
    std::string errors;
    bool strict;
    // Empty for success, else the messages the failure carries.
    std::optional<std::vector<std::string>> messages;
    std::vector<std::string> codes;
    bool missingData = false;
    Lines logged;
  };
  const std::vector<Row> rows = {
      {"data, no errors", true, "[]", true, std::nullopt, {}, false, {}},
      {"no data, no errors",
       false,
       "[]",
       false,
       std::nullopt,
       {},
       true,
       {"L returned no data and no errors"}},
      {"deep error, not strict",
       true,
       deep,
       false,
       std::nullopt,
       {},
       false,
       {"L returned 1 field-level error(s); returning mapped data"}},
      {"deep error, strict",
       true,
       deep,
       true,
       std::vector<std::string>{"no org"},
       {},
       false,
       {"L failed with 1 error(s): <private>"}},
      // Only a path of one element names a root field: no path is no root.
      {"an error without a path, with data, not strict",
       true,
       R"([{"message":"somewhere"}])",
       false,
       std::nullopt,
       {},
       false,
       {"L returned 1 field-level error(s); returning mapped data"}},
      {"root error, not strict",
       true,
       root,
       false,
       std::vector<std::string>{"denied"},
       {},
       false,
       {"L failed with 1 error(s): <private>"}},
      {"errors without data, not strict",
       false,
       deep,
       false,
       std::vector<std::string>{"no org"},
       {},
       false,
       {"L failed with 1 error(s): <private>"}},
      {"a root path with a component of no kind",
       true,
       R"([{"message":"x","path":["me",true]}])",
       false,
       std::vector<std::string>{"x"},
       {},
       false,
       {"L failed with 1 error(s): <private>"}},
      {"no message, a code only where it is a text",
       false,
       R"([{"extensions":{"code":"FORBIDDEN"}},{"message":"b","extensions":{"code":7}},{"message":"c","extensions":[]}])",
       false,
       std::vector<std::string>{"unknown", "b", "c"},
       {"FORBIDDEN"},
       false,
       {"L failed with 3 error(s): <private>"}},
  };
  for (const auto& row : rows) {
    const std::optional<int> data = row.hasData ? std::optional(42) : std::nullopt;
    try {
      EXPECT_EQ(mapOperationResult(data, errorsOf(row.errors), "L", row.strict), 42) << row.name;
      EXPECT_FALSE(row.messages || row.missingData) << row.name;
    } catch (const GraphQLClientError& error) {
      if (row.missingData) {
        EXPECT_EQ(error.kind(), GraphQLClientErrorCase::missingData) << row.name;
      } else {
        ASSERT_TRUE(row.messages) << row.name;
        EXPECT_EQ(error.kind(), GraphQLClientErrorCase::graphQL) << row.name;
        EXPECT_EQ(error.messages(), *row.messages) << row.name;
        EXPECT_EQ(error.codes(), row.codes) << row.name;
      }
    }
    EXPECT_EQ(lines(), row.logged) << row.name;
  }
}

TEST_F(ResultMappingTest, TheMessagesOfAFailureAreLoggedPrivately) {
  EXPECT_THROW(mapOperationResult(std::optional(1),
                                  errorsOf(R"([{"message":"a","path":["x"]},{"message":"b"}])"),
                                  "Me query", false),
               GraphQLClientError);
  const auto records = logs.sink().records("graphql");
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].arguments.at(2).text, "a; b");
  EXPECT_FALSE(records[0].arguments.at(2).isPublic);
}

TEST_F(ResultMappingTest, GivesEveryFailureItsFinalForm) {
  struct Row {
    std::string name;
    std::exception_ptr failure;
    std::string result;  // type name, and case and underlying type for the client error
    Lines logged;
  };
  const auto ptr = [](auto error) { return std::make_exception_ptr(error); };
  const std::vector<Row> rows = {
      {"cancellation", ptr(CancellationError()), "CancellationError", {}},
      {"a cancelled load", ptr(URLError(URLError::cancelled)), "CancellationError", {}},
      {"the client's own error",
       ptr(GraphQLClientError::unauthenticated()),
       "GraphQLClientError.unauthenticated",
       {}},
      {"an HTTP status",
       ptr(HTTPStatusFailure(503)),
       "GraphQLClientError.transport(HTTPStatusFailure 503)",
       {"L HTTP 503"}},
      {"no body",
       ptr(GraphQLFetchError::noResult()),
       "GraphQLClientError.missingData",
       {"L returned no response body"}},
      {"a body that is no answer",
       ptr(GraphQLFetchError::malformedResponse("x")),
       "GraphQLClientError.transport(GraphQLFetchError)",
       {"L transport failure: GraphQLFetchError"}},
      {"a time-out",
       ptr(URLError(URLError::timedOut)),
       "GraphQLClientError.transport(URLError)",
       {"L transport failure: URLError"}},
      {"an answer that does not match",
       ptr(DecodingError::dataCorrupted({}, "x")),
       "GraphQLClientError.transport(DecodingError)",
       {"L transport failure: DecodingError"}},
      {"anything else",
       ptr(std::runtime_error("x")),
       "GraphQLClientError.transport(runtime_error)",
       {"L transport failure: runtime_error"}},
  };
  for (const auto& row : rows) {
    const std::exception_ptr mapped = mapTransportFailure(row.failure, "L");
    std::string result = errorTypeName(mapped);
    try {
      std::rethrow_exception(mapped);
    } catch (const GraphQLClientError& error) {
      result += "." + std::string(GraphQLClientError::caseName(error.kind()));
      if (error.underlying()) {
        result += "(" + errorTypeName(error.underlying());
        try {
          std::rethrow_exception(error.underlying());
        } catch (const HTTPStatusFailure& status) {
          result += " " + std::to_string(status.status());
        } catch (...) {
        }
        result += ")";
      }
      if (row.name == "the client's own error") {
        EXPECT_EQ(mapped, row.failure) << "returned unchanged";
      }
    } catch (...) {
    }
    EXPECT_EQ(result, row.result) << row.name;
    EXPECT_EQ(lines(), row.logged) << row.name;
  }
}

TEST(GraphQLClientErrorTest, DescribesAndClassifiesEachCase) {
  struct Row {
    GraphQLClientError error;
    std::string description;
    bool sessionEnd;
    bool systemic;
    std::string failureName;
  };
  const std::vector<Row> rows = {
      {GraphQLClientError::missingData(), "The server returned no data.", false, true,
       "GraphQLClientError.missingData"},
      {GraphQLClientError::unauthenticated(), "The session is no longer valid.", true, false,
       "GraphQLClientError.unauthenticated"},
      {GraphQLClientError::transport(std::make_exception_ptr(HTTPStatusFailure(503))),
       "The server answered with HTTP status 503.", false, true,
       "GraphQLClientError.transport.HTTPStatusFailure.503"},
      {GraphQLClientError::graphQL({}, {}), "The server reported a GraphQL error with no message.",
       false, false, "GraphQLClientError.graphQL"},
      {GraphQLClientError::graphQL({"a", "b"}, {"X"}), "GraphQL error: a; b", false, false,
       "GraphQLClientError.graphQL"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(row.error.description(), row.description);
    EXPECT_EQ(row.error.isSessionEndFailure(), row.sessionEnd) << row.description;
    EXPECT_EQ(row.error.isSystemicFailure(), row.systemic) << row.description;
    EXPECT_EQ(FailureCase(row.error).name(), row.failureName);
  }
}

}  // namespace
}  // namespace kavori
