#include "MacCore/ProviderRequests.hpp"

#include <algorithm>
#include <exception>
#include <utility>

#include "platform/Error.hpp"

namespace kavori {

using Reason = ProviderRequestEnd::Reason;

std::shared_ptr<ProviderRequests> ProviderRequests::create(PasskeyProvider provider,
                                                           std::shared_ptr<MenuBarApp> app,
                                                           PasskeyAssertionLock assertions, End end,
                                                           Executor core,
                                                           std::shared_ptr<RandomSource> random) {
  return std::shared_ptr<ProviderRequests>(
      new ProviderRequests(std::move(provider), std::move(app), std::move(assertions),
                           std::move(end), std::move(core), std::move(random)));
}

ProviderRequests::ProviderRequests(PasskeyProvider provider, std::shared_ptr<MenuBarApp> app,
                                   PasskeyAssertionLock assertions, End end, Executor core,
                                   std::shared_ptr<RandomSource> random)
    : provider_(std::move(provider)),
      app_(std::move(app)),
      assertions_(std::move(assertions)),
      end_(std::move(end)),
      core_(std::move(core)),
      random_(std::move(random)) {}

void ProviderRequests::reset() {
  current_.reset();
  const std::optional<CancellableContinuation<std::string>> pending =
      std::exchange(continuation_, std::nullopt);
  choice_.set(std::nullopt);
  openingSetup_.set(false);
  // The provider resumes later, on its own turn, and then finds the request
  // gone.
  if (pending) pending->fail(CancellationError());
}

bool ProviderRequests::finish(const ProviderRequestEnd& end) {
  if (!current_) return false;
  // Cleared before `end` runs, so a request gets one end even when `end`
  // calls back into this object.
  reset();
  // Released after the end, and only the hold of this request: a request
  // that `end` opened keeps its own.
  const auto released = std::exchange(hold_, nullptr);
  end_(end);
  return true;
}

void ProviderRequests::finishAndStop(Reason reason) {
  if (finish(ProviderRequestEnd::cancelled(reason))) cancelTask();
}

void ProviderRequests::cancelTask() const {
  if (task_) task_.cancel();
}

Task<void> ProviderRequests::answer(PasskeyAssertionRequest request) {
  // The old task runs on until it notices; its answer is then stale.
  cancelTask();
  reset();
  const UUID id = random_->uuid();
  current_ = id;
  step_.set(ProviderStep::signingIn());
  // flock waits only while the app's probe holds its momentary exclusive
  // lock, so this does not hold up the core.
  try {
    auto hold = assertions_.hold();
    hold_ = std::move(hold);
  } catch (const std::exception&) {
    // Answered without the lock; a previous hold stays until this request ends.
  }

  auto self = shared_from_this();
  auto body = [self, request = std::move(request), id]() -> asio::awaitable<void> {
    // The platform holds a process activity here ("Answer a sign-in") so
    // that the process is not ended before the flushes, the post and the
    // renewal; on Linux the program waits for this task instead.
    PasskeyProvider::Give give = [self, id](const PasskeyAssertionAnswer& answer) {
      self->handOver(id, answer);
    };
    std::shared_ptr<ProviderIdentityPicker> picker = self;
    co_await self->provider_.answer(request, std::move(picker), std::move(give));
  };
  task_ = Task<void>::spawn(core_, std::move(body));
  return task_;
}

void ProviderRequests::handOver(const UUID& id, const PasskeyAssertionAnswer& answer) {
  if (current_ != id) return;
  struct Effect {
    ProviderRequests& requests;
    void operator()(const PasskeyAssertionAnswer::Signed& made) const {
      requests.finish(ProviderRequestEnd::completed(made.assertion));
    }
    void operator()(const PasskeyAssertionAnswer::NoPasskey& none) const {
      requests.step_.set(ProviderStep::noPasskey(none.rpId));
    }
    void operator()(const PasskeyAssertionAnswer::NoSession&) const {
      requests.step_.set(ProviderStep::noSession());
    }
    void operator()(const PasskeyAssertionAnswer::Cancelled&) const {
      requests.finishAndStop(Reason::userCanceled);
    }
    void operator()(const PasskeyAssertionAnswer::Failed&) const {
      requests.finishAndStop(Reason::failed);
    }
  };
  std::visit(Effect{*this}, answer.value());
}

void ProviderRequests::refuse(Reason reason) {
  cancelTask();
  reset();
  current_ = random_->uuid();
  finish(ProviderRequestEnd::cancelled(reason));
  cancelTask();
}

void ProviderRequests::abandon() {
  cancelTask();
  reset();
  hold_ = nullptr;
}

void ProviderRequests::dismiss() {
  if (!current_) return;
  Reason reason = Reason::userCanceled;
  switch (step_.get().kind()) {
    case ProviderStep::Case::signingIn:
    case ProviderStep::Case::noSession:
      reason = Reason::userCanceled;
      break;
    case ProviderStep::Case::setupUnavailable:
      reason = Reason::failed;
      break;
    case ProviderStep::Case::noPasskey:
      reason = Reason::credentialIdentityNotFound;
      break;
  }
  finishAndStop(reason);
}

asio::awaitable<std::string> ProviderRequests::choose(std::vector<ProviderIdentity> identities,
                                                      std::string rpId) {
  co_await checkCancellation();
  if (!current_) throw CancellationError();
  const UUID id = *current_;
  const auto self = shared_from_this();

  // Both run on this executor: the first once the task has suspended, the
  // second when the waiting task is cancelled while the choice is pending.
  auto offer = [this, id, &identities, &rpId](CancellableContinuation<std::string> pending) {
    if (current_ != id) {
      pending.fail(CancellationError());
      return;
    }
    continuation_ = pending;
    choice_.set(ProviderChoice{std::move(rpId), std::move(identities), id});
  };
  auto withdraw = [this, id](CancellableContinuation<std::string> pending) {
    // Every operation here that cancels the task has reset first, so this
    // finds another request then and leaves it alone.
    if (current_ == id) finishAndStop(Reason::userCanceled);
    pending.fail(CancellationError());
  };
  std::string chosen =
      co_await withCancellableContinuation<std::string>(std::move(offer), std::move(withdraw));
  co_return chosen;
}

void ProviderRequests::choose(const ProviderIdentity& identity, const ProviderChoice& choice) {
  const std::optional<ProviderChoice>& pending = choice_.get();
  if (!pending || *pending != choice) return;
  const auto& offered = choice.identities;
  if (std::find(offered.begin(), offered.end(), identity) == offered.end()) return;
  if (!continuation_) return;
  const CancellableContinuation<std::string> resumption =
      *std::exchange(continuation_, std::nullopt);
  const std::string id = identity.id;
  choice_.set(std::nullopt);
  resumption.resume(id);
}

asio::awaitable<void> ProviderRequests::setUp() {
  if (!current_) co_return;
  const UUID id = *current_;
  if (openingSetup_.get()) co_return;
  const auto self = shared_from_this();
  openingSetup_.set(true);

  bool opened = false;
  bool interrupted = false;
  try {
    opened = co_await app_->openToSetUp();
  } catch (const CancellationError&) {
    interrupted = true;
  } catch (const std::exception&) {
    opened = false;
  }
  // Ended or replaced meanwhile: that already cleared openingSetup.
  if (current_ != id) co_return;
  openingSetup_.set(false);
  // The caller went away before the app answered: the person may try again.
  if (interrupted) co_return;
  if (opened) {
    finishAndStop(Reason::userCanceled);
  } else {
    step_.set(ProviderStep::setupUnavailable());
  }
}

}  // namespace kavori
