#pragma once

#include <functional>
#include <memory>

#include "Kavori/SecurityKeyPrompt.hpp"
#include "platform/CoreBridge.hpp"

class QQuickWindow;
class QWindow;

namespace kavori {

class SecurityKeyDialogGui;

// The security-key dialog as a Qt Quick window in the desktop's own style:
// what to do now ("Insert your security key", "Touch your security key"),
// the PIN field when the key wants its PIN, the failure when there is one,
// and Cancel throughout. It stands over `anchor`'s window when that gives
// one (the setup window).
//
// Made and destroyed on the GUI thread; its operations are called on the core
// and hand their work to the GUI thread through `bridge`. A dialog that has
// gone when its work arrives shows nothing more.
class QuickSecurityKeyPrompt final : public SecurityKeyPrompt {
 public:
  // Called on the GUI thread; nothing when there is no window to stand over.
  using Anchor = std::function<QWindow*()>;

  explicit QuickSecurityKeyPrompt(CoreBridge bridge, Anchor anchor = {});
  ~QuickSecurityKeyPrompt() override;

  void open(std::string relyingParty, Step step, std::function<void()> cancelled) override;
  void show(Step step) override;
  void askPin(PinQuestion question, std::function<void(SecurityKeyPin)> entered) override;
  void showFailure(SecurityKeyErrorCase failure, std::function<void()> dismissed) override;
  void close() override;

  // The dialog while it exists, for tests that drive it (GUI thread).
  QQuickWindow* window() const;

 private:
  CoreBridge bridge_;
  // Held here alone; the GUI thread's jobs see it through a weak reference.
  std::shared_ptr<SecurityKeyDialogGui> gui_;
};

}  // namespace kavori
