/*
 * Sorts the owner's current session into held with its key's thumbprint, absent, or unreadable, so
 * a store or key that fails with a standard exception still gives read's caller a value.
 */
#include "MacCore/SessionRead.hpp"

#include <exception>

#include "AppFoundation/TaskTeardown.hpp"

namespace kavori {

asio::awaitable<SessionRead> SessionRead::read(SessionOwner& owner) {
  std::optional<std::string> thumbprint;
  try {
    thumbprint = co_await heldThumbprint(owner);
  } catch (const std::exception&) {
    co_return unreadable();
  }
  co_return thumbprint ? held(std::move(*thumbprint)) : absent();
}

asio::awaitable<std::optional<std::string>> SessionRead::heldThumbprint(SessionOwner& owner) {
  std::optional<SessionKey> key;
  try {
    key = co_await owner.currentSession();
  } catch (const std::exception& error) {
    // A torn-down task is not a store that cannot be read.
    if (isTaskTeardown(error)) throw;
    throw HeldSessionFailure::storeUnreadable();
  }
  // An empty optional means no session, which read turns into absent; a key that gives no
  // thumbprint throws instead.
  if (!key) co_return std::nullopt;
  try {
    co_return key->thumbprint();
  } catch (const std::exception&) {
    throw HeldSessionFailure::sessionKeyUnusable();
  }
}

}  // namespace kavori
