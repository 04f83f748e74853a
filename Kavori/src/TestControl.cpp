#include "TestControl.hpp"

#include <QAccessible>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QWindow>

#include <functional>
#include <optional>

namespace kavori {
namespace {

QJsonObject geometry(const QRect& rect) {
  return {{"x", rect.x()}, {"y", rect.y()}, {"width", rect.width()}, {"height", rect.height()}};
}

QString roleName(QAccessible::Role role) {
  switch (role) {
    case QAccessible::Button:
      return "button";
    case QAccessible::Link:
      return "link";
    case QAccessible::CheckBox:
      return "checkbox";
    case QAccessible::StaticText:
      return "text";
    case QAccessible::Heading:
      return "heading";
    case QAccessible::ProgressBar:
      return "progress";
    case QAccessible::Graphic:
      return "image";
    case QAccessible::List:
      return "list";
    case QAccessible::ListItem:
      return "listitem";
    default:
      return QString::number(role);
  }
}

// Every item of `window` shown now, depth first, with its accessible
// interface: what assistive technologies are told of it.
void forEachShown(QWindow* window, const std::function<bool(QAccessibleInterface*)>& visit) {
  auto* quick = qobject_cast<QQuickWindow*>(window);
  if (!quick) return;
  std::function<bool(QQuickItem*)> walk = [&](QQuickItem* item) {
    if (!item->isVisible()) return true;
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(item);
    if (element && !element->state().invisible && !visit(element)) return false;
    for (QQuickItem* child : item->childItems())
      if (!walk(child)) return false;
    return true;
  };
  walk(quick->contentItem());
}

QList<QWindow*> windowsTitled(const QString& title) {
  QList<QWindow*> found;
  for (QWindow* window : QGuiApplication::topLevelWindows())
    if (window->isVisible() && (title == "*" || window->title() == title)) found.append(window);
  return found;
}

QString error(const QString& what) {
  return QString::fromUtf8(
      QJsonDocument(QJsonObject{{"error", what}}).toJson(QJsonDocument::Compact));
}

QString ok(const QJsonValue& value) {
  return QString::fromUtf8(
      QJsonDocument(QJsonObject{{"ok", value}}).toJson(QJsonDocument::Compact));
}

}  // namespace

TestControl::TestControl(const std::filesystem::path& folder, QObject* parent) : QObject(parent) {
  const QString path = QString::fromStdString((folder / "test-control").string());
  QLocalServer::removeServer(path);
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  if (!server_.listen(path)) qFatal("test control: cannot listen at %s", qPrintable(path));
  connect(&server_, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
      connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
      connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
        while (socket->canReadLine()) {
          const QString request = QString::fromUtf8(socket->readLine()).chopped(1);
          socket->write((answer(request) + "\n").toUtf8());
          socket->flush();
        }
      });
    }
  });
}

QString TestControl::answer(const QString& request) {
  const qsizetype space = request.indexOf(' ');
  const QString command = request.left(space);
  const QString rest = space < 0 ? QString() : request.mid(space + 1);
  const QString title = rest.section('\t', 0, 0);
  const QString argument = rest.section('\t', 1);

  if (command == "windows") {
    QJsonArray windows;
    for (QWindow* window : windowsTitled("*"))
      windows.append(QJsonObject{{"title", window->title()},
                                 {"geometry", geometry(window->geometry())},
                                 {"active", window->isActive()}});
    return ok(windows);
  }
  if (command == "controls") {
    QJsonArray controls;
    for (QWindow* window : windowsTitled(title)) {
      forEachShown(window, [&](QAccessibleInterface* element) {
        const QString name = element->text(QAccessible::Name);
        if (!name.isEmpty())
          controls.append(QJsonObject{{"window", window->title()},
                                      {"role", roleName(element->role())},
                                      {"name", name},
                                      {"enabled", !element->state().disabled},
                                      {"checked", bool(element->state().checked)},
                                      {"geometry", geometry(element->rect())}});
        return true;
      });
    }
    return ok(controls);
  }
  if (command == "press") {
    for (QWindow* window : windowsTitled(title)) {
      std::optional<QPoint> target;
      forEachShown(window, [&](QAccessibleInterface* element) {
        const QAccessible::Role role = element->role();
        const bool pressable = role == QAccessible::Button || role == QAccessible::Link ||
                               role == QAccessible::CheckBox;
        if (!pressable || element->state().disabled || element->text(QAccessible::Name) != argument)
          return true;
        target = window->mapFromGlobal(element->rect().center());
        return false;
      });
      if (!target) continue;
      // As a person's click: a left press and release at the control's
      // place, through the window system's input. The window may be gone
      // once the click has been handled.
      const QString pressedIn = window->title();
      QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, *target);
      return ok(QJsonObject{{"window", pressedIn}, {"x", target->x()}, {"y", target->y()}});
    }
    return error("no control \"" + argument + "\" to press in \"" + title + "\"");
  }
  if (command == "grab") {
    for (QWindow* window : windowsTitled(title)) {
      auto* quick = qobject_cast<QQuickWindow*>(window);
      if (!quick) continue;
      if (!quick->grabWindow().save(argument, "PNG")) return error("cannot write " + argument);
      return ok(argument);
    }
    return error("no window \"" + title + "\"");
  }
  return error("unknown request \"" + request + "\"");
}

}  // namespace kavori
