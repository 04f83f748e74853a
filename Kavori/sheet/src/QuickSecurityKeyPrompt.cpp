#include "Kavori/QuickSecurityKeyPrompt.hpp"

#include "SecurityKeyDialogGui.hpp"

namespace kavori {

QuickSecurityKeyPrompt::QuickSecurityKeyPrompt(CoreBridge bridge, Anchor anchor)
    : bridge_(std::move(bridge)), gui_(std::make_shared<SecurityKeyDialogGui>(std::move(anchor))) {}

QuickSecurityKeyPrompt::~QuickSecurityKeyPrompt() = default;

void QuickSecurityKeyPrompt::open(std::string relyingParty, Step step,
                                  std::function<void()> cancelled) {
  const std::weak_ptr<SecurityKeyDialogGui> dialog = gui_;
  bridge_.toGui([dialog, relyingParty = std::move(relyingParty), step,
                 cancelled = std::move(cancelled)]() mutable {
    if (const auto gui = dialog.lock()) gui->open(relyingParty, step, std::move(cancelled));
  });
}

void QuickSecurityKeyPrompt::show(Step step) {
  const std::weak_ptr<SecurityKeyDialogGui> dialog = gui_;
  bridge_.toGui([dialog, step] {
    if (const auto gui = dialog.lock()) gui->show(step);
  });
}

void QuickSecurityKeyPrompt::askPin(PinQuestion question,
                                    std::function<void(SecurityKeyPin)> entered) {
  const std::weak_ptr<SecurityKeyDialogGui> dialog = gui_;
  bridge_.toGui([dialog, question, entered = std::move(entered)]() mutable {
    if (const auto gui = dialog.lock()) gui->askPin(question, std::move(entered));
  });
}

void QuickSecurityKeyPrompt::showFailure(SecurityKeyErrorCase failure,
                                         std::function<void()> dismissed) {
  const std::weak_ptr<SecurityKeyDialogGui> dialog = gui_;
  bridge_.toGui([dialog, failure, dismissed = std::move(dismissed)]() mutable {
    if (const auto gui = dialog.lock()) gui->showFailure(failure, std::move(dismissed));
  });
}

void QuickSecurityKeyPrompt::close() {
  const std::weak_ptr<SecurityKeyDialogGui> dialog = gui_;
  bridge_.toGui([dialog] {
    if (const auto gui = dialog.lock()) gui->close();
  });
}

QQuickWindow* QuickSecurityKeyPrompt::window() const {
  return gui_->window();
}

}  // namespace kavori
