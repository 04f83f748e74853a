#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QSet>
#include <QString>

#include <cstdint>
#include <optional>

#include "Kavori/Appearance.hpp"

class QDBusVariant;

namespace kavori {

class DSTokens;

// The desktop's light or dark appearance and its animation setting, as the
// desktop portal's settings give them ("org.freedesktop.appearance"
// "color-scheme"; GNOME's "enable-animations" or KDE's animation duration
// factor), read once and followed through the portal's change signal, with
// the application palette's lightness where the portal states no scheme.
// Nothing blocks: until the portal answers, the palette decides. GUI thread.
class DesktopAppearance : public QObject {
  Q_OBJECT

 public:
  // `bus` is the session bus in the app.
  explicit DesktopAppearance(const QDBusConnection& bus, QObject* parent = nullptr);

  std::optional<Appearance> appearance() const;
  bool reduceMotion() const;

  // Keeps `tokens` in step with the desktop from now on.
  void drive(DSTokens& tokens);

 Q_SIGNALS:
  void changed();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private Q_SLOTS:
  void settingChanged(const QString& group, const QString& key, const QDBusVariant& value);

 private:
  void read(const QString& group, const QString& key);
  // Takes a setting's value; false when it is none of those followed.
  bool take(const QString& group, const QString& key, const QVariant& value);

  QDBusConnection bus_;
  std::optional<std::uint32_t> colorScheme_;
  std::optional<bool> enableAnimations_;
  std::optional<double> animationDurationFactor_;
  // Settings the change signal has already given: a late answer to the
  // first read must not undo them.
  QSet<QString> changedSinceRead_;
};

}  // namespace kavori
