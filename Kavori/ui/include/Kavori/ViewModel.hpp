#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>

#include <functional>
#include <utility>
#include <vector>

#include "platform/CoreBridge.hpp"

namespace kavori {

// What every view model shares. It lives on the GUI thread and holds no
// state of the system: it shows the snapshots the core publishes (follow)
// and hands the person's actions to the core (perform), both through the
// app's one CoreBridge.
//
//   class HomeModel : public kavori::ViewModel {  // the base named in full, for QML
//     Q_OBJECT
//     QML_ELEMENT
//     QML_UNCREATABLE("made by the composition")
//     Q_PROPERTY(bool retrying READ retrying NOTIFY changed)
//    public:
//     HomeModel(const CoreBridge& bridge, MenuBar* menuBar)
//         : ViewModel(bridge), menuBar_(menuBar) {
//       follow<bool>([menuBar] { return menuBar->retrying(); },
//                    [this](bool retrying) { retrying_ = retrying; Q_EMIT changed(); });
//     }
//     Q_INVOKABLE void tryAgain() {
//       perform([menuBar = menuBar_] { return menuBar->tryAgain(); });
//     }
//     ...
//   };
class ViewModel : public QObject {
  Q_OBJECT
  QML_ANONYMOUS

 public:
  explicit ViewModel(const CoreBridge& bridge, QObject* parent = nullptr)
      : QObject(parent), bridge_(bridge) {}

 protected:
  // `apply` receives, on the GUI thread, what `read` gives on the core: now,
  // and again after every change of the observed values the read touched,
  // the newest only. Nothing is delivered once the model has gone.
  template <class Snapshot>
  void follow(std::function<Snapshot()> read, std::function<void(Snapshot)> apply) {
    publications_.push_back(bridge_.publish<Snapshot>(std::move(read), std::move(apply)));
  }

  // Starts `action` (a callable that returns an asio::awaitable<void>) on the
  // core, as a task of its own; a failure is logged.
  template <class Action>
  void perform(Action action) const {
    bridge_.post(std::move(action));
  }

  const CoreBridge& bridge() const { return bridge_; }

 private:
  const CoreBridge& bridge_;
  // Each ends with the model, which the GUI thread destroys between two
  // deliveries.
  std::vector<Publication> publications_;
};

}  // namespace kavori
