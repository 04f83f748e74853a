#include "Kavori/SetupViewModel.hpp"

#include <QPointer>

#include <cmath>
#include <exception>
#include <string_view>
#include <utility>

#include "Kavori/AppLog.hpp"
#include "Kavori/UIText.hpp"
#include "platform/Log.hpp"

namespace kavori {
namespace {

// No text, no control.
QString shownText(std::string_view source) {
  return source.empty() ? QString() : uiText(source);
}

}  // namespace

SetupViewModel::SetupViewModel(const CoreBridge& bridge, SetupFlow flow,
                               std::function<void()> openPasswordSettings,
                               std::function<void()> close, QObject* parent)
    : ViewModel(bridge, parent),
      flow_(std::move(flow)),
      openPasswordSettings_(std::move(openPasswordSettings)),
      close_(std::move(close)) {
  std::function<SetupScreen()> read = flow_.screen;
  follow<SetupScreen>(std::move(read), [this](SetupScreen screen) { show(std::move(screen)); });
}

SetupViewModel::~SetupViewModel() {
  pageWork_.cancel();
}

SetupPage SetupViewModel::setupPage() const {
  return state_.page(screen_.value_or(SetupScreen::start(SetupScreen::StartStatus::idle)));
}

QString SetupViewModel::title() const {
  return shownText(setupPageContent(setupPage()).title);
}

QString SetupViewModel::body() const {
  return shownText(setupPageContent(setupPage()).body);
}

QString SetupViewModel::primaryText() const {
  return shownText(setupPageContent(setupPage()).primary);
}

QString SetupViewModel::linkText() const {
  return shownText(setupPageContent(setupPage()).link);
}

int SetupViewModel::entranceDuration() const {
  return static_cast<int>(std::lround(state_.entrance.duration * 1000));
}

QString SetupViewModel::badgeText() const {
  if (!badge_) return {};
  return QString::fromUtf8(badge_->text.data(), static_cast<qsizetype>(badge_->text.size()));
}

SetupViewModel::BadgeFill SetupViewModel::badgeFill() const {
  if (!badge_) return BadgeFill::Warning;
  switch (badge_->fill) {
    case SetupBadge::Fill::warning:
      return BadgeFill::Warning;
    case SetupBadge::Fill::waiting:
      return BadgeFill::Waiting;
    case SetupBadge::Fill::success:
      return BadgeFill::Success;
  }
  return BadgeFill::Warning;
}

void SetupViewModel::setOpenAtLogin(bool openAtLogin) {
  update([openAtLogin](SetupViewState& state) { state.openAtLogin = openAtLogin; });
}

void SetupViewModel::setReduceMotion(bool reduceMotion) {
  if (reduceMotion == reduceMotion_) return;
  reduceMotion_ = reduceMotion;
  Q_EMIT reduceMotionChanged();
}

void SetupViewModel::show(SetupScreen screen) {
  const bool first = !screen_;
  const SetupScreen old = screen_.value_or(screen);
  screen_ = screen;
  update([&](SetupViewState& state) { state.screenChanged(old, screen); });
  // The mark moves with a change of screen; on the first screen it is
  // simply there.
  const std::optional<SetupBadge> badge = SetupBadge::of(screen, state_.menuHelp);
  if (first || badge != badge_) {
    badgeAnimation_ = first ? SetupMarkAnimation::none
                            : setupMarkAnimation(screen, state_.menuHelp, reduceMotion_);
    badge_ = badge;
    Q_EMIT badgeChanged();
  }
}

void SetupViewModel::update(const std::function<void(SetupViewState&)>& change) {
  const SetupEntrance entrance = state_.entrance;
  const bool menuHelp = state_.menuHelp;
  change(state_);
  Q_EMIT changed();
  if (state_.entrance != entrance) Q_EMIT entranceChanged();
  // The help page alone brings no movement of the mark.
  if (screen_ && state_.menuHelp != menuHelp) {
    const std::optional<SetupBadge> badge = SetupBadge::of(*screen_, state_.menuHelp);
    if (badge != badge_) {
      badgeAnimation_ = SetupMarkAnimation::none;
      badge_ = badge;
      Q_EMIT badgeChanged();
    }
  }
  bindPageTask();
}

void SetupViewModel::bindPageTask() {
  const SetupPageTask wanted = screen_ ? setupPageTask(setupPage()) : SetupPageTask::none;
  if (wanted == pageTask_) return;
  pageWork_.cancel();
  pageWork_ = {};
  pageTask_ = wanted;
  switch (wanted) {
    case SetupPageTask::none:
      break;
    case SetupPageTask::turnOn: {
      std::function<asio::awaitable<void>()> work = flow_.turnOn;
      pageWork_ = bridge().post(std::move(work));
      break;
    }
    case SetupPageTask::waitForTheSwitch: {
      std::function<asio::awaitable<void>()> work = flow_.waitForTheSwitch;
      pageWork_ = bridge().post(std::move(work));
      break;
    }
  }
}

void SetupViewModel::primary(bool pointerDriven) {
  if (!screen_) return;
  act(setupPageContent(setupPage()).primaryAction, pointerDriven);
}

void SetupViewModel::link(bool pointerDriven) {
  if (!screen_ || state_.performingAction) return;
  act(setupPageContent(setupPage()).linkAction, pointerDriven);
}

void SetupViewModel::preview() {
  if (!screen_ || !isProviderSettingsPage(setupPage())) return;
  act(SetupAction::openProviderSettings, false);
}

void SetupViewModel::backToSetup(bool pointerDriven) {
  if (!screen_ || !state_.phoneHelp || state_.performingAction) return;
  update([pointerDriven](SetupViewState& state) { state.closePhoneHelp(pointerDriven); });
}

void SetupViewModel::act(SetupAction action, bool pointerDriven) {
  using enum SetupAction;
  switch (action) {
    case none:
      return;
    // The primary actions, one at a time.
    case continueSetup:
      guarded(flow_.continueSetup);
      return;
    case retryTurnOn:
      guarded(flow_.retryTurnOn);
      return;
    case openProviderSettings:
      guarded(flow_.openSystemSettings);
      return;
    case done: {
      auto finish = [done = flow_.done, openAtLogin = state_.openAtLogin] {
        return done(openAtLogin);
      };
      guarded(std::move(finish), close_);
      return;
    }
    case closeWindow:
    case openPasswordSettings:
    case closeTrayHelp: {
      // Over at once, but still one at a time.
      if (!state_.beginAction()) return;
      if (action == closeTrayHelp) {
        update([pointerDriven](SetupViewState& state) {
          state.closeMenuHelp(pointerDriven);
          state.endAction();
        });
        return;
      }
      update([](SetupViewState& state) { state.endAction(); });
      if (action == closeWindow && close_) close_();
      if (action == openPasswordSettings && openPasswordSettings_) openPasswordSettings_();
      return;
    }
    // The links, at once.
    case backToStart: {
      update([pointerDriven](SetupViewState& state) { state.backToStart(pointerDriven); });
      std::function<void()> back = flow_.backToStart;
      auto work = [back]() -> asio::awaitable<void> {
        back();
        co_return;
      };
      bridge().post(std::move(work));
      return;
    }
    case openPhoneHelp:
      update([pointerDriven](SetupViewState& state) { state.openPhoneHelp(pointerDriven); });
      return;
    case useProviderSettings:
      update([pointerDriven](SetupViewState& state) { state.useProviderSettings(pointerDriven); });
      return;
    case openTrayHelp:
      update([pointerDriven](SetupViewState& state) { state.openMenuHelp(pointerDriven); });
      return;
  }
}

void SetupViewModel::guarded(std::function<asio::awaitable<void>()> action,
                             std::function<void()> then) {
  if (!state_.beginAction()) return;
  update([](SetupViewState&) {});
  // The flow's operations report by their screens and throw nothing; should
  // one throw all the same, the view still comes back to life.
  auto run = [action = std::move(action)]() -> asio::awaitable<void> {
    try {
      co_await action();
    } catch (const CancellationError&) {
      throw;
    } catch (const std::exception& e) {
      AppLog::logger("SetupWindow")
          .error("A setup action failed: {}", {priv(std::string(e.what()))});
    }
  };
  QPointer<SetupViewModel> self(this);
  auto ended = [self, then = std::move(then)] {
    if (!self) return;
    self->update([](SetupViewState& state) { state.endAction(); });
    if (then) then();
  };
  bridge().post(std::move(run), std::move(ended));
}

}  // namespace kavori
