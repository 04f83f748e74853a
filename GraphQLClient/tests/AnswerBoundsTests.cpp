#include <gtest/gtest.h>

#include <string>

#include "GraphQLClient/GraphQLClientError.hpp"
#include "GraphQLClient/GraphQLDeviceClient.hpp"
#include "GraphQLClient/GraphQLPersonClient.hpp"
#include "GraphQLFixture.hpp"

namespace kavori {
namespace {

constexpr std::size_t mebibyte = 1024 * 1024;

std::string nested(std::size_t levels) {
  return std::string(levels, '[') + std::string(levels, ']');
}

// Answers far beyond any the API sends: a whole mebibyte, and JSON nested ten
// thousand deep, where the operation's data is read, inside members that are
// not read, and at the top. Each fails the call as any malformed answer does.
class AnswerBoundsTest : public GraphQLTest {
 protected:
  std::string outcomeOf(const std::string& body) {
    recorder->enqueue({200, {{"Content-Type", "application/json"}}, bytesOf(body)});
    try {
      run(devices.markSeen("device-1", std::nullopt));
      return "";
    } catch (const GraphQLClientError& error) {
      return "GraphQLClientError." + std::string(GraphQLClientError::caseName(error.kind()));
    } catch (const std::exception& error) {
      return errorTypeName(error);
    }
  }

  GraphQLDeviceClient devices{recorded};
};

TEST_F(AnswerBoundsTest, AHugeOrDeeplyNestedAnswerFailsTheCall) {
  const std::string seen = R"({"__typename":"MarkDeviceSeenPayload","errors":[]})";
  const struct {
    const char* what;
    std::string body;
  } rows[] = {
      {"a mebibyte that never ends",
       R"({"data":{"markDeviceSeen":{"__typename":")" + std::string(mebibyte, 'P')},
      {"a mebibyte of openings", std::string(mebibyte, '[')},
      {"nesting at the top", nested(10000)},
      {"nesting where the payload belongs", R"({"data":{"markDeviceSeen":)" + nested(10000) + "}}"},
      {"nesting in the payload's errors",
       R"({"data":{"markDeviceSeen":{"__typename":"MarkDeviceSeenPayload","errors":)" +
           nested(10000) + "}}}"},
      {"nesting in a member nobody reads",
       R"({"data":{"markDeviceSeen":)" + seen + R"(},"extensions":)" + nested(10000) + "}"},
      {"nesting in an error entry", R"({"data":{"markDeviceSeen":)" + seen +
                                        R"(},"errors":[{"message":"x","x":)" + nested(10000) +
                                        "}]}"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(outcomeOf(row.body), "GraphQLClientError.transport") << row.what;
  }
  // The same answer without the nesting is a sighting.
  EXPECT_EQ(outcomeOf(R"({"data":{"markDeviceSeen":)" + seen + "}}"), "");
}

TEST_F(AnswerBoundsTest, ADeeplyNestedPersonFailsItsStream) {
  GraphQLPersonClient people{recorded, io.get_executor()};
  const std::string person =
      R"({"data":{"me":{"__typename":"Person","id":"p-1","firstName":"Ada","familyName":"L",)"
      R"("fullName":"Ada L","profilePicture":null,"orbadges":[],"attributes":)" +
      nested(10000) + "}}}";
  recorder->enqueue({200, {{"Content-Type", "application/json"}}, bytesOf(person)});
  auto read = [&people]() -> asio::awaitable<std::string> {
    const AsyncStream<Person> stream = people.me();
    try {
      for (;;) {
        const auto next = co_await stream.next();
        if (!next) break;
      }
    } catch (const GraphQLClientError& error) {
      co_return std::string(GraphQLClientError::caseName(error.kind()));
    }
    co_return "";
  };
  EXPECT_EQ(run(read()), "transport");
}

}  // namespace
}  // namespace kavori
