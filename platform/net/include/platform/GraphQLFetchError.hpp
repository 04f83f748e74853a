#pragma once

#include <string>
#include <string_view>

#include "platform/Error.hpp"

namespace kavori {

enum class GraphQLFetchErrorCase {
  // The operation produced no result: the server's answer had no body.
  noResult,
  // The body is not a GraphQL answer.
  malformedResponse,
};

// The GraphQL client's own failures, beside those of the URL session and of
// the interceptors, which pass through unchanged.
class GraphQLFetchError final : public CaseError<GraphQLFetchError, GraphQLFetchErrorCase> {
 public:
  static GraphQLFetchError noResult() {
    return GraphQLFetchError(GraphQLFetchErrorCase::noResult, {});
  }
  static GraphQLFetchError malformedResponse(std::string detail) {
    return GraphQLFetchError(GraphQLFetchErrorCase::malformedResponse, std::move(detail));
  }

  static std::string_view caseName(GraphQLFetchErrorCase c);
  std::string description() const override;

 private:
  GraphQLFetchError(GraphQLFetchErrorCase c, std::string detail)
      : CaseError(c), detail_(std::move(detail)) {}

  std::string detail_;
};

}  // namespace kavori
