#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QObject>
#include <QPalette>
#include <QSignalSpy>
#include <QVariant>
#include <QVariantMap>

#include <optional>

#include "Kavori/DSTokens.hpp"
#include "Kavori/DesktopAppearance.hpp"
#include "Kavori/KavoriApplication.hpp"
#include "testing/PrivateBus.hpp"
#include "testing/TempDir.hpp"

namespace kavori {
namespace {

// The desktop portal's settings on a private bus, answering Read as the
// portal's first version does (the value wrapped in a second variant) and
// telling changes through SettingChanged.
class FakePortal : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

 public:
  explicit FakePortal(QDBusConnection bus) : bus_(std::move(bus)) {
    bus_.registerObject("/org/freedesktop/portal/desktop", this, QDBusConnection::ExportAllSlots);
    bus_.registerService("org.freedesktop.portal.Desktop");
  }

  QVariantMap settings;

  void change(const QString& group, const QString& key, const QVariant& value) {
    settings[group + "/" + key] = value;
    QDBusMessage signal = QDBusMessage::createSignal(
        "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings", "SettingChanged");
    signal << group << key << QVariant::fromValue(QDBusVariant(value));
    bus_.send(signal);
  }

 public Q_SLOTS:
  QDBusVariant Read(const QString& group, const QString& key) {
    const QString name = group + "/" + key;
    if (!settings.contains(name)) {
      sendErrorReply("org.freedesktop.portal.Error.NotFound", "Requested setting not found");
      return {};
    }
    return QDBusVariant(QVariant::fromValue(QDBusVariant(settings.value(name))));
  }

 private:
  QDBusConnection bus_;
};

struct Desktop {
  testing::TempDir folder;
  testing::PrivateBus bus{folder.path()};
  QDBusConnection portalConnection =
      QDBusConnection::connectToBus(QString::fromStdString(bus.address().value_or("")), "portal");
  QDBusConnection appConnection =
      QDBusConnection::connectToBus(QString::fromStdString(bus.address().value_or("")), "app");
  FakePortal portal{portalConnection};

  ~Desktop() {
    QDBusConnection::disconnectFromBus("app");
    QDBusConnection::disconnectFromBus("portal");
  }
};

// Waits for changes until `holds`; a change the test did not wait for (an
// answer to a first read) may come in between.
template <typename Condition>
::testing::AssertionResult waitUntil(QSignalSpy& changed, Condition holds) {
  while (!holds())
    if (!changed.wait(10000)) return ::testing::AssertionFailure() << "no change came";
  return ::testing::AssertionSuccess();
}

const PointerDrivenRecorder& recorder() {
  return qobject_cast<KavoriApplication*>(QCoreApplication::instance())->pointerDriven();
}

// The tokens follow the portal's scheme and animation setting, read at
// start and then through its change signal.
TEST(DesktopAppearance, FollowsThePortalsSettings) {
  Desktop desktop;
  ASSERT_TRUE(desktop.appConnection.isConnected());
  desktop.portal.settings["org.freedesktop.appearance/color-scheme"] = 1u;
  desktop.portal.settings["org.gnome.desktop.interface/enable-animations"] = true;

  DesktopAppearance appearance(desktop.appConnection);
  DSTokens tokens(recorder());
  appearance.drive(tokens);
  QSignalSpy changed(&appearance, &DesktopAppearance::changed);
  ASSERT_TRUE(waitUntil(changed, [&] { return tokens.appearance() == Appearance::dark; }));
  EXPECT_FALSE(tokens.reduceMotion());

  desktop.portal.change("org.freedesktop.appearance", "color-scheme", 2u);
  ASSERT_TRUE(waitUntil(changed, [&] { return tokens.appearance() == Appearance::light; }));

  desktop.portal.change("org.gnome.desktop.interface", "enable-animations", false);
  ASSERT_TRUE(waitUntil(changed, [&] { return tokens.reduceMotion(); }));

  // KDE gives its factor as text.
  desktop.portal.change("org.gnome.desktop.interface", "enable-animations", true);
  ASSERT_TRUE(waitUntil(changed, [&] { return !tokens.reduceMotion(); }));
  desktop.portal.change("org.kde.kdeglobals.KDE", "AnimationDurationFactor", QString("0"));
  ASSERT_TRUE(waitUntil(changed, [&] { return tokens.reduceMotion(); }));

  // Settings nobody follows change nothing: the change behind them comes
  // alone.
  const int before = changed.count();
  desktop.portal.change("org.gnome.desktop.interface", "font-name", QString("Cantarell 11"));
  desktop.portal.change("org.freedesktop.appearance", "color-scheme", 1u);
  ASSERT_TRUE(waitUntil(changed, [&] { return tokens.appearance() == Appearance::dark; }));
  EXPECT_EQ(changed.count(), before + 1);
}

// Where the portal states no scheme, or is not there at all, the palette's
// lightness decides; a palette change is followed too.
TEST(DesktopAppearance, FallsBackToThePalette) {
  const QPalette original = QGuiApplication::palette();
  Desktop desktop;
  desktop.portal.settings["org.freedesktop.appearance/color-scheme"] = 0u;
  DesktopAppearance appearance(desktop.appConnection);
  DSTokens tokens(recorder());
  appearance.drive(tokens);
  QSignalSpy changed(&appearance, &DesktopAppearance::changed);
  // The scheme's answer, "no preference"; the others are not found.
  ASSERT_TRUE(changed.wait(10000));
  EXPECT_EQ(tokens.appearance(), Appearance::light);
  EXPECT_FALSE(tokens.reduceMotion());

  QPalette darkPalette = original;
  darkPalette.setColor(QPalette::Window, QColor(30, 30, 30));
  QGuiApplication::setPalette(darkPalette);
  EXPECT_EQ(tokens.appearance(), Appearance::dark);
  QGuiApplication::setPalette(original);
  EXPECT_EQ(tokens.appearance(), Appearance::light);

  // No bus at all: the palette alone, and nothing waits.
  DesktopAppearance withoutBus(QDBusConnection(QStringLiteral("none")));
  EXPECT_EQ(withoutBus.appearance(), Appearance::light);
  EXPECT_FALSE(withoutBus.reduceMotion());
}

}  // namespace
}  // namespace kavori

#include "DesktopAppearanceTests.moc"
