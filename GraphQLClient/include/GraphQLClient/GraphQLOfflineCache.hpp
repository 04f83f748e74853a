#pragma once

#include <asio/awaitable.hpp>

#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>

#include "AppFoundation/SessionFencedStore.hpp"
#include "platform/Clock.hpp"
#include "platform/Date.hpp"
#include "platform/GraphQLRequestContext.hpp"
#include "platform/GraphQLStore.hpp"

namespace kavori {

// The GraphQL client's store, behind a session fence: a write is kept only
// when the work that makes it began while the fence was open and the fence
// is still open in the same generation. The fence starts closed and nothing
// in the app opens it, so no answer is ever kept and every query is answered
// by the server. Nothing goes to disk. Safe to share between tasks.
class GraphQLOfflineCache final : public SessionFencedStore {
  struct Private {};

 public:
  // An empty store in memory with a closed fence at generation 0.
  static std::shared_ptr<GraphQLOfflineCache> inMemory(std::shared_ptr<const Clock> clock);

  GraphQLOfflineCache(Private, std::shared_ptr<const Clock> clock);

  // What the GraphQL client reads and writes.
  const std::shared_ptr<GraphQLStore>& store() const { return store_; }

  // Runs `operation` (a callable taking the GraphQLRequestContext and returning
  // an awaitable) with the fence's generation when the fence is open now, and
  // without one when it is closed. The work hands that context to its
  // fetches, whose writes are judged by it.
  template <class Operation>
  auto withFenceGeneration(Operation operation) const
      -> std::invoke_result_t<Operation&, const GraphQLRequestContext&> {
    const GraphQLRequestContext context = fenceContext();
    using Awaitable = std::invoke_result_t<Operation&, const GraphQLRequestContext&>;
    if constexpr (std::is_void_v<typename Awaitable::value_type>) {
      co_await operation(context);
    } else {
      co_return co_await operation(context);
    }
  }

  // The context that work beginning now carries.
  GraphQLRequestContext fenceContext() const;

  // Before a query whose answers the store keeps. Stored answers have no age
  // limit, so nothing expires; with no sync ever recorded there is nothing to
  // look at. Never fails.
  asio::awaitable<void> expireIfStale() const;
  // After a server's answer to the person query: records now as the last
  // sync, when the work's generation is the open fence's.
  void markSyncedIfCurrent(const GraphQLRequestContext& context);
  std::optional<Date> lastSync() const;

  void open() override;
  void close() override;
  asio::awaitable<void> clear() override;

 private:
  std::shared_ptr<const Clock> clock_;
  std::shared_ptr<SessionFence> fence_;
  std::shared_ptr<GraphQLRecordSet> records_;
  std::shared_ptr<GraphQLStore> store_;
  mutable std::mutex syncMutex_;
  std::optional<Date> lastSync_;
};

}  // namespace kavori
