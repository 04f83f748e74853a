#pragma once

#include <QIcon>
#include <QObject>
#include <QRect>
#include <QString>
#include <QSystemTrayIcon>

#include <functional>
#include <optional>

#include "Kavori/DSTokens.hpp"
#include "Kavori/ViewModel.hpp"
#include "MacCore/MenuBarStatus.hpp"

namespace kavori {

// The app's icon in the desktop's tray (a StatusNotifierItem where the
// desktop has one): the logo plain, muted or with the update badge as the
// model's status says, and the status in its tooltip, which is its
// accessible name ("Kavori: Ready"). A click is `clicked`; the icon calls
// nothing of the model. Drawn in the desktop appearance's text colour, the
// nearest a tray comes to the menu bar's template rendering. GUI thread only.
class MenuBarIcon : public kavori::ViewModel {
  Q_OBJECT

 public:
  // Follows `status` (read on the core) when there is one; an icon without
  // shows what it is told (`show`). The icon is put in the tray at once,
  // and whenever a tray host appears later.
  MenuBarIcon(const CoreBridge& bridge, std::function<MenuBarStatus()> status, DSTokens& tokens,
              QObject* parent = nullptr);

  void show(const MenuBarStatus& status);

  MenuBarStatus::Icon kind() const { return status_.icon(); }
  QString accessibleName() const;
  const QSystemTrayIcon& tray() const { return tray_; }

  // Whether a tray host shows the icon now.
  bool inTray() const;
  // Where the icon is on the screen, when the tray host says.
  std::optional<QRect> geometry() const;

 Q_SIGNALS:
  void clicked();

 private:
  void redraw();

  DSTokens& tokens_;
  MenuBarStatus status_ = MenuBarStatus::ready();
  QSystemTrayIcon tray_;
};

}  // namespace kavori
