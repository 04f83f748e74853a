#include "ProviderSwitchWindowsGui.hpp"

#include <QQmlComponent>

#include <algorithm>
#include <exception>

#include "Kavori/AppLog.hpp"
#include "Kavori/StandInWindowError.hpp"

namespace kavori {

ProviderSwitchWindowsGui::ProviderSwitchWindowsGui(
    std::shared_ptr<AppGroupCredentialIdentityStore> store)
    : store_(std::move(store)), log_(AppLog::logger("PasskeyProviderSwitch")) {}

ProviderSwitchWindowsGui::~ProviderSwitchWindowsGui() {
  // Whoever still waits for the prompt hears "Not Now".
  for (const auto& asker : askers_) asker.resume(false);
}

std::unique_ptr<QQuickWindow> ProviderSwitchWindowsGui::load(const char* url, QString& problem) {
  if (!engine_) engine_ = std::make_unique<QQmlEngine>();
  QQmlComponent component(engine_.get(), QUrl(QString::fromUtf8(url)));
  std::unique_ptr<QObject> object(component.create());
  auto* window = qobject_cast<QQuickWindow*>(object.get());
  if (!window) {
    problem = component.errorString();
    return nullptr;
  }
  object.release();
  return std::unique_ptr<QQuickWindow>(window);
}

void ProviderSwitchWindowsGui::ask(CancellableContinuation<bool> answer) {
  if (!prompt_) {
    QString problem;
    prompt_ = load("qrc:/Kavori/ports/ProviderPrompt.qml", problem);
    if (!prompt_) {
      log_.error("prompt not shown: {}", {priv(problem.toStdString())});
      answer.resume(false);
      return;
    }
    connect(prompt_.get(), SIGNAL(answered(bool)), this, SLOT(answered(bool)));
  }
  askers_.push_back(std::move(answer));
  prompt_->show();
  prompt_->raise();
  prompt_->requestActivate();
}

void ProviderSwitchWindowsGui::withdrawn() {
  std::erase_if(askers_, [](const auto& asker) { return !asker.isPending(); });
  if (askers_.empty()) closePrompt();
}

void ProviderSwitchWindowsGui::answered(bool turnOn) {
  const auto askers = std::exchange(askers_, {});
  for (const auto& asker : askers) asker.resume(turnOn);
  closePrompt();
}

void ProviderSwitchWindowsGui::closePrompt() {
  // The prompt may be the sender of the signal being handled: it goes once
  // that has returned.
  if (prompt_) prompt_.release()->deleteLater();
}

void ProviderSwitchWindowsGui::showSettings(CancellableContinuation<void> shown) {
  if (!settings_) {
    QString problem;
    settings_ = load("qrc:/Kavori/ports/ProviderSettings.qml", problem);
    if (!settings_) {
      shown.fail(StandInWindowError("settings: " + problem.toStdString()));
      return;
    }
    connect(settings_.get(), SIGNAL(switched(bool)), this, SLOT(switched(bool)));
  }
  settings_->setProperty("providerOn", store_->state().isEnabled);
  settings_->show();
  settings_->raise();
  settings_->requestActivate();
  shown.resume();
}

void ProviderSwitchWindowsGui::switched(bool on) {
  try {
    store_->setEnabled(on);
  } catch (const std::exception& error) {
    log_.error("provider switch not moved: {} {}", {pub(errorTypeName(error)), priv(error.what())});
  }
  // The switch shows what the flag is, moved or not.
  if (settings_) settings_->setProperty("providerOn", store_->state().isEnabled);
}

}  // namespace kavori
