#include "Kavori/AppDelegate.hpp"

#include <algorithm>
#include <exception>
#include <variant>

#include "Kavori/AppLog.hpp"

namespace kavori {
namespace {

// The delegate as the setup opening's window: the opening belongs to the
// delegate (through the menu bar and the run object too), so it holds the
// delegate weakly rather than keep it, and itself, for ever.
class DelegateWindow final : public SetupWindow {
 public:
  explicit DelegateWindow(std::weak_ptr<AppDelegate> delegate) : delegate_(std::move(delegate)) {}

  bool isVisible() const override {
    const auto delegate = delegate_.lock();
    return delegate && delegate->isVisible();
  }
  asio::awaitable<void> open() override {
    const auto delegate = delegate_.lock();
    if (delegate) co_await delegate->open();
  }

 private:
  std::weak_ptr<AppDelegate> delegate_;
};

}  // namespace

std::shared_ptr<AppDelegate> AppDelegate::make(std::shared_ptr<Composition> composition,
                                               std::shared_ptr<SetupWindowHost> host,
                                               const CoreBridge& bridge,
                                               std::shared_ptr<AppQuit> quit) {
  auto delegate = std::make_shared<AppDelegate>(Private{}, std::move(composition), std::move(host),
                                                bridge, std::move(quit));
  std::weak_ptr<AppDelegate> weak = delegate;
  const Executor core = bridge.core();
  auto closed = [weak, core](SetupWindowHost::Window window) {
    asio::post(core, [weak, window] {
      if (const auto self = weak.lock()) self->windowClosed(window);
    });
  };
  // The host is the GUI thread's; it hears where to report before its first
  // window is made, which is on the GUI thread too.
  const std::shared_ptr<SetupWindowHost> windows = delegate->host_;
  bridge.toGui([windows, closed] { windows->onClosed(closed); });
  return delegate;
}

AppDelegate::AppDelegate(Private, std::shared_ptr<Composition> composition,
                         std::shared_ptr<SetupWindowHost> host, const CoreBridge& bridge,
                         std::shared_ptr<AppQuit> quit)
    : composition_(std::move(composition)),
      host_(std::move(host)),
      bridge_(bridge),
      quit_(std::move(quit)) {}

std::shared_ptr<SetupOpening> AppDelegate::setupOpening() {
  if (!setupOpening_) {
    setupOpening_ =
        std::make_shared<SetupOpening>(std::make_shared<DelegateWindow>(weak_from_this()));
  }
  return setupOpening_;
}

std::shared_ptr<MenuBar> AppDelegate::menuBar() {
  if (!menuBar_) menuBar_ = composition_->makeMenuBar(setupOpening());
  return menuBar_;
}

std::shared_ptr<AppRun> AppDelegate::run() {
  if (!run_) {
    Composition::Run made = composition_->makeRun(menuBar(), setupOpening());
    run_ = std::move(made.run);
    feeds_ = std::move(made.feeds);
  }
  return run_;
}

void AppDelegate::didFinishLaunching(AppStart start) {
  const std::shared_ptr<AppRun> appRun = run();
  auto body = [appRun, start] { return appRun->run(start); };
  running_ = Task<void>::spawn(bridge_.core(), std::move(body));
}

void AppDelegate::reopen() {
  std::erase_if(reopens_, [](const Task<void>& task) { return task.isFinished(); });
  const std::shared_ptr<AppRun> appRun = run();
  auto body = [appRun] { return appRun->opened(AppStart::byThePerson); };
  reopens_.push_back(Task<void>::spawn(bridge_.core(), std::move(body)));
}

bool AppDelegate::isVisible() const {
  return setupWindow_ && windowShown_;
}

asio::awaitable<void> AppDelegate::open() {
  const auto self = shared_from_this();
  const std::shared_ptr<SetupWindowHost> host = host_;
  if (isVisible()) {
    if (setup_) {
      const std::shared_ptr<Setup> flow = setup_;
      co_await flow->reopened();
    }
    const SetupWindowHost::Window window = *setupWindow_;
    bridge_.toGui([host, window] { host->bringForward(window); });
    co_return;
  }

  auto make = [host] { return host->makeWindow(); };
  const SetupWindowHost::Window window = co_await bridge_.onGui(std::move(make));
  // The anchor is asked on the GUI thread, where the host lives.
  SetupAnchor anchor = [host, window] { return host->anchor(window)(); };
  const std::shared_ptr<Setup> flow = co_await composition_->makeSetup(std::move(anchor));
  setup_ = flow;
  flowWindow_ = window;
  co_await flow->open();

  auto show = [host, window, flow] { host->show(window, flow); };
  co_await bridge_.onGui(std::move(show));
  setupWindow_ = window;
  windowShown_ = true;
}

void AppDelegate::windowClosed(SetupWindowHost::Window window) {
  if (setupWindow_ == window) windowShown_ = false;
  if (flowWindow_ != window || !setup_) return;
  setup_->closed();
  if (std::holds_alternative<SetupScreen::Ready>(setup_->screen().value)) {
    // After the window has finished closing.
    const std::shared_ptr<SetupWindowHost> host = host_;
    bridge_.toGui([host] { host->openPopover(); });
  }
  setup_.reset();
  flowWindow_.reset();
}

asio::awaitable<void> AppDelegate::stop() {
  const auto self = shared_from_this();
  std::vector<Task<void>> tasks = std::move(reopens_);
  if (running_) tasks.push_back(running_);
  tasks.insert(tasks.end(), feeds_.begin(), feeds_.end());
  for (const Task<void>& task : tasks) task.cancel();
  for (const Task<void>& task : tasks) {
    try {
      co_await task.value();
    } catch (const std::exception&) {
      // Cancelled, as asked.
    }
  }
}

}  // namespace kavori
