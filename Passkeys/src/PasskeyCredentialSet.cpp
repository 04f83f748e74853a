#include "Passkeys/PasskeyCredentialSet.hpp"

#include <exception>
#include <utility>
#include <vector>

#include "AppFoundation/Log.hpp"
#include "AppFoundation/TaskTeardown.hpp"
#include "Passkeys/PasskeyCleanup.hpp"
#include "platform/Error.hpp"
#include "platform/Log.hpp"
#include "platform/ObservationRegistrar.hpp"

namespace kavori {

struct PasskeyCredentialSet::State : std::enable_shared_from_this<State> {
  // A unit of work: a pass (which yields its report) or a refill, drain or
  // cleanup (which yield nothing).
  using Unit = Task<std::optional<PassReport>>;

  // The input of one pass.
  struct Request {
    Person person;
    PasskeyListing listing;
    // The thumbprint the rows record for the session the pass runs under.
    std::string session;
  };

  State(Writer writerBuilt, Executor coreExecutor)
      : writer(std::move(writerBuilt)),
        core(std::move(coreExecutor)),
        logger(Log::logger("PasskeyCredentialSet")) {}

  const Writer writer;
  const Executor core;
  const Logger logger;

  std::optional<PassReport> progress;
  ObservationRegistrar progressRegistrar;
  bool refillQueued = false;
  // The one unit that runs now; cleared only by that unit's own end.
  std::optional<Unit> work;
  bool isClosed = true;
  // How many times the set was closed: a pass that waited compares it.
  std::uint64_t sessionEnds = 0;

  void setProgress(std::optional<PassReport> report) {
    progress = std::move(report);
    progressRegistrar.didChange();
  }

  // Changed in place: a pass of many slots must not copy its report for
  // each of them.
  void record(const PasskeySlot& slot, const SlotOutcome& outcome) {
    if (!progress) return;
    if (outcome.isRegistered()) {
      progress->registered.insert(slot);
    } else {
      progress->skipped.insert_or_assign(slot, outcome.error());
    }
    progressRegistrar.didChange();
  }

  // Starts `body` (a callable giving an awaitable of the unit's result) as
  // the running unit. When the body ends, before its result reaches anyone
  // who waits, the unit clears `work` and starts what is pending.
  template <class Body>
  Unit start(Body body) {
    auto unit = [self = shared_from_this(),
                 body = std::move(body)]() mutable -> asio::awaitable<std::optional<PassReport>> {
      std::optional<PassReport> result;
      std::exception_ptr failure;
      try {
        result = co_await body();
      } catch (...) {
        failure = std::current_exception();
      }
      if (failure && !isTaskTeardown(failure)) {
        // The bodies handle their failures; one escaping means a fault here.
        self->logger.fault("unit of work failed: {}", {pub(errorTypeName(failure))});
      }
      const bool cancelled = co_await isCancelled();
      if (cancelled) result.reset();
      self->unitEnded();
      co_return result;
    };
    Unit started = Unit::spawn(core, std::move(unit));
    work = started;
    return started;
  }

  void unitEnded() {
    work.reset();
    if (isClosed || !refillQueued) return;
    start([self = shared_from_this()]() -> asio::awaitable<std::optional<PassReport>> {
      for (;;) {
        const bool cancelled = co_await isCancelled();
        if (cancelled || !self->refillQueued) break;
        self->refillQueued = false;
        co_await self->writer.refill();
      }
      co_return std::nullopt;
    });
  }

  // Waits until no unit runs, also none that starts when the running one ends.
  asio::awaitable<void> untilIdle() {
    while (work) {
      const Unit running = *work;
      co_await endOf(running);
    }
  }

  static asio::awaitable<std::optional<PassReport>> endOf(Unit unit) {
    try {
      co_return co_await unit.value();
    } catch (...) {
    }
    co_return std::nullopt;
  }

