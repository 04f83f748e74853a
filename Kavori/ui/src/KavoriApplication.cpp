#include "Kavori/KavoriApplication.hpp"

#include <QEvent>
#include <QMouseEvent>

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
  const PointerDrivenRecorder::Dispatch dispatch =
      pointerDriven_.dispatching(event->spontaneous(), isLeftPointerEvent(*event));
  return QApplication::notify(receiver, event);
}

}  // namespace kavori
