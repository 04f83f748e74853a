#pragma once

#include <asio/awaitable.hpp>

#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>

#include "AppFoundation/SessionFencedStore.hpp"
#include "platform/Clock.hpp"
#include "platform/Date.hpp"
#include "platform/GraphQLStore.hpp"
#include "platform/TaskLocal.hpp"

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

  // The generation of the open fence under which the calling task's work
  // began; nothing when it began with the fence closed (or outside a scope).
  static const TaskLocal<std::optional<SessionFence::Generation>>& fenceGeneration();

  // Runs `operation` (a callable returning an awaitable) with fenceGeneration
  // bound to the fence's generation when the fence is open now, and to
  // nothing when it is closed; tasks it starts inherit the binding. Writes the
  // work makes are judged by it.
  template <class Operation>
  std::invoke_result_t<Operation&> withFenceGeneration(Operation operation) const {
    co_return co_await fenceGeneration().withValue(generationNow(), std::move(operation));
  }

  // Before a query whose answers the store keeps. Stored answers have no age
  // limit, so nothing expires; with no sync ever recorded there is nothing to
  // look at. Never fails.
  asio::awaitable<void> expireIfStale() const;
  // After a server's answer to the person query: records now as the last
  // sync, when the calling task's generation is the open fence's.
  void markSyncedIfCurrent();
  std::optional<Date> lastSync() const;

  void open() override;
  void close() override;
  asio::awaitable<void> clear() override;

 private:
  std::optional<SessionFence::Generation> generationNow() const;

  std::shared_ptr<const Clock> clock_;
  std::shared_ptr<SessionFence> fence_;
  std::shared_ptr<GraphQLRecordSet> records_;
  std::shared_ptr<GraphQLStore> store_;
  mutable std::mutex syncMutex_;
  std::optional<Date> lastSync_;
};

}  // namespace kavori
