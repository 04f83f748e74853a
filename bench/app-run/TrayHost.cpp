/*
 * Plays the tray's side of the StatusNotifier protocol over D-Bus: each icon that registers is
 * kept as one string of bus name and object path, and a click goes back to the last one.
 */
#include "TrayHost.hpp"

#include <QDBusConnectionInterface>
#include <QDBusMessage>

TrayHost::TrayHost(QDBusConnection bus, QObject* parent) : QObject(parent), bus_(std::move(bus)) {
  // The object is exported before the name is claimed, so a caller that finds the name finds the
  // object too.
  serving_ =
      bus_.registerObject("/StatusNotifierWatcher", this,
                          QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals |
                              QDBusConnection::ExportAllProperties) &&
      bus_.registerService("org.kde.StatusNotifierWatcher");
}

void TrayHost::RegisterStatusNotifierItem(const QString& service) {
  // An icon names its bus name, or only its object path on the caller's.
  const QString item =
      service.startsWith('/') ? message().service() + service : service + "/StatusNotifierItem";
  items_.append(item);
  Q_EMIT StatusNotifierItemRegistered(item);
}

void TrayHost::RegisterStatusNotifierHost(const QString&) {
  Q_EMIT StatusNotifierHostRegistered();
}

void TrayHost::activate() {
  if (items_.isEmpty()) return;
  const QString item = items_.last();
  // A bus name holds no slash, so ":1.5/StatusNotifierItem" splits into ":1.5" and
  // "/StatusNotifierItem".
  const qsizetype slash = item.indexOf('/');
  QDBusMessage click = QDBusMessage::createMethodCall(item.left(slash), item.mid(slash),
                                                      "org.kde.StatusNotifierItem", "Activate");
  click << 1200 << 10;
  bus_.asyncCall(click);
}
