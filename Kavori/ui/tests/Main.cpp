// The views' tests run on the offscreen platform with Qt Quick's software
// renderer, whatever display the machine has: one application for the whole
// run, with two screens (scale 1 and scale 2) and animations on virtual time.
#include <gtest/gtest.h>

#include <QByteArray>

#include "Kavori/KavoriApplication.hpp"
#include "UITestSupport.hpp"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + KAVORI_UI_TEST_SCREENS);
  qputenv("QT_QUICK_BACKEND", "software");
  // The desktop's own scaling and styles are no test's business.
  qunsetenv("QT_SCALE_FACTOR");
  qunsetenv("QT_SCREEN_SCALE_FACTORS");
  qunsetenv("QT_QPA_PLATFORMTHEME");
  kavori::KavoriApplication application(argc, argv);
  kavori::testing::AnimationClock clock;
  return RUN_ALL_TESTS();
}
