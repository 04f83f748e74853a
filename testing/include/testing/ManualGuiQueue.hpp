#pragma once

// Header-only: the GUI thread's queue of a CoreBridge, run by the test.

#include <deque>
#include <mutex>

#include "platform/CoreBridge.hpp"

namespace kavori::testing {

// Jobs posted for the GUI thread wait here until the test runs them, which
// shows that nothing runs in the poster's own turn.
class ManualGuiQueue {
 public:
  CoreBridge::GuiPost post() {
    return [this](UniqueFunction<void()> job) {
      std::lock_guard lock(mutex_);
      jobs_.push_back(std::move(job));
    };
  }
  // Runs the jobs queued so far (not those they queue); how many ran.
  int run() {
    std::deque<UniqueFunction<void()>> jobs;
    {
      std::lock_guard lock(mutex_);
      jobs.swap(jobs_);
    }
    for (auto& job : jobs) job();
    return static_cast<int>(jobs.size());
  }

 private:
  std::mutex mutex_;
  std::deque<UniqueFunction<void()>> jobs_;
};

}  // namespace kavori::testing
