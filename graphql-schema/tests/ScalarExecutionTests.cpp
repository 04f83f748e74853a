#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "graphql-schema/Execution.hpp"
#include "graphql-schema/SelectionSet.hpp"
#include "platform/DecodingError.hpp"

// The scalar kinds no document of the app selects yet, on a selection set of
// this test's own: what the executor accepts for each and what it refuses.
namespace kavori::graphql {
namespace {

const ObjectType kSample{"Sample", {}, std::nullopt};

extern const SelectionSetType kSampleSet;
constexpr Selection kSampleSelections[] = {
    Selection::field("flag", OutputType::scalar(ScalarType::boolean).nonNull()),
    Selection::field("count", OutputType::scalar(ScalarType::int32)),
    Selection::field("ratio", OutputType::scalar(ScalarType::float64)),
    Selection::field("at", OutputType::scalar(ScalarType::custom)),
};
constinit const SelectionSetType* const kSampleFulfilled[] = {&kSampleSet};
constinit const SelectionSetType kSampleSet{"Sample",         kSample, kSampleSelections,
                                            kSampleFulfilled, false,   nullptr};

class Sample final : public SelectionSet {
 public:
  static constexpr const SelectionSetType& selectionSet = kSampleSet;
  using SelectionSet::SelectionSet;
  bool flag() const { return read::boolean(dataDict(), "flag"); }
  std::optional<std::int32_t> count() const { return read::optionalInt32(dataDict(), "count"); }
  std::optional<double> ratio() const { return read::optionalFloat64(dataDict(), "ratio"); }
  std::optional<std::string> at() const { return read::optionalString(dataDict(), "at"); }
};

Sample run(const std::string& object) {
  return Sample(execute(kSampleSet, nlohmann::json::parse(object)));
}

TEST(ScalarExecution, EachKindTakesItsOwnJSONOnly) {
  const auto sample = run(R"({"flag":false,"count":-2147483648,"ratio":2,"at":"2024-01-01"})");
  EXPECT_FALSE(sample.flag());
  EXPECT_EQ(sample.count(), -2147483648);
  EXPECT_EQ(sample.ratio(), 2.0);  // an integer is a Float too
  EXPECT_EQ(sample.at(), "2024-01-01");
  EXPECT_EQ(run(R"({"flag":true,"count":2147483647})").count(), 2147483647);
  EXPECT_FALSE(run(R"({"flag":true,"count":null})").count().has_value());

  for (const char* refused : {
           R"({"flag":1})",                         // a number is no Boolean
           R"({"flag":"true"})",                    //
           R"({"flag":true,"count":2147483648})",   // beyond a 32-bit Int
           R"({"flag":true,"count":-2147483649})",  //
           R"({"flag":true,"count":1.5})",          // no fraction in an Int
           R"({"flag":true,"ratio":"1.5"})",        //
           R"({"flag":true,"at":5})",               // a custom scalar travels as text
       }) {
    EXPECT_THROW(run(refused), DecodingError) << refused;
  }
}

}  // namespace
}  // namespace kavori::graphql
