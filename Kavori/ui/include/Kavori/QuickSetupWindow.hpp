#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>

#include <functional>
#include <memory>
#include <optional>

#include "Kavori/DSTokens.hpp"
#include "Kavori/SetupFlow.hpp"
#include "Kavori/SetupViewModel.hpp"
#include "Kavori/SetupWindowSize.hpp"
#include "platform/CoreBridge.hpp"

class QQmlEngine;

namespace kavori {

// The setup window: "Set up Kavori", with the desktop's own decoration, a
// close button and nothing else, not resizable; its content is the setup
// view (SetupView.qml) over one setup flow, and its size follows the
// view's, rounded up to whole points, on the next turn of the event loop
// after the view changed. It is shown, centred and in front, once the
// flow's first screen has come. GUI thread only.
class QuickSetupWindow : public QObject {
  Q_OBJECT

 public:
  // `engine` has the views' module (UIModule::addTo) and outlives the
  // window; `openPasswordSettings` opens the desktop's users settings.
  QuickSetupWindow(QQmlEngine& engine, DSTokens& tokens, const CoreBridge& bridge, SetupFlow flow,
                   std::function<void()> openPasswordSettings, QObject* parent = nullptr);
  ~QuickSetupWindow() override;

  // What the flow's passkey sheet and prompts attach to.
  QQuickWindow* window() { return window_.get(); }
  QQuickItem* view() const { return view_; }
  SetupViewModel& model() { return *model_; }
  bool isVisible() const { return window_->isVisible(); }
  // The window's content size as last set, and how often it was set.
  std::optional<SetupWindowSize> contentSize() const { return contentSize_; }
  int resizes() const { return resizes_; }

  // Brings the shown window to the front, active.
  void bringForward();
  // Closes it; `closed` follows.
  void close();
  // Makes the content follow a view of this size, on the next turn of the
  // event loop.
  void resizeContent(QSizeF size);

 Q_SIGNALS:
  // Once, when the shown window was closed (by the person, by the view or
  // by `close`).
  void closed();

 private:
  void showOnFirstScreen();
  void applySize(QSizeF size);

  DSTokens& tokens_;
  std::unique_ptr<QQuickWindow> window_;
  std::unique_ptr<SetupViewModel> model_;
  QPointer<QQuickItem> view_;
  std::optional<SetupWindowSize> contentSize_;
  int resizes_ = 0;
  bool shown_ = false;
  bool closed_ = false;
};

}  // namespace kavori
