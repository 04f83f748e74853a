#pragma once

// Only in the test build of the app (KavoriUnderTest): a socket through
// which a test drives the running app as a person would, to the window
// system's input. It finds controls as assistive technologies do, by their
// accessible role and name in the windows shown, and presses them with
// synthesized pointer input at their place on screen; it saves what a
// window shows. No other build has it.

#include <QLocalServer>
#include <QObject>
#include <QString>

#include <filesystem>

namespace kavori {

// One request per line, one JSON answer per line:
//   windows                     the windows shown: title, geometry
//   controls <title>            the accessible elements of that window:
//                               role, name, state, geometry
//   press <title>\t<name>       a left click, through the window system's
//                               input, on the element of that name
//   grab <title>\t<path>        the window as drawn, saved as a PNG
// <title> is a window's title, or "*" for any shown window.
class TestControl : public QObject {
  Q_OBJECT

 public:
  // Listens at <folder>/test-control, for this user only.
  explicit TestControl(const std::filesystem::path& folder, QObject* parent = nullptr);

 private:
  QString answer(const QString& request);

  QLocalServer server_;
};

}  // namespace kavori
