#pragma once

#include <QVariant>

#include <memory>

#include "FakeSetupFlow.hpp"
#include "Kavori/PhoneAppPanel.hpp"
#include "Kavori/SetupViewModel.hpp"
#include "UITestSupport.hpp"

namespace kavori::testing {

// The setup view over a fake flow that shows `screen`, with the core on
// this thread, in a window of its own. Its phone-app panel shows two store
// pages of the test's (the build names none).
class SetupScene {
 public:
  explicit SetupScene(const SetupScreen& screen, SceneOptions options = SceneOptions()) {
    flow.screen.set(screen);
    model = std::make_unique<SetupViewModel>(
        core.bridge, flow.flow(), [this] { ++passwordSettingsOpened; }, [this] { ++closes; });
    if (!core.runUntil([&] { return model->shown(); })) ADD_FAILURE() << "no first screen";
    options.properties.insert(QStringLiteral("model"), QVariant::fromValue(model.get()));
    options.properties.insert(
        QStringLiteral("storeCards"),
        PhoneAppPanel().cardsOf(
            QStringLiteral("https://apps.apple.com/app/kavori/id6450000000"),
            QStringLiteral("https://play.google.com/store/apps/details?id=org.kavori.app")));
    scene = std::make_unique<QmlScene>(QStringLiteral("import Kavori.UI\nSetupView {}"), options);
  }

  ~SetupScene() {
    scene.reset();
    model.reset();
    core.settle();
    flow.finish();
    core.settle();
  }

  // Shows `screen` and lets the view follow.
  void show(const SetupScreen& screen) {
    flow.screen.set(screen);
    if (!core.runUntil([&] { return model->screen() == screen; }))
      ADD_FAILURE() << "the screen never came";
    core.settle();
  }
  // Lets every animation end.
  void rest() {
    for (int i = 0; i < 10; ++i) AnimationClock::advance(100);
    core.settle();
  }
  QQuickItem* find(const char* name) const { return scene->find(QString::fromUtf8(name)); }
  // A click with the pointer on the item, as a person makes it.
  void click(const char* name) {
    QQuickItem* item = find(name);
    if (!item) {
      ADD_FAILURE() << "no " << name;
      return;
    }
    scene->press(item);
    scene->release(item);
    core.settle();
  }

  TestCore core;
  FakeSetupFlow flow{core.io};
  int passwordSettingsOpened = 0;
  int closes = 0;
  std::unique_ptr<SetupViewModel> model;
  std::unique_ptr<QmlScene> scene;
};

}  // namespace kavori::testing
