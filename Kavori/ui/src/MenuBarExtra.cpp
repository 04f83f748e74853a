#include "Kavori/MenuBarExtra.hpp"

#include <QCursor>

#include <utility>

#include "Kavori/AppLog.hpp"
#include "MacCore/MenuBar.hpp"

namespace kavori {

MenuBarExtra::Model MenuBarExtra::Model::of(std::shared_ptr<MenuBar> menuBar) {
  return {.status = [menuBar] { return menuBar->shown().status; },
          .home = PopoverHomeModel::Source::of(menuBar),
          .popoverOpened = [menuBar] { return menuBar->popoverOpened(); }};
}

MenuBarExtra::MenuBarExtra(const CoreBridge& bridge, DSTokens& tokens, const Clock& clock,
                           Model model, std::function<QString()> computerName,
                           PopoverSettingsModel* settings, QObject* parent)
    : QObject(parent),
      bridge_(bridge),
      clock_(clock),
      popoverOpened_(std::move(model.popoverOpened)),
      icon_(bridge, std::move(model.status), tokens),
      home_(bridge, std::move(model.home)),
      logger_(AppLog::logger("MenuBar")) {
  auto opened = [this] {
    if (popoverOpened_) bridge_.post([opened = popoverOpened_] { return opened(); });
  };
  popover_ =
      std::make_unique<PopoverWindow>(tokens, home_, std::move(opened), std::move(computerName));
  popover_->setSettings(settings);
  connect(&icon_, &MenuBarIcon::clicked, this, &MenuBarExtra::clicked);
  connect(popover_.get(), &PopoverWindow::leftForElsewhere, this,
          [this] { leftForElsewhereAt_ = clock_.uptime(); });
}

MenuBarExtra::~MenuBarExtra() = default;

void MenuBarExtra::clicked() {
  if (popover_->isVisible()) {
    popover_->hide();
    return;
  }
  const std::optional<TimeInterval> left = std::exchange(leftForElsewhereAt_, std::nullopt);
  if (left && clock_.uptime() - *left < focusTakenByTheClick) return;
  // A tray host that keeps the icon's place to itself leaves the click's
  // pointer as the best guess.
  popover_->open(icon_.geometry().value_or(QRect(QCursor::pos(), QSize(1, 1))));
}

void MenuBarExtra::openPopover() {
  if (!icon_.inTray() && !toldNoIcon_) {
    toldNoIcon_ = true;
    logger_.fault("No status item button to open the popover with");
  }
  popover_->open(icon_.geometry());
}

void MenuBarExtra::reopened() {
  if (!icon_.inTray()) openPopover();
}

}  // namespace kavori
