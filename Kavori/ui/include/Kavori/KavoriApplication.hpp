#pragma once

#include <QApplication>

#include "Kavori/PointerDrivenRecorder.hpp"

class QEvent;

namespace kavori {

// Whether `event` is a left press (also the second press of a double
// click), a left release or a move with the left button held.
bool isLeftPointerEvent(const QEvent& event);

// The app's application object: records, around every event it dispatches
// on the GUI thread, whether the event came from the pointer
// (DSTokens::isPointerDriven).
class KavoriApplication : public QApplication {
  Q_OBJECT

 public:
  KavoriApplication(int& argc, char** argv);

  const PointerDrivenRecorder& pointerDriven() const { return pointerDriven_; }

  bool notify(QObject* receiver, QEvent* event) override;

 private:
  PointerDrivenRecorder pointerDriven_;
};

}  // namespace kavori
