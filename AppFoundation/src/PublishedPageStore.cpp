#include "AppFoundation/PublishedPageStore.hpp"

#include <nlohmann/json.hpp>

#include <utility>

#include "platform/Bytes.hpp"

namespace kavori {
namespace {

PublishedPageOverrides loadCache(const UserDefaults& defaults) {
  const auto data = defaults.data(PublishedPageStore::cacheKey);
  if (!data) return {};
  return PublishedPageOverrides::fromJSON(textOf(*data)).value_or(PublishedPageOverrides());
}

}  // namespace

PublishedPageStore::PublishedPageStore(Executor executor, std::shared_ptr<AppMetadataClient> client,
                                       std::shared_ptr<UserDefaults> defaults)
    : executor_(std::move(executor)),
      client_(std::move(client)),
      defaults_(std::move(defaults)),
      lastKnown_(loadCache(*defaults_)) {}

asio::awaitable<PublishedPages> PublishedPageStore::pages() {
  const PublishedPageOverrides overrides = co_await currentOverrides();
  co_return PublishedPages::shipped().applying(overrides);
}

asio::awaitable<PublishedPageOverrides> PublishedPageStore::currentOverrides() {
  if (!asking_) {
    // Not tied to the caller: the ask goes on when the caller that started it
    // is cancelled, and every caller that arrives meanwhile waits for it.
    auto ask = [client = client_]() -> asio::awaitable<std::optional<PublishedPageOverrides>> {
      try {
        co_return co_await client->publishedPageOverrides();
      } catch (...) {
        // Every failure is alike: the cached overrides serve until the next ask.
      }
      co_return std::nullopt;
    };
    asking_ = Ask::spawn(executor_, std::move(ask));
  }
  const Ask ask = asking_;
  const std::optional<PublishedPageOverrides> answer = co_await ask.value();
  if (answer) {
    // Kept in `asking_`: the rest of the run gets these without asking again.
    remember(*answer);
    co_return *answer;
  }
  // A newer ask may have started while this one's failure was on its way.
  if (asking_ == ask) asking_ = Ask();
  co_return lastKnown_;
}

void PublishedPageStore::remember(const PublishedPageOverrides& overrides) {
  if (overrides == lastKnown_) return;
  lastKnown_ = overrides;
  // Asking for the pages never fails: a cache that cannot be written is only
  // a cache. One that cannot be encoded must not outlive the overrides it held.
  std::string json;
  try {
    json = lastKnown_.json();
  } catch (const std::exception&) {
    try {
      defaults_->remove(cacheKey);
    } catch (const std::exception&) {
    }
    return;
  }
  try {
    defaults_->set(cacheKey, bytesOf(json));
  } catch (const std::exception&) {
  }
}

}  // namespace kavori
