#include "GraphQLClient/GraphQLOfflineCache.hpp"

#include <mutex>

namespace kavori {
namespace {

// The record set behind the fence: loads and removals go straight through;
// a merge is kept only when the writing work's generation is the open
// fence's. A refused merge changes nothing and says so, silently.
class FencedRecords final : public GraphQLRecordSet {
 public:
  FencedRecords(std::shared_ptr<GraphQLRecordSet> records,
                std::shared_ptr<const SessionFence> fence)
      : records_(std::move(records)), fence_(std::move(fence)) {}

  GraphQLRecords load(const std::vector<std::string>& keys) override {
    return records_->load(keys);
  }
  std::set<std::string> merge(GraphQLRecords records) override {
    // Judged now, at the write, not when the work began; the check and the
    // write are one step, so nothing lands after a removal that followed a
    // close.
    std::lock_guard lock(writes_);
    const auto generation = GraphQLOfflineCache::fenceGeneration().get();
    if (!generation || !fence_->admits(*generation)) return {};
    return records_->merge(std::move(records));
  }
  void remove(const std::string& key) override { records_->remove(key); }
  void removeMatching(std::string_view pattern) override { records_->removeMatching(pattern); }
  void removeAll() override {
    std::lock_guard lock(writes_);
    records_->removeAll();
  }

 private:
  std::shared_ptr<GraphQLRecordSet> records_;
  std::shared_ptr<const SessionFence> fence_;
  std::mutex writes_;
};

}  // namespace

std::shared_ptr<GraphQLOfflineCache> GraphQLOfflineCache::inMemory(
    std::shared_ptr<const Clock> clock) {
  return std::make_shared<GraphQLOfflineCache>(Private{}, std::move(clock));
}

GraphQLOfflineCache::GraphQLOfflineCache(Private, std::shared_ptr<const Clock> clock)
    : clock_(std::move(clock)),
      fence_(std::make_shared<SessionFence>()),
      records_(
          std::make_shared<FencedRecords>(std::make_shared<InMemoryGraphQLRecordSet>(), fence_)),
      store_(std::make_shared<GraphQLStore>(records_)) {}

const TaskLocal<std::optional<SessionFence::Generation>>& GraphQLOfflineCache::fenceGeneration() {
  static const TaskLocal<std::optional<SessionFence::Generation>> generation{std::nullopt};
  return generation;
}

std::optional<SessionFence::Generation> GraphQLOfflineCache::generationNow() const {
  // admits() holds only while the fence is open in that very generation.
  const SessionFence::Generation generation = fence_->current();
  if (!fence_->admits(generation)) return std::nullopt;
  return generation;
}

asio::awaitable<void> GraphQLOfflineCache::expireIfStale() const {
  co_return;
}

void GraphQLOfflineCache::markSyncedIfCurrent() {
  const auto generation = fenceGeneration().get();
  if (!generation || !fence_->admits(*generation)) return;
  const Date now = clock_->now();
  std::lock_guard lock(syncMutex_);
  lastSync_ = now;
}

std::optional<Date> GraphQLOfflineCache::lastSync() const {
  std::lock_guard lock(syncMutex_);
  return lastSync_;
}

void GraphQLOfflineCache::open() {
  fence_->open();
}

void GraphQLOfflineCache::close() {
  fence_->close();
}

asio::awaitable<void> GraphQLOfflineCache::clear() {
  // Work begun before the clear must not write afterwards: a new generation
  // turns it away, and the fence stays as open or closed as it was.
  const bool wasOpen = fence_->isOpen();
  fence_->close();
  if (wasOpen) fence_->open();
  records_->removeAll();
  {
    std::lock_guard lock(syncMutex_);
    lastSync_.reset();
  }
  co_return;
}

}  // namespace kavori
