#pragma once

#include <asio/awaitable.hpp>

#include <memory>
#include <optional>

#include "AppFoundation/AppMetadataClient.hpp"
#include "AppFoundation/PublishedPages.hpp"
#include "platform/Async.hpp"
#include "platform/UserDefaults.hpp"

namespace kavori {

// The pages to show: the shipped ones with the server's overrides applied. The
// server is asked once per run (again only after a failed ask), concurrent
// callers share that one request, and the last overrides received are kept in
// user defaults so that a run without the server still shows them.
//
// An actor on the core executor: call it only from there.
class PublishedPageStore {
 public:
  static constexpr const char* cacheKey = "AppLinkStore.lastKnown";

  // `defaults` is the app's standard suite in the app; the cache is read here.
  PublishedPageStore(Executor executor, std::shared_ptr<AppMetadataClient> client,
                     std::shared_ptr<UserDefaults> defaults);
  PublishedPageStore(const PublishedPageStore&) = delete;
  PublishedPageStore& operator=(const PublishedPageStore&) = delete;

  // Never fails. Waits for the ask even when the caller's task is cancelled,
  // so that a cancelled caller neither ends nor repeats the shared request.
  asio::awaitable<PublishedPages> pages();

 private:
  using Ask = Task<std::optional<PublishedPageOverrides>>;

  asio::awaitable<PublishedPageOverrides> currentOverrides();
  void remember(const PublishedPageOverrides& overrides);

  Executor executor_;
  std::shared_ptr<AppMetadataClient> client_;
  std::shared_ptr<UserDefaults> defaults_;
  PublishedPageOverrides lastKnown_;
  // The ask under way or answered; empty before the first ask and after a
  // failed one. Compared by identity, so a stale failure clears only itself.
  Ask asking_;
};

}  // namespace kavori
