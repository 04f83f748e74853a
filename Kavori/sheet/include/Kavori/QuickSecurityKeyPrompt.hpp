#pragma once

#include <functional>
#include <memory>

#include "Kavori/SecurityKeyPrompt.hpp"

class QObject;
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
// Made and destroyed on the GUI thread, once the core no longer calls it;
// its operations may be called from any thread and hand their work to the
// GUI thread.
class QuickSecurityKeyPrompt final : public SecurityKeyPrompt {
 public:
  // Called on the GUI thread; nothing when there is no window to stand over.
  using Anchor = std::function<QWindow*()>;

  explicit QuickSecurityKeyPrompt(Anchor anchor = {});
  ~QuickSecurityKeyPrompt() override;

  void open(std::string relyingParty, Step step, std::function<void()> cancelled) override;
  void show(Step step) override;
  void askPin(PinQuestion question, std::function<void(SecurityKeyPin)> entered) override;
  void showFailure(SecurityKeyErrorCase failure, std::function<void()> dismissed) override;
  void close() override;

  // The dialog while it exists, for tests that drive it (GUI thread).
  QQuickWindow* window() const;

 private:
  std::unique_ptr<SecurityKeyDialogGui> gui_;
};

}  // namespace kavori
