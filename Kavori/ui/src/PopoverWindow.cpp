#include "Kavori/PopoverWindow.hpp"

#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QScreen>

#include "Kavori/PopoverPlacement.hpp"
#include "Kavori/UIModule.hpp"

namespace kavori {

PopoverWindow::PopoverWindow(DSTokens& tokens, PopoverHomeModel& home, std::function<void()> opened,
                             std::function<QString()> computerName, QObject* parent)
    : QObject(parent),
      home_(home),
      opened_(std::move(opened)),
      computerName_(std::move(computerName)) {
  view_.setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  view_.setTitle(QStringLiteral("Kavori"));
  view_.setColor(Qt::transparent);
  view_.setResizeMode(QQuickView::SizeViewToRootObject);
  UIModule::addTo(*view_.engine(), tokens);
  view_.setInitialProperties({{QStringLiteral("home"), QVariant::fromValue(&home_)}});
  view_.setSource(QUrl(QStringLiteral("qrc:/qt/qml/Kavori/UI/Popover.qml")));
  // Escape.
  if (QQuickItem* popover = root()) connect(popover, SIGNAL(dismissed()), this, SLOT(hide()));
  connect(&view_, &QWindow::heightChanged, this, [this] {
    if (view_.isVisible()) place();
  });
  // Like the menu bar's popover, it goes once the person works elsewhere.
  connect(&view_, &QWindow::activeChanged, this, [this] {
    if (view_.isActive() || !view_.isVisible()) return;
    hide();
    Q_EMIT leftForElsewhere();
  });
}

PopoverWindow::~PopoverWindow() = default;

QQuickItem* PopoverWindow::root() const {
  return view_.rootObject();
}

void PopoverWindow::open(std::optional<QRect> anchor) {
  anchor_ = anchor;
  screen_ = anchor ? QGuiApplication::screenAt(anchor->center()) : nullptr;
  if (!screen_) screen_ = QGuiApplication::primaryScreen();
  const bool wasVisible = view_.isVisible();
  if (!wasVisible) {
    home_.setComputerName(computerName_ ? computerName_() : QString());
    if (QQuickItem* popover = root()) QMetaObject::invokeMethod(popover, "opened");
  }
  if (screen_) view_.setScreen(screen_);
  place();
  if (wasVisible) view_.raise();
  view_.show();
  view_.requestActivate();
  if (!wasVisible && opened_) opened_();
}

void PopoverWindow::hide() {
  view_.hide();
}

void PopoverWindow::setSettings(PopoverSettingsModel* settings) {
  if (QQuickItem* popover = root()) popover->setProperty("settings", QVariant::fromValue(settings));
}

void PopoverWindow::place() {
  if (!screen_) return;
  view_.setPosition(PopoverPlacement::place(view_.size(), anchor_, screen_->geometry(),
                                            screen_->availableGeometry()));
}

}  // namespace kavori
