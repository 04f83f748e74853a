#pragma once

#include <xcb/xcb.h>

#include <QObject>
#include <QSocketNotifier>
#include <QString>

#include <memory>

// The X display's top-level windows as they are mapped and unmapped, their
// titles, and the close a window manager would ask of them.
class XWatcher : public QObject {
  Q_OBJECT

 public:
  XWatcher();
  ~XWatcher() override;

  QString title(quint32 window) const;
  // Asks the window to close (WM_DELETE_WINDOW), as a title bar's close
  // button does.
  void close(quint32 window) const;

 Q_SIGNALS:
  void mapped(quint32 window);
  void unmapped(quint32 window);

 private:
  void read();
  xcb_atom_t atom(const char* name) const;

  xcb_connection_t* connection_ = nullptr;
  xcb_window_t root_ = 0;
  std::unique_ptr<QSocketNotifier> notifier_;
};
