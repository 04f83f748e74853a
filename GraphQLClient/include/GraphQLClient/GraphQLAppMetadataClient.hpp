#pragma once

#include "AppFoundation/AppMetadataClient.hpp"
#include "GraphQLClient/KavoriGraphQL.hpp"

namespace kavori {

// The server's overrides of the published terms and privacy links, asked
// afresh on every call (the store is neither read nor written). A link that
// is absent, no URL, not https or without a host gives no override.
class GraphQLAppMetadataClient final : public AppMetadataClient {
 public:
  explicit GraphQLAppMetadataClient(KavoriGraphQL graphQL) : graphQL_(std::move(graphQL)) {}

  asio::awaitable<PublishedPageOverrides> publishedPageOverrides() override;

 private:
  KavoriGraphQL graphQL_;
};

}  // namespace kavori
