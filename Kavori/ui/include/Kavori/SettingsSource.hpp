#pragma once

#include <asio/awaitable.hpp>

#include "AppFoundation/PublishedPages.hpp"
#include "Kavori/SettingsSnapshot.hpp"

namespace kavori {

// What the popover's settings page reads of the app and asks of it. Lives
// on the core executor and is used only there; no action fails.
class SettingsSource {
 public:
  virtual ~SettingsSource() = default;

  // Observed: a tracking that runs it hears of the next change of anything
  // it shows.
  virtual SettingsSnapshot settings() const = 0;

  virtual asio::awaitable<void> signOut() = 0;
  virtual asio::awaitable<void> setOpenAtLogin(bool on) = 0;
  virtual asio::awaitable<void> turnDetailedDiagnostics(bool on) = 0;
  virtual void checkForUpdates() = 0;
  virtual void updateAndRestart() = 0;
  // The published pages as known now (the server's newest answer, else the
  // shipped addresses).
  virtual asio::awaitable<PublishedPages> pages() = 0;
};

}  // namespace kavori
