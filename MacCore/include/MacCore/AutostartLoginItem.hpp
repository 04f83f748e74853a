#pragma once

#include "MacCore/LoginItem.hpp"
#include "platform/Async.hpp"
#include "platform/AutostartEntry.hpp"

namespace kavori {

// The app's login item on the Linux desktop: its autostart entry. Enabled is
// registered; an entry that cannot be written is notAllowed, the closest the
// desktop has to a login item awaiting the person's approval. The file work
// runs on the worker pool.
class AutostartLoginItem final : public LoginItem {
 public:
  // The pool must outlive the login item.
  AutostartLoginItem(AutostartEntry entry, WorkerPool& pool)
      : entry_(std::move(entry)), pool_(pool) {}

  asio::awaitable<LoginItemStatus> status() override;
  // Throw POSIXError.
  asio::awaitable<void> registerItem() override;
  asio::awaitable<void> unregister() override;

 private:
  AutostartEntry entry_;
  WorkerPool& pool_;
};

}  // namespace kavori
