#include "Kavori/MenuBarSettings.hpp"

#include <utility>

namespace kavori {

MenuBarSettings::MenuBarSettings(std::shared_ptr<MenuBar> menuBar,
                                 std::shared_ptr<PublishedPageStore> pages)
    : menuBar_(std::move(menuBar)), pages_(std::move(pages)) {}

SettingsSnapshot MenuBarSettings::settings() const {
  const MenuBarSnapshot& shown = menuBar_->shown();
  SettingsSnapshot snapshot;
  snapshot.session = shown.session.kind();
  snapshot.lastSynced = shown.lastSynced;
  snapshot.linkedPerson = menuBar_->linkedPerson();
  snapshot.openAtLogin = menuBar_->openAtLogin();
  snapshot.detailedDiagnostics = menuBar_->detailedDiagnostics();
  snapshot.updateLine = menuBar_->updateLine();
  return snapshot;
}

asio::awaitable<void> MenuBarSettings::signOut() {
  co_await menuBar_->signOut();
}

asio::awaitable<void> MenuBarSettings::setOpenAtLogin(bool on) {
  co_await menuBar_->setOpenAtLogin(on);
}

asio::awaitable<void> MenuBarSettings::turnDetailedDiagnostics(bool on) {
  co_await menuBar_->turnDetailedDiagnostics(on);
}

void MenuBarSettings::checkForUpdates() {
  menuBar_->checkForUpdates();
}

void MenuBarSettings::updateAndRestart() {
  menuBar_->updateAndRestart();
}

asio::awaitable<PublishedPages> MenuBarSettings::pages() {
  co_return co_await pages_->pages();
}

}  // namespace kavori
