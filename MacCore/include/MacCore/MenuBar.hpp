#pragma once

#include <asio/awaitable.hpp>

#include <functional>
#include <memory>
#include <optional>

#include "AppFoundation/Diagnostics.hpp"
#include "MacCore/AppSession.hpp"
#include "MacCore/DetailedDiagnosticsSwitch.hpp"
#include "MacCore/DiagnosticsReports.hpp"
#include "MacCore/EmptyList.hpp"
#include "MacCore/LoginItemStatus.hpp"
#include "MacCore/MacLook.hpp"
#include "MacCore/MenuBarPasses.hpp"
#include "MacCore/MenuBarSnapshot.hpp"
#include "MacCore/OpenAtLogin.hpp"
#include "MacCore/PasskeyProviderSwitch.hpp"
#include "MacCore/ProfessionalPasskeys.hpp"
#include "MacCore/RunLoopMenuBar.hpp"
#include "MacCore/SelfUpdate.hpp"
#include "MacCore/SetupMemory.hpp"
#include "MacCore/SetupOpening.hpp"
#include "MacCore/UpdateCheck.hpp"
#include "MacCore/UpdateLine.hpp"
#include "Passkeys/PasskeyIdentityStore.hpp"
#include "auth/SessionOwner.hpp"
#include "platform/Async.hpp"
#include "platform/Calendar.hpp"
#include "platform/Observed.hpp"

namespace kavori {

// The model behind the menu-bar icon and its popover: it reads the session,
// the rows, the provider switch, the passes and the update state afresh on
// every look, publishes what the views draw, and runs the views' actions.
//
// Lives on the core executor for the app's life (look tasks refer to it until
// they end). Looks run strictly one after another in the order they were
// asked for, each publishing what it gathered; none is dropped, and a
// caller's cancellation does not cancel its look. No action fails.
class MenuBar final : public MacLookSource, public RunLoopMenuBar {
 public:
  // `selfUpdate` and `updateCheck` are null without an update feed;
  // `reports` is null without a reporting destination. `calendar` gives the
  // person's current calendar, asked at each use (a change of time zone
  // during a run is followed), which tells on which day the
  // detailed-diagnostics switch says its period ends. Starts nothing.
  MenuBar(std::shared_ptr<SessionOwner> sessions, std::shared_ptr<SetupMemory> memory,
          std::shared_ptr<PasskeyProviderSwitch> providerSwitch,
          std::shared_ptr<PasskeyIdentityStore> rows, std::shared_ptr<MenuBarPasses> catchUp,
          std::shared_ptr<SelfUpdate> selfUpdate, std::shared_ptr<UpdateCheck> updateCheck,
          std::shared_ptr<SetupOpening> setup, std::shared_ptr<AppSession> appSession,
          std::shared_ptr<const OpenAtLogin> openAtLogin, std::shared_ptr<Diagnostics> diagnostics,
          std::shared_ptr<DiagnosticsReports> reports, std::function<Calendar()> calendar,
          Executor core);
  MenuBar(const MenuBar&) = delete;
  MenuBar& operator=(const MenuBar&) = delete;

  // Observable: a tracked read hears of the next change, and only of a real one.
  const MenuBarSnapshot& shown() const { return shown_.get(); }
  LoginItemStatus openAtLogin() const { return openAtLogin_.get(); }
  const DetailedDiagnosticsSwitch& detailedDiagnostics() const {
    return detailedDiagnostics_.get();
  }
  // A "Try again" of the empty list is running.
  bool retrying() const { return retrying_.get(); }

  // The person linked to the shown session, if any (a read of `shown`).
  std::optional<ProfessionalPasskeys::Name> linkedPerson() const;
  // Why the list is empty. While a retry runs with a session held and no
  // rows, the failed list stays (with its "Try again") even when a look in
  // between has no reason to give.
  std::optional<EmptyList> emptyList() const;
  // The settings page's update line; nothing without an update feed.
  std::optional<UpdateLine> updateLine() const;

  // A look gathered now; publishes nothing.
  asio::awaitable<MacLook> currentLook() override;

  // The run loop's.
  asio::awaitable<void> refresh() override;
  asio::awaitable<void> sendDueReports() override;
  // Gathers and publishes a look after every look asked for before it, and
  // returns once it is published.
  asio::awaitable<void> lookAgain();

  // The views'.
  asio::awaitable<void> popoverOpened();
  asio::awaitable<void> tryAgain();
  void checkForUpdates();
  void updateAndRestart();
  asio::awaitable<void> fix();
  asio::awaitable<void> setOpenAtLogin(bool on);
  asio::awaitable<void> turnDetailedDiagnostics(bool on);
  asio::awaitable<void> signOut();

 private:
  struct Built {
    MenuBarSnapshot snapshot;
    std::exception_ptr rowsFailure;
  };

  asio::awaitable<Built> snapshot();
  asio::awaitable<void> look(Task<void> previous);
  void publishSwitch();

  Observed<MenuBarSnapshot> shown_{MenuBarSnapshot::initial()};
  Observed<LoginItemStatus> openAtLogin_{LoginItemStatus::notRegistered};
  Observed<DetailedDiagnosticsSwitch> detailedDiagnostics_{DetailedDiagnosticsSwitch::notOffered()};
  std::shared_ptr<SessionOwner> sessions_;
  std::shared_ptr<SetupMemory> memory_;
  std::shared_ptr<PasskeyProviderSwitch> providerSwitch_;
  std::shared_ptr<PasskeyIdentityStore> rows_;
  std::shared_ptr<MenuBarPasses> catchUp_;
  std::shared_ptr<SelfUpdate> selfUpdate_;
  std::shared_ptr<UpdateCheck> updateCheck_;
  std::shared_ptr<SetupOpening> setup_;
  std::shared_ptr<AppSession> appSession_;
  std::shared_ptr<const OpenAtLogin> loginItem_;
  std::shared_ptr<Diagnostics> diagnostics_;
  std::shared_ptr<DiagnosticsReports> reports_;
  std::function<Calendar()> calendar_;
  Executor core_;
  // The newest look; the next one starts once it has ended.
  Task<void> look_;
  Observed<bool> retrying_{false};
};

}  // namespace kavori
