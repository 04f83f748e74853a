#pragma once

#include <asio/awaitable.hpp>

#include <functional>
#include <memory>

#include "AppFoundation/Diagnostics.hpp"
#include "MacCore/MenuBarApp.hpp"
#include "MacCore/ProviderStartNote.hpp"
#include "MacCore/RejectedSessionNote.hpp"
#include "MacCore/StoredSession.hpp"
#include "platform/Date.hpp"

namespace kavori {

// The extension's renewal of the stored session, run after an answer that
// signed an assertion: a session last renewed more than seven days ago is
// refreshed. The session's lifetime is the app's, so when the server rejects
// the refresh the extension ends nothing: it notes the rejected session and
// its own start for the app, and opens the app in the background.
class ProviderRenewal {
 public:
  static constexpr TimeInterval renewalAge = 604800;

  ProviderRenewal(std::shared_ptr<StoredSession> session, std::shared_ptr<MenuBarApp> app,
                  RejectedSessionNote rejectedSession, ProviderStartNote startNote,
                  std::shared_ptr<Diagnostics> diagnostics, std::function<Date()> now);

  // Never throws and never changes the answer. A renewal that was tried is
  // reported as the device fact providerRenewal, with the failure if it
  // failed; one cut short by the task's cancellation is not reported.
  asio::awaitable<void> renewIfDue() const;

 private:
  std::shared_ptr<StoredSession> session_;
  std::shared_ptr<MenuBarApp> app_;
  RejectedSessionNote rejectedSession_;
  ProviderStartNote startNote_;
  std::shared_ptr<Diagnostics> diagnostics_;
  std::function<Date()> now_;
};

}  // namespace kavori
