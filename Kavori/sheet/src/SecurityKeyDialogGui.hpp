#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QQuickWindow>

#include <functional>
#include <memory>
#include <string>

#include "Kavori/QuickSecurityKeyPrompt.hpp"

namespace kavori {

// The GUI thread's side of QuickSecurityKeyPrompt: the dialog and the
// callbacks of the sign-in it shows. Everything here runs on the GUI thread.
class SecurityKeyDialogGui final : public QObject {
  Q_OBJECT

 public:
  using Step = SecurityKeyPrompt::Step;

  explicit SecurityKeyDialogGui(QuickSecurityKeyPrompt::Anchor anchor);
  ~SecurityKeyDialogGui() override;

  void open(const std::string& relyingParty, Step step, std::function<void()> cancelled);
  void show(Step step);
  void askPin(SecurityKeyPrompt::PinQuestion question, std::function<void(SecurityKeyPin)> entered);
  void showFailure(SecurityKeyErrorCase failure, std::function<void()> dismissed);
  void close();

  QQuickWindow* window() const { return window_.get(); }

 private Q_SLOTS:
  void cancelled();
  void pinEntered(const QString& pin);
  void dismissed();

 private:
  void setStep(const char* step);

  QuickSecurityKeyPrompt::Anchor anchor_;
  std::unique_ptr<QQmlEngine> engine_;
  std::unique_ptr<QQuickWindow> window_;
  std::function<void()> cancelled_;
  std::function<void(SecurityKeyPin)> entered_;
  std::function<void()> dismissed_;
};

}  // namespace kavori
