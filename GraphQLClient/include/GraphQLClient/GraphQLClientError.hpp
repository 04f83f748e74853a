#pragma once

#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Error.hpp"

namespace kavori {

enum class GraphQLClientErrorCase {
  // The server answered with GraphQL errors (their messages and codes).
  graphQL,
  // Sending failed: the failure below, as it came.
  transport,
  // The answer lacks what was asked for.
  missingData,
  // There is no session, or it has just been rejected.
  unauthenticated,
};

// The one error in which GraphQL failures leave the GraphQL layer.
class GraphQLClientError final : public CaseError<GraphQLClientError, GraphQLClientErrorCase>,
                                 public SessionEndFailure,
                                 public SystemicFailure {
 public:
  static GraphQLClientError graphQL(std::vector<std::string> messages,
                                    std::vector<std::string> codes) {
    return GraphQLClientError(GraphQLClientErrorCase::graphQL, std::move(messages),
                              std::move(codes), nullptr);
  }
  static GraphQLClientError transport(std::exception_ptr failure) {
    return GraphQLClientError(GraphQLClientErrorCase::transport, {}, {}, std::move(failure));
  }
  static GraphQLClientError missingData() {
    return GraphQLClientError(GraphQLClientErrorCase::missingData, {}, {}, nullptr);
  }
  static GraphQLClientError unauthenticated() {
    return GraphQLClientError(GraphQLClientErrorCase::unauthenticated, {}, {}, nullptr);
  }

  static std::string_view caseName(GraphQLClientErrorCase c);

  // The payload of graphQL; empty for the other cases.
  const std::vector<std::string>& messages() const { return messages_; }
  const std::vector<std::string>& codes() const { return codes_; }
  // The payload of transport; null for the other cases.
  const std::exception_ptr& underlying() const { return underlying_; }

  // Only an ended session makes a failed step count as cancelled.
  bool isSessionEndFailure() const override {
    return kind() == GraphQLClientErrorCase::unauthenticated;
  }
  // The network or the server's answer failed as a whole: further requests
  // of the same kind would fail too.
  bool isSystemicFailure() const override {
    return kind() == GraphQLClientErrorCase::transport ||
           kind() == GraphQLClientErrorCase::missingData;
  }

  std::string description() const override;

 private:
  GraphQLClientError(GraphQLClientErrorCase c, std::vector<std::string> messages,
                     std::vector<std::string> codes, std::exception_ptr underlying);

  std::vector<std::string> messages_;
  std::vector<std::string> codes_;
  std::exception_ptr underlying_;
};

}  // namespace kavori
