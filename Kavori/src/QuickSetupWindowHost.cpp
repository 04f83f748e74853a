#include "QuickSetupWindowHost.hpp"

#include <QPointer>

#include "Kavori/SetupFlow.hpp"

namespace kavori {

QuickSetupWindowHost::QuickSetupWindowHost(QQmlEngine& engine, DSTokens& tokens,
                                           const CoreBridge& bridge,
                                           std::function<void()> openPasswordSettings,
                                           std::function<void()> openPopover)
    : engine_(engine),
      tokens_(tokens),
      bridge_(bridge),
      openPasswordSettings_(std::move(openPasswordSettings)),
      openPopover_(std::move(openPopover)) {}

QuickSetupWindowHost::~QuickSetupWindowHost() = default;

QuickSetupWindow* QuickSetupWindowHost::window(Window window) const {
  const auto found = windows_.find(window);
  return found == windows_.end() ? nullptr : found->second.get();
}

SetupAnchor QuickSetupWindowHost::anchor(Window window) {
  return [this, window]() -> QWindow* {
    QuickSetupWindow* shown = this->window(window);
    return shown ? shown->window() : nullptr;
  };
}

void QuickSetupWindowHost::show(Window window, std::shared_ptr<Setup> setup) {
  if (lettingGo_) return;
  auto made = std::make_unique<QuickSetupWindow>(
      engine_, tokens_, bridge_, SetupFlow::of(std::move(setup)), openPasswordSettings_);
  QuickSetupWindow* shown = made.get();
  QObject::connect(shown, &QuickSetupWindow::closed, shown, [this, window] {
    const auto found = windows_.find(window);
    if (found == windows_.end()) return;
    // Not within its own signal: the window goes once the event loop is back.
    found->second.release()->deleteLater();
    windows_.erase(found);
    if (closed_) closed_(window);
  });
  windows_[window] = std::move(made);
}

void QuickSetupWindowHost::bringForward(Window window) {
  if (QuickSetupWindow* shown = this->window(window)) shown->bringForward();
}

void QuickSetupWindowHost::openPopover() {
  openPopover_();
}

}  // namespace kavori
