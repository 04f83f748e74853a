/*
 * Gives the GraphQL client's error its case path, its name and its readable text, each chosen by a
 * switch over the same case. A transport error is a shell around another failure, so both its path
 * and its text lead to that inner one.
 */
#include "GraphQLClient/GraphQLClientError.hpp"

namespace kavori {
namespace {

std::variant<ErrorCase::None, ErrorCase::Nested, ErrorCase::Plain> payloadOf(
    GraphQLClientErrorCase c, const std::exception_ptr& underlying) {
  switch (c) {
    case GraphQLClientErrorCase::graphQL:
      // Lists of texts: no case path of their own.
      return ErrorCase::Plain{};
    case GraphQLClientErrorCase::transport:
      return ErrorCase::Nested{underlying};
    case GraphQLClientErrorCase::missingData:
    case GraphQLClientErrorCase::unauthenticated:
      break;
  }
  // Missing data and a lost session carry no payload; the case alone says everything.
  return ErrorCase::None{};
}

}  // namespace

// The base is initialized before the members, so payloadOf still reads `underlying` before it is
// moved into its field.
GraphQLClientError::GraphQLClientError(GraphQLClientErrorCase c, std::vector<std::string> messages,
                                       std::vector<std::string> codes,
                                       std::exception_ptr underlying)
    : CaseError(c, payloadOf(c, underlying)),
      messages_(std::move(messages)),
      codes_(std::move(codes)),
      underlying_(std::move(underlying)) {}

std::string_view GraphQLClientError::caseName(GraphQLClientErrorCase c) {
  switch (c) {
    case GraphQLClientErrorCase::graphQL:
      return "graphQL";
    case GraphQLClientErrorCase::transport:
      return "transport";
    case GraphQLClientErrorCase::missingData:
      return "missingData";
    case GraphQLClientErrorCase::unauthenticated:
      return "unauthenticated";
  }
  // Reached only by a value outside the listed cases.
  return "graphQL";
}

std::string GraphQLClientError::description() const {
  switch (kind()) {
    case GraphQLClientErrorCase::missingData:
      return "The server returned no data.";
    case GraphQLClientErrorCase::unauthenticated:
      return "The session is no longer valid.";
    case GraphQLClientErrorCase::transport:
      return errorDescription(underlying_);
    case GraphQLClientErrorCase::graphQL: {
      if (messages_.empty()) return "The server reported a GraphQL error with no message.";
      std::string text = "GraphQL error: ";
      // Messages are joined in order, so "a" and "b" read "GraphQL error: a; b". The codes do not
      // appear in the text.
      for (std::size_t i = 0; i < messages_.size(); ++i) {
        if (i > 0) text += "; ";
        text += messages_[i];
      }
      return text;
    }
  }
  return {};
}

}  // namespace kavori
