#include "Kavori/QuickSecurityKeyPrompt.hpp"

#include "Kavori/GuiThread.hpp"
#include "SecurityKeyDialogGui.hpp"

namespace kavori {

QuickSecurityKeyPrompt::QuickSecurityKeyPrompt(Anchor anchor)
    : gui_(std::make_unique<SecurityKeyDialogGui>(std::move(anchor))) {}

QuickSecurityKeyPrompt::~QuickSecurityKeyPrompt() = default;

void QuickSecurityKeyPrompt::open(std::string relyingParty, Step step,
                                  std::function<void()> cancelled) {
  SecurityKeyDialogGui* gui = gui_.get();
  onGuiThread(gui, [gui, relyingParty = std::move(relyingParty), step,
                    cancelled = std::move(cancelled)]() mutable {
    gui->open(relyingParty, step, std::move(cancelled));
  });
}

void QuickSecurityKeyPrompt::show(Step step) {
  SecurityKeyDialogGui* gui = gui_.get();
  onGuiThread(gui, [gui, step] { gui->show(step); });
}

void QuickSecurityKeyPrompt::askPin(PinQuestion question,
                                    std::function<void(SecurityKeyPin)> entered) {
  SecurityKeyDialogGui* gui = gui_.get();
  onGuiThread(gui, [gui, question, entered = std::move(entered)]() mutable {
    gui->askPin(question, std::move(entered));
  });
}

void QuickSecurityKeyPrompt::showFailure(SecurityKeyErrorCase failure,
                                         std::function<void()> dismissed) {
  SecurityKeyDialogGui* gui = gui_.get();
  onGuiThread(gui, [gui, failure, dismissed = std::move(dismissed)]() mutable {
    gui->showFailure(failure, std::move(dismissed));
  });
}

void QuickSecurityKeyPrompt::close() {
  SecurityKeyDialogGui* gui = gui_.get();
  onGuiThread(gui, [gui] { gui->close(); });
}

QQuickWindow* QuickSecurityKeyPrompt::window() const {
  return gui_->window();
}

}  // namespace kavori
