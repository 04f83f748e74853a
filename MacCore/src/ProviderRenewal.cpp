/*
 * Renews the stored session once it is older than renewalAge and reports how that went. When the
 * renewal is refused as refreshRejected, it leaves two notes and opens the app in the background;
 * other failures are only reported.
 */
#include "MacCore/ProviderRenewal.hpp"

#include <exception>
#include <optional>
#include <string>

#include "AppFoundation/FailureCase.hpp"
#include "AppFoundation/TaskTeardown.hpp"
#include "auth/AuthError.hpp"

namespace kavori {

ProviderRenewal::ProviderRenewal(std::shared_ptr<StoredSession> session,
                                 std::shared_ptr<MenuBarApp> app,
                                 RejectedSessionNote rejectedSession, ProviderStartNote startNote,
                                 std::shared_ptr<Diagnostics> diagnostics,
                                 std::function<Date()> now)
    : session_(std::move(session)),
      app_(std::move(app)),
      rejectedSession_(std::move(rejectedSession)),
      startNote_(std::move(startNote)),
      diagnostics_(std::move(diagnostics)),
      now_(std::move(now)) {}

asio::awaitable<void> ProviderRenewal::renewIfDue() const {
  const std::optional<Date> lastRenewal = co_await session_->lastRenewal();
  if (!lastRenewal) co_return;
  // An age of exactly renewalAge is not yet due.
  if (now_().timeIntervalSince(*lastRenewal) <= renewalAge) co_return;

  std::optional<std::string> thumbprint;
  try {
    thumbprint = co_await session_->thumbprint();
  } catch (const std::exception&) {
  }
  if (!thumbprint) co_return;

  // Only the session whose age was measured is renewed.
  std::exception_ptr failure;
  try {
    co_await session_->renew(*thumbprint);
  } catch (const std::exception&) {
    // Kept for later because co_await is not allowed inside a catch block, and the handling below
    // has to await the app.
    failure = std::current_exception();
  }
  if (!failure) {
    diagnostics_->report(DeviceFact::providerRenewal(std::nullopt));
    co_return;
  }
  // A task being torn down says nothing about the session, so it is neither reported nor acted on.
  if (isTaskTeardown(failure)) co_return;
  diagnostics_->report(DeviceFact::providerRenewal(FailureCase(failure)));

  bool rejected = false;
  try {
    std::rethrow_exception(failure);
  } catch (const AuthError& error) {
    rejected = error.kind() == AuthErrorCase::refreshRejected;
  } catch (...) {
  }
  if (!rejected) co_return;

  // Both notes are written before the app is opened, so that they are there when it starts.
  rejectedSession_.leave(*thumbprint);
  startNote_.leave(now_());
  const bool opened = co_await app_->openInBackground();
  // The rejected-session note stays for the app's next run.
  if (!opened) startNote_.withdraw();
}

}  // namespace kavori
