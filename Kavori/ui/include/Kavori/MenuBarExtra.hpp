#pragma once

#include <QObject>
#include <QString>

#include <asio/awaitable.hpp>

#include <functional>
#include <memory>
#include <optional>

#include "Kavori/DSTokens.hpp"
#include "Kavori/MenuBarIcon.hpp"
#include "Kavori/PopoverHomeModel.hpp"
#include "Kavori/PopoverWindow.hpp"
#include "platform/Clock.hpp"
#include "platform/CoreBridge.hpp"
#include "platform/Log.hpp"

namespace kavori {

class MenuBar;

// The app's one menu-bar extra: the tray icon, and the popover a click on
// it opens (a second click closes it). Without a tray (no tray host on the
// desktop) the app still works: a later start of the app opens the
// popover, which then sits at the top right of the screen, and the first
// opening that finds no icon to open it from says so in the log. GUI thread
// only.
class MenuBarExtra : public QObject {
  Q_OBJECT

 public:
  // What the extra shows and calls, on the core.
  struct Model {
    std::function<MenuBarStatus()> status;
    PopoverHomeModel::Source home;
    std::function<asio::awaitable<void>()> popoverOpened;

    static Model of(std::shared_ptr<MenuBar> menuBar);
  };

  // A click on the icon this soon after the popover went for another
  // window's focus is the click that took the focus: the popover stays
  // closed. The tray host takes the focus as the button goes down and tells
  // of the click only once it is up, so the popover has gone by then.
  static constexpr TimeInterval focusTakenByTheClick = 0.5;

  // `computerName` is read at each opening, for the home page's footer;
  // `settings` is the settings page's model, which must outlive the extra,
  // as must `clock`.
  MenuBarExtra(const CoreBridge& bridge, DSTokens& tokens, const Clock& clock, Model model,
               std::function<QString()> computerName, PopoverSettingsModel* settings,
               QObject* parent = nullptr);
  ~MenuBarExtra() override;

  // Opens the popover as a click on the icon would (after a setup window
  // closed on its last screen).
  void openPopover();
  // A later start of the app handed over to this one.
  void reopened();

  MenuBarIcon& icon() { return icon_; }
  PopoverHomeModel& home() { return home_; }
  PopoverWindow& popover() { return *popover_; }

 private:
  void clicked();

  const CoreBridge& bridge_;
  const Clock& clock_;
  std::function<asio::awaitable<void>()> popoverOpened_;
  MenuBarIcon icon_;
  PopoverHomeModel home_;
  std::unique_ptr<PopoverWindow> popover_;
  Logger logger_;
  bool toldNoIcon_ = false;
  // When the popover last went for another window's focus (uptime).
  std::optional<TimeInterval> leftForElsewhereAt_;
};

}  // namespace kavori
