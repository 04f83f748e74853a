#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ComposedApp.hpp"
#include "Kavori/AppDelegate.hpp"
#include "Kavori/AppQuit.hpp"

namespace kavori {
namespace {

// The setup windows as the GUI thread would keep them, recorded.
struct RecordingWindows final : SetupWindowHost {
  void onClosed(Closed closed) override { report = std::move(closed); }
  Window makeWindow() override {
    made.push_back(++count);
    return count;
  }
  SetupAnchor anchor(Window) override {
    return [] { return static_cast<QWindow*>(nullptr); };
  }
  void show(Window window, std::shared_ptr<Setup>) override { shown.push_back(window); }
  void bringForward(Window window) override { forward.push_back(window); }
  void openPopover() override { ++popovers; }

  Closed report;
  Window count = 0;
  std::vector<Window> made;
  std::vector<Window> shown;
  std::vector<Window> forward;
  int popovers = 0;
};

class AppDelegateTest : public testing::ComposedApp {
 protected:
  AppDelegateTest() {
    compose();
    quit = AppQuit::make(nullptr, clock, io.get_executor(), [] {});
    delegate = AppDelegate::make(composition, windows, bridge, quit);
    settle();
  }
  ~AppDelegateTest() override {
    finish(start([this] { return delegate->stop(); }));
    delegate.reset();
  }

  void open() {
    finish(start([this] { return delegate->open(); }));
  }
  // The person closes a window: the GUI reports it, the core hears of it.
  void close(SetupWindowHost::Window window) {
    windows->report(window);
    settle();
  }

  std::shared_ptr<RecordingWindows> windows = std::make_shared<RecordingWindows>();
  std::shared_ptr<AppQuit> quit;
  std::shared_ptr<AppDelegate> delegate;
};

TEST_F(AppDelegateTest, OpeningShowsANewWindowOnceItsFlowHasChosenAScreenAndBringsItForwardLater) {
  EXPECT_FALSE(delegate->isVisible());
  open();
  EXPECT_EQ(windows->made, std::vector<SetupWindowHost::Window>{1});
  EXPECT_EQ(windows->shown, std::vector<SetupWindowHost::Window>{1});
  EXPECT_TRUE(delegate->isVisible());
  const std::shared_ptr<kavori::Setup> flow = delegate->setup();
  ASSERT_NE(flow, nullptr);

  open();
  EXPECT_EQ(windows->made.size(), 1u) << "no second window while one is visible";
  EXPECT_EQ(windows->forward, std::vector<SetupWindowHost::Window>{1});
  EXPECT_EQ(delegate->setup(), flow);
}

TEST_F(AppDelegateTest, AClosedWindowEndsItsFlowAndTheNextOpeningStartsAfresh) {
  open();
  const std::shared_ptr<kavori::Setup> first = delegate->setup();
  close(1);
  EXPECT_FALSE(delegate->isVisible());
  EXPECT_EQ(delegate->setup(), nullptr);
  EXPECT_EQ(windows->popovers, 0) << "the flow had not reached its ready screen";

  open();
  EXPECT_EQ(windows->made, (std::vector<SetupWindowHost::Window>{1, 2}));
  ASSERT_NE(delegate->setup(), nullptr);
  EXPECT_NE(delegate->setup(), first);
}

TEST_F(AppDelegateTest, ALateCloseNoticeOfAnOlderWindowLeavesTheNewerFlowAlone) {
  open();
  close(1);
  open();
  const std::shared_ptr<kavori::Setup> current = delegate->setup();
  ASSERT_NE(current, nullptr);

  close(1);
  EXPECT_EQ(delegate->setup(), current) << "a stale window ended the newer flow";
  EXPECT_TRUE(delegate->isVisible());

  close(2);
  EXPECT_EQ(delegate->setup(), nullptr);
  close(2);
  EXPECT_EQ(delegate->setup(), nullptr);
  EXPECT_EQ(windows->popovers, 0);
}

TEST_F(AppDelegateTest, ALaterStartIsTheOpeningByThePersonWhichShowsSetupOnAComputerNotSetUp) {
  asio::post(io, [this] { delegate->didFinishLaunching(AppStart::atLogin); });
  settle();
  EXPECT_TRUE(windows->made.empty()) << "a start at login opens no window";

  asio::post(io, [this] { delegate->reopen(); });
  settle();
  EXPECT_EQ(windows->shown, std::vector<SetupWindowHost::Window>{1});

  asio::post(io, [this] { delegate->reopen(); });
  settle();
  EXPECT_EQ(windows->made.size(), 1u);
  EXPECT_EQ(windows->forward, std::vector<SetupWindowHost::Window>{1});
}

}  // namespace
}  // namespace kavori
