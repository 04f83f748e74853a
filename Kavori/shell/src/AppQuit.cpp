#include "Kavori/AppQuit.hpp"

#include "Kavori/AppLog.hpp"
#include "MacCore/Pause.hpp"

namespace kavori {

std::shared_ptr<AppQuit> AppQuit::make(std::shared_ptr<SelfUpdate> selfUpdate,
                                       std::shared_ptr<Clock> clock, Executor core,
                                       std::function<void()> quit) {
  return std::make_shared<AppQuit>(Private{}, std::move(selfUpdate), std::move(clock),
                                   std::move(core), std::move(quit));
}

AppQuit::AppQuit(Private, std::shared_ptr<SelfUpdate> selfUpdate, std::shared_ptr<Clock> clock,
                 Executor core, std::function<void()> quit)
    : selfUpdate_(std::move(selfUpdate)),
      clock_(std::move(clock)),
      core_(std::move(core)),
      quit_(std::move(quit)) {}

void AppQuit::requestQuit(Source source) {
  if (ended_) return;
  if (!deferred_) {
    if (!selfUpdate_) {
      end();
      return;
    }
    std::weak_ptr<AppQuit> weak = weak_from_this();
    const SelfUpdate::QuitAnswer answer = selfUpdate_->quit([weak] {
      if (const auto self = weak.lock()) self->end();
    });
    if (answer == SelfUpdate::QuitAnswer::now) {
      end();
      return;
    }
    deferred_ = true;
    AppLog::logger("Quit").notice("Quitting once the sign-in being answered has ended");
  }
  if (source == Source::signal && !bound_) bound();
}

void AppQuit::bound() {
  std::weak_ptr<AppQuit> weak = weak_from_this();
  const std::shared_ptr<Clock> clock = clock_;
  auto wait = [weak, clock]() -> asio::awaitable<void> {
    const bool waited = co_await sleepUnlessCancelled(*clock, signalBound);
    if (!waited) co_return;
    const auto self = weak.lock();
    if (!self || self->ended_) co_return;
    AppLog::logger("Quit").notice("Quitting without waiting any longer for the sign-in");
    self->end();
  };
  bound_ = Task<void>::spawn(core_, std::move(wait));
}

void AppQuit::end() {
  if (ended_) return;
  ended_ = true;
  bound_.cancel();
  quit_();
}

}  // namespace kavori
