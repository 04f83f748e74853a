#pragma once

#include <QObject>

#include <memory>
#include <mutex>

#include "platform/CoreBridge.hpp"

namespace kavori {

// The GUI thread's end of the CoreBridge: jobs queued from any thread run in
// the Qt event loop of `context`'s thread, in the order they were queued.
// Once closed, which the GUI thread does before the context goes, jobs are
// dropped where they are queued.
class QtGuiQueue {
 public:
  explicit QtGuiQueue(QObject* context);
  ~QtGuiQueue() { close(); }
  QtGuiQueue(const QtGuiQueue&) = delete;
  QtGuiQueue& operator=(const QtGuiQueue&) = delete;

  CoreBridge::GuiPost post() const;
  void close();

 private:
  struct State {
    std::mutex mutex;
    QObject* context = nullptr;  // guarded by mutex
  };
  std::shared_ptr<State> state_;
};

}  // namespace kavori
