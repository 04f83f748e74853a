#include "Kavori/MenuBarIcon.hpp"

#include "Kavori/MenuBarIconImage.hpp"
#include "Kavori/PopoverTexts.hpp"
#include "Kavori/UIText.hpp"

namespace kavori {

MenuBarIcon::MenuBarIcon(const CoreBridge& bridge, std::function<MenuBarStatus()> status,
                         DSTokens& tokens, QObject* parent)
    : ViewModel(bridge, parent), tokens_(tokens) {
  connect(&tokens_, &DSTokens::appearanceChanged, this, &MenuBarIcon::redraw);
  connect(&tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason why) {
    if (why == QSystemTrayIcon::Trigger) Q_EMIT clicked();
  });
  redraw();
  // Qt shows the icon once a tray host is there, also one that comes later.
  tray_.show();
  if (status)
    follow<MenuBarStatus>(std::move(status), [this](MenuBarStatus shown) { show(shown); });
}

void MenuBarIcon::show(const MenuBarStatus& status) {
  if (status == status_) return;
  status_ = status;
  redraw();
}

QString MenuBarIcon::accessibleName() const {
  return uiText(PopoverTexts::iconName).arg(uiText(PopoverTexts::statusWord(status_.look())));
}

bool MenuBarIcon::inTray() const {
  return QSystemTrayIcon::isSystemTrayAvailable() && tray_.isVisible();
}

std::optional<QRect> MenuBarIcon::geometry() const {
  if (!inTray()) return std::nullopt;
  const QRect where = tray_.geometry();
  if (!where.isValid() || where.isEmpty()) return std::nullopt;
  return where;
}

void MenuBarIcon::redraw() {
  tray_.setIcon(MenuBarIconImage::icon(status_.icon(), tokens_.textPrimary()));
  tray_.setToolTip(accessibleName());
}

}  // namespace kavori
