// Every page of the setup window, light and dark, at scale 1 and 2, as
// build/ci/screenshots/setup/<page>-<light|dark>@<n>x.png.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "SetupScene.hpp"

namespace kavori {
namespace {

using Status = SetupScreen::StartStatus;
using testing::everyLook;
using testing::Look;
using testing::SceneOptions;
using testing::SetupScene;

struct Page {
  const char* name;
  SetupScreen screen;
  // The link that opens the view's own page, if any.
  bool followLink = false;
};

TEST(SetupScreenshots, SavesEveryPageAsPictures) {
  const std::vector<Page> pages = {
      {"start", SetupScreen::start(Status::idle)},
      {"phone-help", SetupScreen::start(Status::idle), true},
      {"waiting-for-phone", SetupScreen::start(Status::working)},
      {"sign-in-interrupted", SetupScreen::start(Status::cancelled)},
      {"sign-in-on-phone", SetupScreen::start(Status::personalPasskeyRefused)},
      {"could-not-sign-in", SetupScreen::start(Status::tryAgain)},
      {"cannot-attest", SetupScreen::cannotBeSetUp(SetupScreen::CannotBeSetUp::cannotAttest)},
      {"security-lowered", SetupScreen::cannotBeSetUp(SetupScreen::CannotBeSetUp::securityLowered)},
      {"set-password", SetupScreen::setPassword()},
      {"allow-provider", SetupScreen::turnOn()},
      {"turn-on-offer", SetupScreen::turnOnInSystemSettings(false)},
      {"turn-on-manually", SetupScreen::turnOnInSystemSettings(false), true},
      {"waiting-for-approval", SetupScreen::turnOnInSystemSettings(true)},
      {"ready", SetupScreen::ready(true)},
      {"find-in-tray", SetupScreen::ready(true), true},
  };
  for (const Look& look : everyLook) {
    for (const Page& page : pages) {
      SCOPED_TRACE(page.name);
      SetupScene setup(page.screen, SceneOptions{look.appearance, look.scale});
      ASSERT_NE(setup.scene->root(), nullptr);
      if (page.followLink) setup.model->link(false);
      setup.rest();
      testing::saveScreenshot(setup.scene->grab(), QStringLiteral("setup"),
                              QString::fromUtf8(page.name), look);
    }
  }
}

}  // namespace
}  // namespace kavori
