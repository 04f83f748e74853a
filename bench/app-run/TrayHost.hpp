#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QString>
#include <QStringList>

// The tray a desktop panel runs, as the app's tray icon finds it: the
// StatusNotifierWatcher on the session bus, with a host registered. An icon
// that registers is "shown"; `activate` clicks it as the panel would.
class TrayHost : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
  Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)
  Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
  Q_PROPERTY(int ProtocolVersion READ protocolVersion)

 public:
  explicit TrayHost(QDBusConnection bus, QObject* parent = nullptr);
  // Whether the watcher's name is ours.
  bool serving() const { return serving_; }

  QStringList items() const { return items_; }
  bool hostRegistered() const { return true; }
  int protocolVersion() const { return 0; }

  // A click on the newest icon, as the panel sends it.
  void activate();
  void forget() { items_.clear(); }

 public Q_SLOTS:
  void RegisterStatusNotifierItem(const QString& service);
  void RegisterStatusNotifierHost(const QString& service);

 Q_SIGNALS:
  void StatusNotifierItemRegistered(const QString& service);
  void StatusNotifierItemUnregistered(const QString& service);
  void StatusNotifierHostRegistered();

 private:
  QDBusConnection bus_;
  bool serving_ = false;
  // "<bus name><object path>" of each icon.
  QStringList items_;
};
