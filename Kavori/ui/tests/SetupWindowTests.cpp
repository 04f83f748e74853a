#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QQmlEngine>
#include <QSignalSpy>

#include <memory>
#include <optional>

#include "FakeSetupFlow.hpp"
#include "Kavori/KavoriApplication.hpp"
#include "Kavori/QuickSetupWindow.hpp"
#include "Kavori/SetupWindowSize.hpp"
#include "Kavori/UIModule.hpp"
#include "UITestSupport.hpp"

namespace kavori {
namespace {

using Status = SetupScreen::StartStatus;

// Each side rounded up to a whole point; a window that has the size already
// is left as it is.
TEST(SetupWindowSize, RoundsUpAndLeavesTheSameSizeAlone) {
  EXPECT_EQ(SetupWindowSize::roundedUp(420.3, 512.5), (SetupWindowSize{421, 513}));
  EXPECT_EQ(SetupWindowSize::roundedUp(456, 500), (SetupWindowSize{456, 500}));
  EXPECT_EQ(SetupWindowSize::roundedUp(455.01, 0.2), (SetupWindowSize{456, 1}));
  EXPECT_EQ(SetupWindowSize::resize(std::nullopt, 456, 500), (SetupWindowSize{456, 500}));
  EXPECT_EQ(SetupWindowSize::resize(SetupWindowSize{456, 500}, 456, 499.5), std::nullopt);
  EXPECT_EQ(SetupWindowSize::resize(SetupWindowSize{456, 500}, 456, 500.5),
            (SetupWindowSize{456, 501}));
}

struct WindowOverAFlow {
  WindowOverAFlow() {
    auto* application = qobject_cast<KavoriApplication*>(QCoreApplication::instance());
    tokens = std::make_unique<DSTokens>(application->pointerDriven());
    UIModule::addTo(engine, *tokens);
    window = std::make_unique<QuickSetupWindow>(engine, *tokens, core.bridge, flow.flow(), [] {});
  }
  ~WindowOverAFlow() {
    window.reset();
    core.settle();
    flow.finish();
    core.settle();
  }

  testing::TestCore core;
  testing::FakeSetupFlow flow{core.io};
  std::unique_ptr<DSTokens> tokens;
  QQmlEngine engine;
  std::unique_ptr<QuickSetupWindow> window;
};

// The window is titled, shown once the flow has its first screen, and then
// as large as its view in whole points; a new size comes on the next turn
// of the event loop, never within the change, and the same size again
// changes nothing.
TEST(SetupWindow, FollowsItsViewsSizeRoundedUp) {
  WindowOverAFlow setup;
  ASSERT_NE(setup.window->view(), nullptr);
  EXPECT_EQ(setup.window->window()->title(), QStringLiteral("Set up Kavori"));
  EXPECT_FALSE(setup.window->isVisible());
  ASSERT_TRUE(setup.core.runUntil([&] { return setup.window->isVisible(); }));
  QQuickItem* view = setup.window->view();
  EXPECT_EQ(view->width(), 456);
  ASSERT_TRUE(setup.window->contentSize());
  EXPECT_EQ(setup.window->contentSize()->height, static_cast<int>(std::ceil(view->height())));
  EXPECT_EQ(setup.window->window()->size(),
            QSize(456, static_cast<int>(std::ceil(view->height()))));
  EXPECT_EQ(setup.window->window()->minimumSize(), setup.window->window()->maximumSize())
      << "not resizable";

  const int resizes = setup.window->resizes();
  setup.window->resizeContent(QSizeF(420.3, 512.5));
  EXPECT_EQ(setup.window->resizes(), resizes) << "not within the change";
  setup.core.settle();
  EXPECT_EQ(setup.window->contentSize(), (SetupWindowSize{421, 513}));
  EXPECT_EQ(setup.window->window()->size(), QSize(421, 513));
  setup.window->resizeContent(QSizeF(421, 513));
  setup.core.settle();
  EXPECT_EQ(setup.window->resizes(), resizes + 1);

  // A page of another height: the window follows.
  const qreal startHeight = view->height();
  setup.flow.screen.set(SetupScreen::ready(false));
  // The view lays itself out as the window draws.
  ASSERT_TRUE(setup.core.runUntil([&] { return view->height() != startHeight; }));
  setup.core.settle();
  EXPECT_EQ(setup.window->window()->size(),
            QSize(456, static_cast<int>(std::ceil(view->height()))));
}

// Closed by its view ("Close"), the window says so once.
TEST(SetupWindow, TellsOnceThatItClosed) {
  WindowOverAFlow setup;
  setup.flow.screen.set(SetupScreen::cannotBeSetUp(SetupScreen::CannotBeSetUp::cannotAttest));
  ASSERT_TRUE(setup.core.runUntil([&] { return setup.window->isVisible(); }));
  QSignalSpy closed(setup.window.get(), &QuickSetupWindow::closed);
  setup.window->model().primary(true);
  setup.core.settle();
  EXPECT_FALSE(setup.window->isVisible());
  setup.window->close();
  setup.core.settle();
  EXPECT_EQ(closed.count(), 1);
}

// Let go of while shown (the app quitting with the window open), the window
// tells no one: its owner is going, and hearing of a close within its own
// teardown used to free the window a second time.
TEST(SetupWindow, LetGoOfWhileShownTellsNothing) {
  WindowOverAFlow setup;
  ASSERT_TRUE(setup.core.runUntil([&] { return setup.window->isVisible(); }));
  int closed = 0;
  QObject::connect(setup.window.get(), &QuickSetupWindow::closed, [&] { ++closed; });
  setup.window.reset();
  setup.core.settle();
  EXPECT_EQ(closed, 0);
}

}  // namespace
}  // namespace kavori
