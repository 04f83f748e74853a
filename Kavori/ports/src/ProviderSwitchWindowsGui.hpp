#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickWindow>

#include <memory>
#include <vector>

#include "platform/AppGroupCredentialIdentityStore.hpp"
#include "platform/CancellableContinuation.hpp"
#include "platform/Log.hpp"

namespace kavori {

// The GUI thread's side of QuickProviderSwitchWindows: the two windows and
// who waits for them. Everything here runs on the GUI thread.
class ProviderSwitchWindowsGui final : public QObject {
  Q_OBJECT

 public:
  explicit ProviderSwitchWindowsGui(std::shared_ptr<AppGroupCredentialIdentityStore> store);
  ~ProviderSwitchWindowsGui() override;

  // Shows the prompt (or brings it forward); `answer` is resumed with the
  // person's answer.
  void ask(CancellableContinuation<bool> answer);
  // Forgets the askers that no longer wait; the prompt goes when none is left.
  void withdrawn();
  // Shows the settings window (or brings it forward) and resumes `shown`.
  void showSettings(CancellableContinuation<void> shown);

  QQuickWindow* prompt() const { return prompt_.get(); }
  QQuickWindow* settings() const { return settings_.get(); }

 private Q_SLOTS:
  void answered(bool turnOn);
  void switched(bool on);

 private:
  // The window of the view at `url`; nothing (and `problem` says why) when it
  // does not load.
  std::unique_ptr<QQuickWindow> load(const char* url, QString& problem);
  void closePrompt();

  std::shared_ptr<AppGroupCredentialIdentityStore> store_;
  Logger log_;
  // Before the windows: they go first.
  std::unique_ptr<QQmlEngine> engine_;
  std::unique_ptr<QQuickWindow> prompt_;
  std::unique_ptr<QQuickWindow> settings_;
  std::vector<CancellableContinuation<bool>> askers_;
};

}  // namespace kavori
