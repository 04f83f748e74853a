#include "Kavori/KavoriApplication.hpp"

#include <QEvent>
#include <QMouseEvent>
#include <QThread>

namespace kavori {

bool isLeftPointerEvent(const QEvent& event) {
  switch (event.type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease:
      return static_cast<const QMouseEvent&>(event).button() == Qt::LeftButton;
    case QEvent::MouseMove:
      return static_cast<const QMouseEvent&>(event).buttons().testFlag(Qt::LeftButton);
    default:
      return false;
  }
}

KavoriApplication::KavoriApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool KavoriApplication::notify(QObject* receiver, QEvent* event) {
  // Qt's own threads (the image reader, D-Bus, the QML loader) dispatch
  // their events through here too. The recorder is the GUI thread's alone:
  // a dispatch on another thread that began before a click and ended during
  // it would put back its own reading in the middle of the click's.
  if (QThread::currentThread() != thread()) return QApplication::notify(receiver, event);
  const PointerDrivenRecorder::Dispatch dispatch =
      pointerDriven_.dispatching(event->spontaneous(), isLeftPointerEvent(*event));
  return QApplication::notify(receiver, event);
}

}  // namespace kavori
