#include "MacCore/MenuBar.hpp"

#include <exception>
#include <utility>

#include "AppFoundation/FailureCase.hpp"
#include "MacCore/SessionRead.hpp"
#include "platform/Log.hpp"

namespace kavori {

namespace {

Logger logger() {
  return UnifiedLog::logger("org.kavori.app", "MenuBar");
}

}  // namespace

MenuBar::MenuBar(std::shared_ptr<SessionOwner> sessions, std::shared_ptr<SetupMemory> memory,
                 std::shared_ptr<PasskeyProviderSwitch> providerSwitch,
                 std::shared_ptr<PasskeyIdentityStore> rows, std::shared_ptr<MenuBarPasses> catchUp,
                 std::shared_ptr<SelfUpdate> selfUpdate, std::shared_ptr<UpdateCheck> updateCheck,
                 std::shared_ptr<SetupOpening> setup, std::shared_ptr<AppSession> appSession,
                 std::shared_ptr<const OpenAtLogin> openAtLogin,
                 std::shared_ptr<Diagnostics> diagnostics,
                 std::shared_ptr<DiagnosticsReports> reports, std::function<Calendar()> calendar,
                 Executor core)
    : sessions_(std::move(sessions)),
      memory_(std::move(memory)),
      providerSwitch_(std::move(providerSwitch)),
      rows_(std::move(rows)),
      catchUp_(std::move(catchUp)),
      selfUpdate_(std::move(selfUpdate)),
      updateCheck_(std::move(updateCheck)),
      setup_(std::move(setup)),
      appSession_(std::move(appSession)),
      loginItem_(std::move(openAtLogin)),
      diagnostics_(std::move(diagnostics)),
      reports_(std::move(reports)),
      calendar_(std::move(calendar)),
      core_(std::move(core)) {}

std::optional<ProfessionalPasskeys::Name> MenuBar::linkedPerson() const {
  return appSession_->passkeys().linkedPerson(shown().session);
}

std::optional<EmptyList> MenuBar::emptyList() const {
  // Both are read every time, so a view hears of either changing.
  const bool isRetrying = retrying();
  const MenuBarSnapshot& snapshot = shown();
  if (isRetrying && snapshot.session.isHeld() && snapshot.orbadges.empty() && !snapshot.emptyList) {
    return EmptyList::couldNotLoad;
  }
  return snapshot.emptyList;
}

std::optional<UpdateLine> MenuBar::updateLine() const {
  if (!updateCheck_) return std::nullopt;
  if (selfUpdate_ && selfUpdate_->isInstalling()) return UpdateLine::restarting;
  return updateCheck_->line();
}

asio::awaitable<MacLook> MenuBar::currentLook() {
  MacLook look;
  look.session = co_await SessionRead::read(*sessions_);
  if (look.session.isHeld()) {
    try {
      look.record = co_await rows_->read();
    } catch (...) {
      look.rowsFailure = std::current_exception();
    }
  }
  look.providerIsOn = co_await providerSwitch_->isOn();
  look.pass = catchUp_->pass();
  look.lastSynced = catchUp_->lastSynced();
  look.updateWaiting = selfUpdate_ && selfUpdate_->updateWaiting();
  co_return look;
}

asio::awaitable<MenuBar::Built> MenuBar::snapshot() {
  const MacLook look = co_await currentLook();
  const SetupState setupState = memory_->read();
  co_return Built{MenuBarSnapshot::make(look, setupState), look.rowsFailure};
}

asio::awaitable<void> MenuBar::look(Task<void> previous) {
  if (previous) {
    try {
      co_await previous.value();
    } catch (...) {
      // Its failure was logged where it happened; this look goes ahead.
    }
  }
  try {
    Built built = co_await snapshot();
    const std::optional<DeviceFact> fact =
        built.snapshot.homeLoadFailure(built.rowsFailure, shown_.get());
    if (fact) diagnostics_->report(*fact);
    shown_.set(std::move(built.snapshot));
    publishSwitch();
  } catch (...) {
    // A look that cannot be gathered leaves what is shown; the next look
    // tries again.
    logger().error("Could not look at the Mac: {}",
                   {pub(FailureCase(std::current_exception()).name())});
  }
}

void MenuBar::publishSwitch() {
  detailedDiagnostics_.set(reports_ ? reports_->shown(calendar_())
                                    : DetailedDiagnosticsSwitch::notOffered());
}

asio::awaitable<void> MenuBar::lookAgain() {
  const Task<void> previous = look_;
  auto body = [this, previous]() -> asio::awaitable<void> { co_await look(previous); };
  const Task<void> next = Task<void>::spawn(core_, std::move(body));
  look_ = next;
  co_await next.value();
}

asio::awaitable<void> MenuBar::refresh() {
  co_await appSession_->endRejectedSession();
  co_await lookAgain();
}

asio::awaitable<void> MenuBar::sendDueReports() {
  if (!reports_) co_return;
  co_await reports_->sendDueReport(*this);
}

asio::awaitable<void> MenuBar::popoverOpened() {
  if (updateCheck_) updateCheck_->popoverOpened();
  const LoginItemStatus status = co_await loginItem_->loginItem().status();
  openAtLogin_.set(status);
  co_await appSession_->endRejectedSession();
  co_await lookAgain();
  co_await catchUp_->run();
  co_await lookAgain();
}

asio::awaitable<void> MenuBar::tryAgain() {
  if (retrying_.get()) co_return;
  retrying_.set(true);
  co_await catchUp_->run();
  co_await lookAgain();
  retrying_.set(false);
}

void MenuBar::checkForUpdates() {
  if (updateCheck_) updateCheck_->checkNow();
}

void MenuBar::updateAndRestart() {
  if (!selfUpdate_ || !selfUpdate_->updateWaiting()) return;
  selfUpdate_->restartNow();
}

asio::awaitable<void> MenuBar::fix() {
  const std::optional<NoticeFix> chosen = shown().status.fix();
  if (!chosen) co_return;
  try {
    switch (*chosen) {
      case NoticeFix::setUp:
        co_await setup_->open();
        break;
      case NoticeFix::turnOnInSystemSettings:
        co_await providerSwitch_->openSettings();
        break;
      case NoticeFix::restart:
        updateAndRestart();
        break;
    }
  } catch (...) {
    // The notice stays; the person may press again.
    logger().error("The notice's fix failed: {}",
                   {pub(FailureCase(std::current_exception()).name())});
  }
  co_await lookAgain();
}

asio::awaitable<void> MenuBar::setOpenAtLogin(bool on) {
  const LoginItemStatus status = co_await loginItem_->turn(on);
  openAtLogin_.set(status);
}

asio::awaitable<void> MenuBar::turnDetailedDiagnostics(bool on) {
  if (!reports_) co_return;
  if (on) {
    reports_->detailed().turnOn();
  } else {
    reports_->detailed().turnOff();
  }
  publishSwitch();
  // The period's opening or closing report leaves at once.
  co_await reports_->sendDueReport(*this);
}

asio::awaitable<void> MenuBar::signOut() {
  try {
    co_await appSession_->signOut();
  } catch (...) {
    // The look shows whatever session is left.
    logger().error("Could not sign out: {}", {pub(FailureCase(std::current_exception()).name())});
  }
  co_await lookAgain();
}

}  // namespace kavori
