#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMetaObject>

#include <asio/io_context.hpp>

#include <chrono>
#include <functional>
#include <memory>

#include "Kavori/ViewModel.hpp"
#include "platform/Observed.hpp"

namespace kavori {
namespace {

// A core-side value and the model that shows it and changes it.
struct Counter {
  Observed<int> count{0};
};

class CounterModel : public ViewModel {
 public:
  CounterModel(const CoreBridge& bridge, Counter& counter, int& deliveries)
      : ViewModel(bridge), counter_(counter) {
    follow<int>([&counter] { return counter.count.get(); },
                [this, &deliveries](int count) {
                  shown = count;
                  ++deliveries;
                });
  }
  void increment() {
    Counter* counter = &counter_;
    perform([counter]() -> asio::awaitable<void> {
      counter->count.set(counter->count.get() + 1);
      co_return;
    });
  }
  int shown = -1;

 private:
  Counter& counter_;
};

CoreBridge bridgeTo(asio::io_context& io) {
  return CoreBridge(io.get_executor(), [](UniqueFunction<void()> job) {
    auto shared = std::make_shared<UniqueFunction<void()>>(std::move(job));
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [shared] { (*shared)(); }, Qt::QueuedConnection);
  });
}

// Runs the core's handlers and Qt's events on this thread until `done`;
// the bound only turns a broken test into a failure.
bool runUntil(asio::io_context& io, const std::function<bool()>& done) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    io.restart();
    io.poll();
  }
  return true;
}

// A model shows the core's value as it changes, hands its actions to the
// core, and hears nothing more once it has gone.
TEST(ViewModel, FollowsTheCoreAndPerformsThere) {
  asio::io_context io;
  const CoreBridge bridge = bridgeTo(io);
  Counter counter;
  int deliveries = 0;
  auto model = std::make_unique<CounterModel>(bridge, counter, deliveries);
  ASSERT_TRUE(runUntil(io, [&] { return model->shown == 0; }));
  model->increment();
  ASSERT_TRUE(runUntil(io, [&] { return model->shown == 1; }));
  EXPECT_EQ(counter.count.get(), 1);

  model.reset();
  const int before = deliveries;
  counter.count.set(5);
  for (int i = 0; i < 20; ++i) {
    QCoreApplication::processEvents();
    io.restart();
    io.poll();
  }
  EXPECT_EQ(deliveries, before);
}

}  // namespace
}  // namespace kavori
