#include "device/InstallIdStore.hpp"

#include <deque>
#include <mutex>

#include "IdentifierText.hpp"
#include "platform/Async.hpp"

namespace kavori {

// Lets one installId call at a time through, in arrival order, whatever
// executor the callers run on.
class KeychainInstallIdStore::Turns {
 public:
  asio::awaitable<std::monostate> wait() {
    return suspend<void>(
        [this](std::shared_ptr<Resumption<void>> waiter) {
          {
            std::lock_guard lock(mutex_);
            if (busy_) {
              waiters_.push_back(std::move(waiter));
              return;
            }
            busy_ = true;
          }
          waiter->resume(std::monostate{});
        },
        false);
  }

  // Hands the turn to the next waiter, or frees it.
  void done() {
    std::shared_ptr<Resumption<void>> next;
    {
      std::lock_guard lock(mutex_);
      if (waiters_.empty()) {
        busy_ = false;
        return;
      }
      next = std::move(waiters_.front());
      waiters_.pop_front();
    }
    next->resume(std::monostate{});
  }

 private:
  std::mutex mutex_;
  bool busy_ = false;
  std::deque<std::shared_ptr<Resumption<void>>> waiters_;
};

KeychainInstallIdStore::KeychainInstallIdStore(std::shared_ptr<SecureStore> secureStore,
                                               std::shared_ptr<RandomSource> random)
    : secureStore_(std::move(secureStore)),
      random_(std::move(random)),
      turns_(std::make_shared<Turns>()) {}

asio::awaitable<std::optional<std::string>> KeychainInstallIdStore::installIdIfPresent() {
  const auto item = co_await secureStore_->read(key);
  co_return identifierText(item);
}

asio::awaitable<std::string> KeychainInstallIdStore::installId() {
  // Two first calls at once would each make an identifier, and the one that
  // reporting was started with would differ from the one registered.
  const std::shared_ptr<Turns> turns = turns_;
  co_await turns->wait();
  struct EndTurn {
    Turns* turns;
    ~EndTurn() { turns->done(); }
  } const endTurn{turns.get()};

  const auto stored = co_await installIdIfPresent();
  if (stored) co_return *stored;

  const std::string made = random_->uuid().uuidString();
  const Bytes value = bytesOf(made);
  const bool added = co_await secureStore_->add(value, key);
  if (added) co_return made;

  // Another program stored one first: that one counts. Only an item that
  // reads as absent (empty, not UTF-8) is overwritten.
  const auto existing = co_await installIdIfPresent();
  if (existing) co_return *existing;
  co_await secureStore_->write(value, key);
  co_return made;
}

}  // namespace kavori
