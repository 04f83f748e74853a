#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickView>
#include <QRect>

#include <functional>
#include <optional>

#include "Kavori/DSTokens.hpp"
#include "Kavori/PopoverHomeModel.hpp"
#include "Kavori/PopoverSettingsModel.hpp"

namespace kavori {

// The window the popover's content is shown in: frameless, 360 wide, as
// tall as its page, placed at an anchor (PopoverPlacement) and kept there
// as its height changes; hidden as soon as it loses the focus (saying so),
// and by Escape. Each opening starts at the home page and calls `opened`. GUI
// thread only.
class PopoverWindow : public QObject {
  Q_OBJECT

 public:
  // `opened` is called at each opening (the app asks the model to look
  // again); `computerName` is read then for the footer.
  PopoverWindow(DSTokens& tokens, PopoverHomeModel& home, std::function<void()> opened,
                std::function<QString()> computerName, QObject* parent = nullptr);
  ~PopoverWindow() override;

  // Opens the window at `anchor` (the tray icon, or where the pointer
  // clicked it), or at the top right of the screen without one, and gives it
  // the focus. An open window is moved to the new anchor.
  void open(std::optional<QRect> anchor);
  bool isVisible() const { return view_.isVisible(); }

  // The settings page's model; it must outlive the window.
  void setSettings(PopoverSettingsModel* settings);

  QQuickView& view() { return view_; }
  // The popover's root item (Popover.qml).
  QQuickItem* root() const;

 public Q_SLOTS:
  void hide();

 Q_SIGNALS:
  // It went because another window took the focus.
  void leftForElsewhere();

 private:
  void place();

  PopoverHomeModel& home_;
  std::function<void()> opened_;
  std::function<QString()> computerName_;
  QQuickView view_;
  std::optional<QRect> anchor_;
  QPointer<QScreen> screen_;
};

}  // namespace kavori
