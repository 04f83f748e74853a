#include "Kavori/AppShell.hpp"

#include <asio/post.hpp>

#include <algorithm>
#include <chrono>
#include <exception>
#include <future>
#include <vector>

namespace kavori {
namespace {

// How long the GUI thread waits, in real time, for the app's loops to end
// once they were cancelled, before it stops the core all the same: a safety
// net for a wait that does not honour its cancellation, never a rule of the
// app's behaviour.
constexpr std::chrono::seconds windingDown{2};
// How often the GUI thread looks for jobs of the core meanwhile.
constexpr std::chrono::milliseconds guiTurn{10};

asio::awaitable<void> ended(Task<void> task) {
  if (!task) co_return;
  try {
    co_await task.value();
  } catch (const std::exception&) {
    // Cancelled, as asked.
  }
}

}  // namespace

AppShell::AppShell(asio::io_context& io, WorkerPool& workers, const CoreBridge& bridge,
                   Composition::Platform platform, std::shared_ptr<SetupWindowHost> windows,
                   SingleInstance instance, QuitSignals& signals, std::function<void()> endGui)
    : io_(io),
      workers_(workers),
      bridge_(bridge),
      composition_(Composition::build(std::move(platform))),
      instance_(std::move(instance)),
      signals_(signals) {
  const std::shared_ptr<SelfUpdate> selfUpdate =
      composition_->updates ? composition_->updates->selfUpdate : nullptr;
  // Once the app is to end, a later start no longer hands over to it: it
  // waits for this app's lock and becomes the app itself.
  auto quit = [this, endGui = std::move(endGui)] {
    serving_.cancel();
    if (composition_->updates && composition_->updates->willTerminate) {
      composition_->updates->willTerminate();
    }
    bridge_.toGui([endGui] { endGui(); });
  };
  quit_ = AppQuit::make(selfUpdate, composition_->platform.clock, bridge.core(), std::move(quit));
  // An installed update quits the app the way every quit goes.
  const std::weak_ptr<AppQuit> appQuit = quit_;
  composition_->quitApp = [appQuit] {
    if (const auto q = appQuit.lock()) q->requestQuit(AppQuit::Source::person);
  };
  delegate_ = AppDelegate::make(composition_, std::move(windows), bridge, quit_);
}

AppShell::~AppShell() {
  stop();
}

void AppShell::launch(AppStart start, std::function<void()> reopened) {
  work_.emplace(io_.get_executor());
  const Executor core = bridge_.core();
  const std::shared_ptr<AppDelegate> delegate = delegate_;
  asio::post(core, [delegate, start] { delegate->didFinishLaunching(start); });
  SingleInstance* instance = &instance_;
  const CoreBridge* bridge = &bridge_;
  auto serve = [instance, delegate, core, bridge, reopened = std::move(reopened)] {
    return instance->serve(core, [delegate, bridge, reopened](AppStart) {
      delegate->reopen();
      if (reopened) bridge->toGui([reopened] { reopened(); });
    });
  };
  serving_ = Task<void>::spawn(core, std::move(serve));
  QuitSignals* signals = &signals_;
  const std::shared_ptr<AppQuit> quit = quit_;
  auto watch = [signals, quit, core] {
    return signals->watch(core, [quit](int) { quit->requestQuit(AppQuit::Source::signal); });
  };
  watchingSignals_ = Task<void>::spawn(core, std::move(watch));
  core_ = std::thread([this] { runCore(io_, workers_); });
}

void AppShell::requestQuit() {
  const std::shared_ptr<AppQuit> quit = quit_;
  asio::post(bridge_.core(), [quit] { quit->requestQuit(AppQuit::Source::person); });
}

asio::awaitable<void> AppShell::wind() {
  serving_.cancel();
  watchingSignals_.cancel();
  const std::optional<Task<void>> restarts = composition_->quietRestarts;
  if (restarts) restarts->cancel();
  co_await delegate_->stop();
  co_await ended(serving_);
  co_await ended(watchingSignals_);
  if (restarts) co_await ended(*restarts);
}

void AppShell::stop(const std::function<void()>& serveGui) {
  if (!core_.joinable()) return;
  auto wound = std::make_shared<std::promise<void>>();
  std::future<void> done = wound->get_future();
  auto winding = [this, wound]() -> asio::awaitable<void> {
    co_await wind();
    wound->set_value();
  };
  Task<void>::spawn(bridge_.core(), std::move(winding));
  const auto deadline = std::chrono::steady_clock::now() + windingDown;
  for (;;) {
    if (serveGui) serveGui();
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) break;
    const auto slice =
        serveGui ? std::min<std::chrono::steady_clock::duration>(left, guiTurn) : left;
    if (done.wait_for(slice) == std::future_status::ready) break;
  }
  io_.stop();
  core_.join();
  work_.reset();
}

}  // namespace kavori
