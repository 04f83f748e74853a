#pragma once

#include <memory>

#include "AppFoundation/PublishedPageStore.hpp"
#include "Kavori/SettingsSource.hpp"
#include "MacCore/MenuBar.hpp"

namespace kavori {

// The settings page's source in the app: the menu-bar model and the
// published-pages store.
class MenuBarSettings final : public SettingsSource {
 public:
  MenuBarSettings(std::shared_ptr<MenuBar> menuBar, std::shared_ptr<PublishedPageStore> pages);

  SettingsSnapshot settings() const override;
  asio::awaitable<void> signOut() override;
  asio::awaitable<void> setOpenAtLogin(bool on) override;
  asio::awaitable<void> turnDetailedDiagnostics(bool on) override;
  void checkForUpdates() override;
  void updateAndRestart() override;
  asio::awaitable<PublishedPages> pages() override;

 private:
  std::shared_ptr<MenuBar> menuBar_;
  std::shared_ptr<PublishedPageStore> pages_;
};

}  // namespace kavori
