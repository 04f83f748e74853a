#include <gtest/gtest.h>

#include <memory>

#include "Kavori/ViewModel.hpp"
#include "UITestSupport.hpp"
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

// A model shows the core's value as it changes, hands its actions to the
// core, and hears nothing more once it has gone.
TEST(ViewModel, FollowsTheCoreAndPerformsThere) {
  testing::TestCore core;
  Counter counter;
  int deliveries = 0;
  auto model = std::make_unique<CounterModel>(core.bridge, counter, deliveries);
  ASSERT_TRUE(core.runUntil([&] { return model->shown == 0; }));
  model->increment();
  ASSERT_TRUE(core.runUntil([&] { return model->shown == 1; }));
  EXPECT_EQ(counter.count.get(), 1);

  model.reset();
  const int before = deliveries;
  counter.count.set(5);
  core.settle();
  EXPECT_EQ(deliveries, before);
}

}  // namespace
}  // namespace kavori
