#include "Kavori/SetupPage.hpp"

#include <type_traits>
#include <variant>

namespace kavori {

SetupPage setupPage(const SetupScreen& screen, bool phoneHelp, bool manualSetup, bool menuHelp) {
  return std::visit(
      [&](const auto& shown) {
        using Screen = std::decay_t<decltype(shown)>;
        if constexpr (std::is_same_v<Screen, SetupScreen::Start>) {
          if (phoneHelp) return SetupPage::phoneHelp;
          switch (shown.status) {
            case SetupScreen::StartStatus::idle:
              return SetupPage::start;
            case SetupScreen::StartStatus::working:
              return SetupPage::waitingForPhone;
            case SetupScreen::StartStatus::cancelled:
              return SetupPage::signInInterrupted;
            case SetupScreen::StartStatus::personalPasskeyRefused:
              return SetupPage::signInOnPhone;
            case SetupScreen::StartStatus::tryAgain:
              return SetupPage::couldNotSignIn;
          }
          return SetupPage::start;
        } else if constexpr (std::is_same_v<Screen, SetupScreen::CannotBeSetUpScreen>) {
          return shown.reason == SetupScreen::CannotBeSetUp::cannotAttest
                     ? SetupPage::cannotAttest
                     : SetupPage::securityLowered;
        } else if constexpr (std::is_same_v<Screen, SetupScreen::TurnOnInSystemSettings>) {
          if (shown.waiting) return SetupPage::waitingForApproval;
          return manualSetup ? SetupPage::turnOnManually : SetupPage::turnOnOffer;
        } else if constexpr (std::is_same_v<Screen, SetupScreen::Ready>) {
          return menuHelp ? SetupPage::findInTray : SetupPage::ready;
        } else if constexpr (std::is_same_v<Screen, SetupScreen::SetPassword>) {
          return SetupPage::setPassword;
        } else {
          static_assert(std::is_same_v<Screen, SetupScreen::TurnOn>);
          return SetupPage::allowProvider;
        }
      },
      screen.value);
}

bool isProviderSettingsPage(SetupPage page) {
  return page == SetupPage::turnOnManually || page == SetupPage::waitingForApproval;
}

// On this computer the places the person is sent to are its own: the
// "Passkey Providers" window where the provider is turned on, the desktop's
// users settings where the login password is set, the system tray; and a
// passkey is confirmed with the computer's password.
SetupPageContent setupPageContent(SetupPage page) {
  using enum SetupAction;
  switch (page) {
    case SetupPage::phoneHelp:
      return {"Set up your phone first",
              "Scan the code for your phone to install Kavori. Sign in on your phone, then return "
              "here."};
    case SetupPage::start:
      return {"Sign in with your phone",
              "Turn on Bluetooth on both devices and keep your phone nearby. Scan the QR code on "
              "the next screen with your phone’s camera.",
              "Show QR Code",
              continueSetup,
              "Set up Kavori on your phone",
              openPhoneHelp};
    case SetupPage::waitingForPhone:
      return {"Waiting for your phone…",
              "Confirm in Kavori on your phone. Keep your phone near this computer."};
    case SetupPage::signInInterrupted:
      return {"Sign-in interrupted",
              "Keep your phone nearby. Check that Bluetooth is on for both devices and you’re "
              "signed in to the latest Kavori app on your phone.",
              "Show New QR Code",
              continueSetup,
              "Back",
              backToStart};
    case SetupPage::signInOnPhone:
      return {"Sign in on your phone",
              "Sign in to Kavori on your phone, then scan a new QR code.",
              "Show New QR Code",
              continueSetup,
              "Back",
              backToStart};
    case SetupPage::couldNotSignIn:
      return {"Couldn’t sign in",
              "Try again and scan the new QR code with your phone.",
              "Try Again",
              continueSetup,
              "Back",
              backToStart};
    case SetupPage::cannotAttest:
      return {"Use your phone to sign in",
              "This computer couldn’t verify that it can store passkeys securely. Use the passkey "
              "on your phone instead.",
              "Close", closeWindow};
    case SetupPage::securityLowered:
      return {"Check security settings",
              "Kavori needs Secure Boot turned on for this computer. You can still sign in with "
              "your phone.",
              "Close", closeWindow};
    case SetupPage::setPassword:
      return {"Set a computer password",
              "Set a password in your desktop’s Users settings, then reopen Kavori. You’ll use "
              "your computer’s password to sign in.",
              "Open Users Settings", openPasswordSettings};
    case SetupPage::allowProvider:
      return {"You’re signed in", "Allow Kavori to provide passkeys on this computer."};
    case SetupPage::turnOnOffer:
      return {"You’re signed in",
              "Turn on Kavori to use passkeys on this computer. You can also turn it on later in "
              "Passkey Providers.",
              "Turn on Kavori",
              retryTurnOn,
              "Use Passkey Providers",
              useProviderSettings};
    case SetupPage::turnOnManually:
      return {"Turn on Kavori",         "Turn on Kavori in Passkey Providers.",
              "Open Passkey Providers", openProviderSettings,
              "Finish Later",           closeWindow};
    case SetupPage::waitingForApproval:
      return {"Waiting for approval…",
              "Turn on Kavori in Passkey Providers. Setup will continue automatically.",
              "Reopen Passkey Providers",
              openProviderSettings,
              "Finish Later",
              closeWindow};
    case SetupPage::ready:
      return {"Kavori is ready",
              "When asked for a passkey, choose Kavori and confirm with your computer’s password.",
              "Done",
              done,
              "Find Kavori in the system tray",
              openTrayHelp};
    case SetupPage::findInTray:
      return {"Find Kavori", "Select the Kavori icon in the system tray to manage your Kavoris.",
              "Back", closeTrayHelp};
  }
  return {};
}

SetupPageTask setupPageTask(SetupPage page) {
  if (page == SetupPage::allowProvider) return SetupPageTask::turnOn;
  if (isProviderSettingsPage(page)) return SetupPageTask::waitForTheSwitch;
  return SetupPageTask::none;
}

}  // namespace kavori
