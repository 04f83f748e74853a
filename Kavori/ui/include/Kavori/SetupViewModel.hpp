#pragma once

#include <QtQml/qqmlregistration.h>
#include <QString>

#include <functional>
#include <optional>

#include "Kavori/SetupBadge.hpp"
#include "Kavori/SetupFlow.hpp"
#include "Kavori/SetupPage.hpp"
#include "Kavori/SetupViewState.hpp"
#include "Kavori/ViewModel.hpp"
#include "MacCore/SetupScreen.hpp"
#include "platform/Async.hpp"

namespace kavori {

// The setup window's model: shows the flow's screen as the page of the
// moment with its texts, badge and entrance, keeps the view's own state
// (SetupViewState), runs the primary actions one at a time and the work
// bound to a page while it is shown. GUI thread only; the flow is the
// core's.
class SetupViewModel : public kavori::ViewModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the setup window")

  // False until the flow's first screen has come.
  Q_PROPERTY(bool shown READ shown NOTIFY changed)
  Q_PROPERTY(Page page READ page NOTIFY changed)
  Q_PROPERTY(QString title READ title NOTIFY changed)
  Q_PROPERTY(QString body READ body NOTIFY changed)
  // The primary button's and the link's labels; empty: none.
  Q_PROPERTY(QString primaryText READ primaryText NOTIFY changed)
  Q_PROPERTY(QString linkText READ linkText NOTIFY changed)
  Q_PROPERTY(bool performingAction READ performingAction NOTIFY changed)
  Q_PROPERTY(bool announceRecovery READ announceRecovery NOTIFY changed)
  Q_PROPERTY(bool phoneHelp READ phoneHelp NOTIFY changed)
  Q_PROPERTY(bool openAtLogin READ openAtLogin WRITE setOpenAtLogin NOTIFY changed)
  // The entrance to play: a new id each time one is asked for.
  Q_PROPERTY(int entranceId READ entranceId NOTIFY entranceChanged)
  Q_PROPERTY(qreal entranceHorizontal READ entranceHorizontal NOTIFY entranceChanged)
  Q_PROPERTY(qreal entranceVertical READ entranceVertical NOTIFY entranceChanged)
  Q_PROPERTY(int entranceDuration READ entranceDuration NOTIFY entranceChanged)
  // The mark's badge: its text (empty: none), its fill, and how the change
  // to it moves, set before the badge changes.
  Q_PROPERTY(QString badgeText READ badgeText NOTIFY badgeChanged)
  Q_PROPERTY(BadgeFill badgeFill READ badgeFill NOTIFY badgeChanged)
  Q_PROPERTY(MarkAnimation badgeAnimation READ badgeAnimation NOTIFY badgeChanged)
  // The desktop's setting, which the view hands in.
  Q_PROPERTY(bool reduceMotion READ reduceMotion WRITE setReduceMotion NOTIFY reduceMotionChanged)

 public:
  enum class Page {
    PhoneHelp = static_cast<int>(SetupPage::phoneHelp),
    Start = static_cast<int>(SetupPage::start),
    WaitingForPhone = static_cast<int>(SetupPage::waitingForPhone),
    SignInInterrupted = static_cast<int>(SetupPage::signInInterrupted),
    SignInOnPhone = static_cast<int>(SetupPage::signInOnPhone),
    CouldNotSignIn = static_cast<int>(SetupPage::couldNotSignIn),
    CannotAttest = static_cast<int>(SetupPage::cannotAttest),
    SecurityLowered = static_cast<int>(SetupPage::securityLowered),
    SetPassword = static_cast<int>(SetupPage::setPassword),
    AllowProvider = static_cast<int>(SetupPage::allowProvider),
    TurnOnOffer = static_cast<int>(SetupPage::turnOnOffer),
    TurnOnManually = static_cast<int>(SetupPage::turnOnManually),
    WaitingForApproval = static_cast<int>(SetupPage::waitingForApproval),
    Ready = static_cast<int>(SetupPage::ready),
    FindInTray = static_cast<int>(SetupPage::findInTray),
  };
  Q_ENUM(Page)
  enum class BadgeFill { Warning, Waiting, Success };
  Q_ENUM(BadgeFill)
  enum class MarkAnimation {
    None = static_cast<int>(SetupMarkAnimation::none),
    Settle = static_cast<int>(SetupMarkAnimation::settle),
    MarkSpring = static_cast<int>(SetupMarkAnimation::markSpring),
  };
  Q_ENUM(MarkAnimation)

  // `openPasswordSettings` and `close` are the window's, called on the GUI
  // thread.
  SetupViewModel(const CoreBridge& bridge, SetupFlow flow,
                 std::function<void()> openPasswordSettings, std::function<void()> close,
                 QObject* parent = nullptr);
  ~SetupViewModel() override;

  bool shown() const { return screen_.has_value(); }
  const std::optional<SetupScreen>& screen() const { return screen_; }
  const SetupViewState& state() const { return state_; }
  SetupPage setupPage() const;
  Page page() const { return static_cast<Page>(setupPage()); }
  QString title() const;
  QString body() const;
  QString primaryText() const;
  QString linkText() const;
  bool performingAction() const { return state_.performingAction; }
  bool announceRecovery() const { return state_.announceRecovery; }
  bool phoneHelp() const { return state_.phoneHelp; }
  bool openAtLogin() const { return state_.openAtLogin; }
  void setOpenAtLogin(bool openAtLogin);
  int entranceId() const { return static_cast<int>(state_.entrance.id); }
  qreal entranceHorizontal() const { return state_.entrance.horizontal; }
  qreal entranceVertical() const { return state_.entrance.vertical; }
  int entranceDuration() const;
  QString badgeText() const;
  BadgeFill badgeFill() const;
  MarkAnimation badgeAnimation() const { return static_cast<MarkAnimation>(badgeAnimation_); }
  bool reduceMotion() const { return reduceMotion_; }
  void setReduceMotion(bool reduceMotion);

  // The person's presses; `pointerDriven` is the pointer test taken as the
  // press is handled.
  Q_INVOKABLE void primary(bool pointerDriven);
  Q_INVOKABLE void link(bool pointerDriven);
  // The preview of the provider's row in its settings.
  Q_INVOKABLE void preview();
  // The round back button of the phone-app help page.
  Q_INVOKABLE void backToSetup(bool pointerDriven);

 Q_SIGNALS:
  void changed();
  void entranceChanged();
  void badgeChanged();
  void reduceMotionChanged();

 private:
  void show(SetupScreen screen);
  void act(SetupAction action, bool pointerDriven);
  // Runs `action` on the core unless one runs; the view is disabled until
  // it returns, and `then` runs after it on the GUI thread.
  void guarded(std::function<asio::awaitable<void>()> action, std::function<void()> then = {});
  // Changes the view's state by `change` and tells the view.
  void update(const std::function<void(SetupViewState&)>& change);
  // Starts the work of the page now shown, when it is not running already,
  // and cancels the work of the page that went.
  void bindPageTask();

  SetupFlow flow_;
  std::function<void()> openPasswordSettings_;
  std::function<void()> close_;
  std::optional<SetupScreen> screen_;
  SetupViewState state_;
  std::optional<SetupBadge> badge_;
  SetupMarkAnimation badgeAnimation_ = SetupMarkAnimation::none;
  bool reduceMotion_ = false;
  SetupPageTask pageTask_ = SetupPageTask::none;
  Task<void> pageWork_;
};

}  // namespace kavori
