#include "platform/GraphQLFetchError.hpp"

namespace kavori {

std::string_view GraphQLFetchError::caseName(GraphQLFetchErrorCase c) {
  switch (c) {
    case GraphQLFetchErrorCase::noResult:
      return "noResult";
    case GraphQLFetchErrorCase::malformedResponse:
      return "malformedResponse";
  }
  return "noResult";
}

std::string GraphQLFetchError::description() const {
  switch (kind()) {
    case GraphQLFetchErrorCase::noResult:
      return "The server's answer had no body.";
    case GraphQLFetchErrorCase::malformedResponse:
      return "The server's answer is not a GraphQL answer: " + detail_;
  }
  return {};
}

}  // namespace kavori
