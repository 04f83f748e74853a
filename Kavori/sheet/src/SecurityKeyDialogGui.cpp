#include "SecurityKeyDialogGui.hpp"

#include <QQmlComponent>

#include <utility>

#include "Kavori/AppLog.hpp"

namespace kavori {
namespace {

const char* stepName(SecurityKeyPrompt::Step step) {
  return step == SecurityKeyPrompt::Step::insertKey ? "insertKey" : "touchKey";
}

}  // namespace

SecurityKeyDialogGui::SecurityKeyDialogGui(QuickSecurityKeyPrompt::Anchor anchor)
    : anchor_(std::move(anchor)) {}

SecurityKeyDialogGui::~SecurityKeyDialogGui() = default;

void SecurityKeyDialogGui::open(const std::string& relyingParty, Step step,
                                std::function<void()> cancelled) {
  if (!window_) {
    if (!engine_) engine_ = std::make_unique<QQmlEngine>();
    QQmlComponent component(engine_.get(), QUrl("qrc:/Kavori/sheet/SecurityKeyDialog.qml"));
    std::unique_ptr<QObject> object(component.create());
    auto* window = qobject_cast<QQuickWindow*>(object.get());
    if (!window) {
      // No dialog: the sign-in cannot be followed or cancelled, so it is
      // cancelled at once.
      AppLog::logger("PasskeySheet")
          .error("security key dialog not shown: {}",
                 {priv(component.errorString().toStdString())});
      if (cancelled) cancelled();
      return;
    }
    object.release();
    window_.reset(window);
    connect(window, SIGNAL(cancelled()), this, SLOT(cancelled()));
    connect(window, SIGNAL(pinEntered(QString)), this, SLOT(pinEntered(QString)));
    connect(window, SIGNAL(dismissed()), this, SLOT(dismissed()));
  }
  cancelled_ = std::move(cancelled);
  entered_ = nullptr;
  dismissed_ = nullptr;
  window_->setProperty("relyingParty", QString::fromStdString(relyingParty));
  window_->setProperty("wrongPin", false);
  window_->setProperty("attemptsLeft", -1);
  setStep(stepName(step));
  // Over the window the person works in, when there is one.
  window_->setTransientParent(anchor_ ? anchor_() : nullptr);
  window_->show();
  window_->raise();
  window_->requestActivate();
}

void SecurityKeyDialogGui::setStep(const char* step) {
  if (window_) window_->setProperty("step", QString::fromUtf8(step));
}

void SecurityKeyDialogGui::show(Step step) {
  entered_ = nullptr;
  setStep(stepName(step));
}

void SecurityKeyDialogGui::askPin(SecurityKeyPrompt::PinQuestion question,
                                  std::function<void(SecurityKeyPin)> entered) {
  if (!window_) return;
  entered_ = std::move(entered);
  window_->setProperty("wrongPin", question.afterWrongPin);
  window_->setProperty("attemptsLeft", question.attemptsLeft.value_or(-1));
  setStep("pin");
}

void SecurityKeyDialogGui::showFailure(SecurityKeyErrorCase failure,
                                       std::function<void()> dismissed) {
  if (!window_) return;
  dismissed_ = std::move(dismissed);
  window_->setProperty(
      "failure", QString::fromUtf8(SecurityKeyError::caseName(failure).data(),
                                   static_cast<int>(SecurityKeyError::caseName(failure).size())));
  setStep("failure");
}

void SecurityKeyDialogGui::close() {
  cancelled_ = nullptr;
  entered_ = nullptr;
  dismissed_ = nullptr;
  // The dialog may be the sender of the signal being handled: it goes once
  // that has returned.
  if (window_) window_.release()->deleteLater();
}

void SecurityKeyDialogGui::cancelled() {
  if (auto callback = std::exchange(cancelled_, nullptr)) callback();
  if (window_) window_->hide();
}

void SecurityKeyDialogGui::pinEntered(const QString& pin) {
  auto callback = std::exchange(entered_, nullptr);
  if (!callback || pin.isEmpty()) return;
  QByteArray text = pin.toUtf8();
  SecurityKeyPin entered(std::string(text.constData(), static_cast<std::size_t>(text.size())));
  text.fill('\0');
  callback(std::move(entered));
}

void SecurityKeyDialogGui::dismissed() {
  if (auto callback = std::exchange(dismissed_, nullptr)) callback();
  if (window_) window_->hide();
}

}  // namespace kavori
