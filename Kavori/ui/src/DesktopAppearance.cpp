#include "Kavori/DesktopAppearance.hpp"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QEvent>
#include <QGuiApplication>
#include <QPalette>

#include "Kavori/DSTokens.hpp"

namespace kavori {

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");

const QString appearanceGroup = QStringLiteral("org.freedesktop.appearance");
const QString colorSchemeKey = QStringLiteral("color-scheme");
const QString gnomeGroup = QStringLiteral("org.gnome.desktop.interface");
const QString enableAnimationsKey = QStringLiteral("enable-animations");
const QString kdeGroup = QStringLiteral("org.kde.kdeglobals.KDE");
const QString animationFactorKey = QStringLiteral("AnimationDurationFactor");

// The portal's first Read wraps the value in a second variant.
QVariant unwrapped(QVariant value) {
  while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>())
    value = value.value<QDBusVariant>().variant();
  return value;
}

}  // namespace

DesktopAppearance::DesktopAppearance(const QDBusConnection& bus, QObject* parent)
    : QObject(parent), bus_(bus) {
  if (qApp) qApp->installEventFilter(this);
  if (!bus_.isConnected()) return;
  // Followed before it is read, so that no change falls between the two.
  // The slot is found by the names of its argument types, which the bus
  // knows only once they are registered.
  qRegisterMetaType<QDBusVariant>();
  bus_.connect(portalService, portalPath, settingsInterface, QStringLiteral("SettingChanged"), this,
               SLOT(settingChanged(QString, QString, QDBusVariant)));
  read(appearanceGroup, colorSchemeKey);
  read(gnomeGroup, enableAnimationsKey);
  read(kdeGroup, animationFactorKey);
}

std::optional<Appearance> DesktopAppearance::appearance() const {
  std::optional<double> lightness;
  if (qApp) lightness = QGuiApplication::palette().color(QPalette::Window).lightnessF();
  return desktopAppearance(colorScheme_, lightness);
}

bool DesktopAppearance::reduceMotion() const {
  return reduceMotionFrom(enableAnimations_, animationDurationFactor_);
}

void DesktopAppearance::drive(DSTokens& tokens) {
  const auto apply = [this, &tokens] {
    tokens.setAppearance(appearance());
    tokens.setReduceMotion(reduceMotion());
  };
  apply();
  connect(this, &DesktopAppearance::changed, &tokens, apply);
}

bool DesktopAppearance::eventFilter(QObject* watched, QEvent* event) {
  if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange) Q_EMIT changed();
  return QObject::eventFilter(watched, event);
}

void DesktopAppearance::read(const QString& group, const QString& key) {
  QDBusMessage call = QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface,
                                                     QStringLiteral("Read"));
  call << group << key;
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this,
          [this, group, key](QDBusPendingCallWatcher* answer) {
            answer->deleteLater();
            const QDBusPendingReply<QDBusVariant> reply = *answer;
            // No portal, or a setting it does not have: the fallbacks hold.
            if (reply.isError() || changedSinceRead_.contains(group + '/' + key)) return;
            if (take(group, key, unwrapped(reply.value().variant()))) Q_EMIT changed();
          });
}

void DesktopAppearance::settingChanged(const QString& group, const QString& key,
                                       const QDBusVariant& value) {
  if (!take(group, key, unwrapped(value.variant()))) return;
  changedSinceRead_.insert(group + '/' + key);
  Q_EMIT changed();
}

bool DesktopAppearance::take(const QString& group, const QString& key, const QVariant& value) {
  bool converted = false;
  if (group == appearanceGroup && key == colorSchemeKey) {
    const uint scheme = value.toUInt(&converted);
    colorScheme_ = converted ? std::optional<std::uint32_t>(scheme) : std::nullopt;
    return true;
  }
  if (group == gnomeGroup && key == enableAnimationsKey) {
    enableAnimations_ = value.canConvert<bool>() ? std::optional(value.toBool()) : std::nullopt;
    return true;
  }
  if (group == kdeGroup && key == animationFactorKey) {
    // KDE gives its settings as text.
    const double factor = value.toDouble(&converted);
    animationDurationFactor_ = converted ? std::optional(factor) : std::nullopt;
    return true;
  }
  return false;
}

}  // namespace kavori
