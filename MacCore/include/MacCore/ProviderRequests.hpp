#pragma once

#include <asio/awaitable.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MacCore/MenuBarApp.hpp"
#include "MacCore/PasskeyAssertionAnswer.hpp"
#include "MacCore/PasskeyAssertionLock.hpp"
#include "MacCore/PasskeyAssertionRequest.hpp"
#include "MacCore/PasskeyProvider.hpp"
#include "MacCore/ProviderChoice.hpp"
#include "MacCore/ProviderIdentity.hpp"
#include "MacCore/ProviderIdentityPicker.hpp"
#include "MacCore/ProviderRequestEnd.hpp"
#include "MacCore/ProviderStep.hpp"
#include "platform/Async.hpp"
#include "platform/CancellableContinuation.hpp"
#include "platform/Observed.hpp"
#include "platform/Random.hpp"

namespace kavori {

// The extension's request state machine. The entry hands it each platform
// request (one to answer, one to refuse at once, or the news that the sheet
// went away); it answers through the provider in a task, holds the assertion
// lock shared while a request is open (so the app installs no update
// meanwhile), offers the person the choice among Orbadges, opens the app to
// set up, and ends every request exactly once through `end`.
//
// Confined to the core executor; every operation runs there. A view binds to
// `step`, `choice` and `openingSetup` (or to `snapshot()`), which are
// observable and published only when they change, and calls the
// person-facing operations. Made only by `create`: each answering task keeps
// the object alive until it ends.
class ProviderRequests final : public ProviderIdentityPicker,
                               public std::enable_shared_from_this<ProviderRequests> {
 public:
  // Receives the one end of each request, on the core executor.
  using End = std::function<void(const ProviderRequestEnd&)>;

  // Everything a view draws from.
  struct Snapshot {
    ProviderStep step = ProviderStep::signingIn();
    std::optional<ProviderChoice> choice;
    bool openingSetup = false;

    bool operator==(const Snapshot&) const = default;
  };

  // `core` runs the answering tasks; `random` gives the request identifiers.
  static std::shared_ptr<ProviderRequests> create(PasskeyProvider provider,
                                                  std::shared_ptr<MenuBarApp> app,
                                                  PasskeyAssertionLock assertions, End end,
                                                  Executor core,
                                                  std::shared_ptr<RandomSource> random);
  ProviderRequests(const ProviderRequests&) = delete;
  ProviderRequests& operator=(const ProviderRequests&) = delete;

  // The step of the open request, or of the last one after it ended.
  const ProviderStep& step() const { return step_.get(); }
  // The choice waiting for the person, if any; it belongs to the open request.
  const std::optional<ProviderChoice>& choice() const { return choice_.get(); }
  // True while the app is being opened to set up.
  bool openingSetup() const { return openingSetup_.get(); }
  // The three above, read together (each read is observed).
  Snapshot snapshot() const { return Snapshot{step(), choice(), openingSetup()}; }
  // Whether a request is open (it has not been ended or abandoned). Not
  // observed.
  bool hasOpenRequest() const { return current_.has_value(); }

  // Opens a new request for `request` and starts answering it; a request
  // still open is replaced without an end, and its task cancelled. The lock
  // is taken before the task starts; when it cannot be, the answer goes on
  // without it. The returned task runs until the provider's flushes, post
  // and renewal are done, also after the request has ended: the process
  // must live until it has finished (where the platform would hold a
  // process activity; on Linux there is nothing to hold).
  Task<void> answer(PasskeyAssertionRequest request);
  // Ends a new request at once with `reason`, replacing any open one.
  void refuse(ProviderRequestEnd::Reason reason);
  // Drops the open request without an end (the platform request is the
  // caller's), cancels its task and releases the lock.
  void abandon();
  // Ends the open request as the person leaving it: cancelled as
  // userCanceled while signing in or signed out, failed when setup was
  // unavailable, credentialIdentityNotFound on no passkey. Nothing when no
  // request is open.
  void dismiss();
  // The person picked `identity` from `choice`. A pick from a choice that is
  // no longer the pending one (another request, relying party or list), or
  // of an identity it did not offer, is ignored.
  void choose(const ProviderIdentity& identity, const ProviderChoice& choice);
  // Opens the app to set up: the request ends as userCanceled once it has
  // opened, or stays open on setupUnavailable when it could not be. One
  // opening at a time; nothing without an open request.
  asio::awaitable<void> setUp();

  // The provider's picker: offers the choice for the open request and waits
  // for the person. Fails with CancellationError without an open request, in
  // a cancelled task, and when the choice is withdrawn; cancelling the
  // waiting task ends the request as userCanceled.
  asio::awaitable<std::string> choose(std::vector<ProviderIdentity> identities,
                                      std::string rpId) override;

 private:
  ProviderRequests(PasskeyProvider provider, std::shared_ptr<MenuBarApp> app,
                   PasskeyAssertionLock assertions, End end, Executor core,
                   std::shared_ptr<RandomSource> random);

  void reset();
  // Gives whether an end was sent.
  bool finish(const ProviderRequestEnd& end);
  void finishAndStop(ProviderRequestEnd::Reason reason);
  void handOver(const UUID& id, const PasskeyAssertionAnswer& answer);
  void cancelTask() const;

  Observed<ProviderStep> step_{ProviderStep::signingIn()};
  Observed<std::optional<ProviderChoice>> choice_;
  Observed<bool> openingSetup_{false};

  PasskeyProvider provider_;
  std::shared_ptr<MenuBarApp> app_;
  PasskeyAssertionLock assertions_;
  End end_;
  Executor core_;
  std::shared_ptr<RandomSource> random_;

  std::optional<UUID> current_;
  std::optional<CancellableContinuation<std::string>> continuation_;
  Task<void> task_;
  std::shared_ptr<const PasskeyAssertionLock::Hold> hold_;
};

}  // namespace kavori
