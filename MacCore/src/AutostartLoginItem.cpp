#include "MacCore/AutostartLoginItem.hpp"

namespace kavori {

asio::awaitable<LoginItemStatus> AutostartLoginItem::status() {
  const AutostartEntry* entry = &entry_;
  auto read = [entry] { return entry->status(); };
  const AutostartEntry::Status status = co_await pool_.run(std::move(read));
  switch (status) {
    case AutostartEntry::Status::enabled:
      co_return LoginItemStatus::registered;
    case AutostartEntry::Status::notAllowed:
      co_return LoginItemStatus::notAllowed;
    case AutostartEntry::Status::disabled:
      break;
  }
  co_return LoginItemStatus::notRegistered;
}

asio::awaitable<void> AutostartLoginItem::registerItem() {
  const AutostartEntry* entry = &entry_;
  auto write = [entry] { entry->enable(); };
  co_await pool_.run(std::move(write));
}

asio::awaitable<void> AutostartLoginItem::unregister() {
  const AutostartEntry* entry = &entry_;
  auto remove = [entry] { entry->disable(); };
  co_await pool_.run(std::move(remove));
}

}  // namespace kavori
