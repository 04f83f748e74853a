#pragma once

#include <string>

#include "GraphQLClient/KavoriGraphQL.hpp"
#include "identity/PersonClient.hpp"
#include "platform/Async.hpp"
#include "platform/AsyncStream.hpp"

namespace kavori {

// The person and this device's passkey listing over the GraphQL API.
//
// The streams return at once; each runs one task on the core executor that
// paints from the store first (which never holds an answer) and then from the
// server, and ends normally only after the server's answer. Stopping to read
// cancels the task and its request.
class GraphQLPersonClient final : public PersonClient {
 public:
  GraphQLPersonClient(KavoriGraphQL graphQL, Executor core)
      : graphQL_(std::move(graphQL)), core_(std::move(core)) {}

  // Errors below the root field leave the person with those fields missing.
  // Ends without an error when its task is torn down.
  AsyncStream<Person> me() override;
  // Any GraphQL error fails the stream. Ends with CancellationError when its
  // task is torn down.
  AsyncStream<PasskeyListing> devicePasskeys(const std::string& deviceId) override;
  // The person, then the listing, both from the server one after the other;
  // GraphQLClientError::missingData when the listing was read for another
  // person or another set of Orbadges.
  asio::awaitable<PersonAndListing> personAndListing(const std::string& deviceId) override;

 private:
  KavoriGraphQL graphQL_;
  Executor core_;
};

}  // namespace kavori
