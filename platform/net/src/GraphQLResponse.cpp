#include "platform/GraphQLResponse.hpp"

#include "platform/GraphQLFetchError.hpp"
#include "platform/JSONNesting.hpp"

namespace kavori {

GraphQLResponse GraphQLResponse::parse(ByteView body) {
  if (body.empty()) throw GraphQLFetchError::noResult();
  std::optional<nlohmann::json> parsed =
      parseJSONWithinNesting<nlohmann::json>(body.begin(), body.end());
  if (!parsed) throw GraphQLFetchError::malformedResponse("the body is not JSON");
  nlohmann::json& answer = *parsed;
  if (!answer.is_object()) throw GraphQLFetchError::malformedResponse("the body is no object");

  GraphQLResponse response;
  if (const auto data = answer.find("data"); data != answer.end() && !data->is_null()) {
    if (!data->is_object()) throw GraphQLFetchError::malformedResponse("\"data\" is no object");
    response.data = std::move(*data);
  }
  if (const auto errors = answer.find("errors"); errors != answer.end() && !errors->is_null()) {
    if (!errors->is_array()) throw GraphQLFetchError::malformedResponse("\"errors\" is no list");
    response.errors.reserve(errors->size());
    for (auto& entry : *errors) response.errors.emplace_back(std::move(entry));
  }
  return response;
}

}  // namespace kavori