  asio::awaitable<std::optional<PassReport>> pass(Request request) {
    std::vector<std::string> listed;
    listed.reserve(request.person.orbadges().size());
    for (const Orbadge& orbadge : request.person.orbadges()) listed.push_back(orbadge.id());

    DevicePasskeyCredentials credentials = writer.credentials();
    std::optional<PasskeyRegistrationPlan> plan;
    std::exception_ptr failure;
    try {
      std::optional<PasskeyListing> listing = request.listing;
      plan.emplace(co_await credentials.registrationPlan(std::move(listed), std::move(listing)));
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) {
      if (!isTaskTeardown(failure)) {
        logger.error("device-held credentials unreadable, skipping pass: {}",
                     {pub(errorTypeName(failure))});
      }
      co_return std::nullopt;
    }
    if (!plan->session || *plan->session != request.session) co_return std::nullopt;
    bool cancelled = co_await isCancelled();
    if (cancelled) co_return std::nullopt;
    if (plan->changesNothing()) co_return PassReport{};

    setProgress(PassReport{plan->toRegister, {}, {}});
    State* const self = this;
    Writer::SlotOutcomeHandler handler = [self](const PasskeySlot& slot,
                                                const SlotOutcome& outcome) {
      self->record(slot, outcome);
    };
    const bool done = co_await writer.carryOut(*plan, request.person, request.listing, handler);

    cancelled = co_await isCancelled();
    std::optional<PassReport> report;
    if (done && !cancelled) {
      report = progress ? std::move(*progress) : PassReport{plan->toRegister, {}, {}};
    }
    setProgress(std::nullopt);
    co_return report;
  }
};

PasskeyCredentialSet::PasskeyCredentialSet(
    PasskeyRegistration registration, DevicePasskeyCredentials credentials,
    std::shared_ptr<PersonClient> personClient,
    std::shared_ptr<SystemCredentialIdentityStore> systemCredentialStore,
    std::shared_ptr<LocalAuthenticator> authenticator, std::optional<std::string> environmentLabel,
    std::shared_ptr<Diagnostics> diagnostics, Executor core, std::shared_ptr<RandomSource> random)
    : state_(std::make_shared<State>(
          Writer(std::move(registration), std::move(credentials), std::move(personClient),
                 std::move(systemCredentialStore), std::move(authenticator),
                 std::move(environmentLabel), std::move(diagnostics), core, std::move(random)),
          core)) {}

const std::optional<PassReport>& PasskeyCredentialSet::progress() const {
  state_->progressRegistrar.access();
  return state_->progress;
}

std::unordered_set<std::string> PasskeyCredentialSet::registering() const {
  const std::optional<PassReport>& report = progress();
  if (!report) return {};
  return orbadgeIds(report->planned);
}

asio::awaitable<std::optional<PassReport>> PasskeyCredentialSet::runPass(
    Person person, PasskeyListing listing, std::optional<std::string> session) {
  const std::shared_ptr<State> state = state_;
  const std::uint64_t sessionEnds = state->sessionEnds;
  std::optional<std::string> held = std::move(session);
  if (!held) {
    bool unreadable = false;
    try {
      held = co_await state->writer.credentials().currentSession()();
    } catch (...) {
      unreadable = true;
    }
    if (unreadable || !held) co_return std::nullopt;
  }

  co_await state->untilIdle();
  const bool cancelled = co_await isCancelled();
  // A close while this pass waited ended the session it was asked for.
  if (state->isClosed || cancelled || state->sessionEnds != sessionEnds) co_return std::nullopt;

  State* const self = state.get();
  State::Unit unit =
      state->start([self, request = State::Request{std::move(person), std::move(listing),
                                                   std::move(*held)}]() mutable {
        return self->pass(std::move(request));
      });
  co_return co_await State::endOf(unit);
}

asio::awaitable<void> PasskeyCredentialSet::refill() {
  const std::shared_ptr<State> state = state_;
  if (state->isClosed) co_return;
  if (state->work) {
    state->refillQueued = true;
    co_return;
  }
  State* const self = state.get();
  State::Unit unit = state->start([self]() -> asio::awaitable<std::optional<PassReport>> {
    co_await self->writer.refill();
    co_return std::nullopt;
  });
  co_await State::endOf(unit);
}

void PasskeyCredentialSet::open() {
  state_->isClosed = false;
}

void PasskeyCredentialSet::close() {
  ++state_->sessionEnds;
  state_->isClosed = true;
  state_->refillQueued = false;
  if (state_->work) state_->work->cancel();
}

asio::awaitable<void> PasskeyCredentialSet::clear() {
  const std::shared_ptr<State> state = state_;
  co_await state->untilIdle();
  State* const self = state.get();
  State::Unit unit = state->start([self]() -> asio::awaitable<std::optional<PassReport>> {
    const DevicePasskeyCredentials& credentials = self->writer.credentials();
    const PasskeyCleanup cleanup(credentials.keyStore(), credentials.identityStore(),
                                 self->writer.systemCredentialStore(), credentials.keptKeys());
    co_await cleanup.clear();
    co_return std::nullopt;
  });
  co_await State::endOf(unit);
}

const PasskeyCredentialSet::Writer& PasskeyCredentialSet::writer() const {
  return state_->writer;
}

}  // namespace kavori
