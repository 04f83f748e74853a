#pragma once

#include <asio/awaitable.hpp>

#include "AppFoundation/PublishedPages.hpp"

namespace kavori {

// Where the server publishes its overrides of the published pages (the GraphQL
// layer's metadata query). A link that is missing or no URL is simply absent.
class AppMetadataClient {
 public:
  virtual ~AppMetadataClient() = default;

  // May fail with any error; the store treats every failure alike.
  virtual asio::awaitable<PublishedPageOverrides> publishedPageOverrides() = 0;
};

}  // namespace kavori
