#include "Kavori/QuickSetupWindow.hpp"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QScreen>

#include "Kavori/AppLog.hpp"
#include "Kavori/UIText.hpp"

namespace kavori {

QuickSetupWindow::QuickSetupWindow(QQmlEngine& engine, DSTokens& tokens, const CoreBridge& bridge,
                                   SetupFlow flow, std::function<void()> openPasswordSettings,
                                   QObject* parent)
    : QObject(parent), tokens_(tokens), window_(std::make_unique<QQuickWindow>()) {
  QPointer<QuickSetupWindow> self(this);
  auto close = [self] {
    if (self) self->close();
  };
  model_ = std::make_unique<SetupViewModel>(bridge, std::move(flow),
                                            std::move(openPasswordSettings), std::move(close));

  window_->setTitle(uiText("Set up Kavori"));
  // The desktop's own title bar, with a close button only.
  window_->setFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                    Qt::WindowCloseButtonHint);
  window_->setColor(tokens.windowBackground());
  connect(&tokens, &DSTokens::appearanceChanged, window_.get(),
          [this] { window_->setColor(tokens_.windowBackground()); });

  QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Kavori/UI/SetupView.qml")));
  QObject* made =
      component.createWithInitialProperties({{"model", QVariant::fromValue(model_.get())}});
  view_ = qobject_cast<QQuickItem*>(made);
  if (!view_) {
    AppLog::logger("SetupWindow")
        .fault("The setup view cannot be made: {}", {pub(component.errorString().toStdString())});
    delete made;
    return;
  }
  view_->setParent(window_->contentItem());
  view_->setParentItem(window_->contentItem());
  connect(view_, &QQuickItem::widthChanged, this,
          [this] { resizeContent(QSizeF(view_->width(), view_->height())); });
  connect(view_, &QQuickItem::heightChanged, this,
          [this] { resizeContent(QSizeF(view_->width(), view_->height())); });
  connect(model_.get(), &SetupViewModel::changed, this, &QuickSetupWindow::showOnFirstScreen);
  connect(window_.get(), &QWindow::visibleChanged, this, [this](bool visible) {
    if (visible || !shown_ || closed_) return;
    closed_ = true;
    Q_EMIT closed();
  });
}

QuickSetupWindow::~QuickSetupWindow() {
  // A window that goes with its owner was not closed: its owner, gone or
  // going, hears nothing of it.
  closed_ = true;
  // The view goes before the model it shows.
  window_.reset();
  model_.reset();
}

void QuickSetupWindow::showOnFirstScreen() {
  if (shown_ || !model_->shown() || !view_) return;
  shown_ = true;
  applySize(QSizeF(view_->width(), view_->height()));
  if (QScreen* screen = window_->screen() ? window_->screen() : QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    window_->setPosition(area.center() - QPoint(window_->width() / 2, window_->height() / 2));
  }
  window_->show();
  bringForward();
}

void QuickSetupWindow::bringForward() {
  if (!window_->isVisible()) return;
  window_->raise();
  window_->requestActivate();
}

void QuickSetupWindow::close() {
  window_->close();
}

void QuickSetupWindow::resizeContent(QSizeF size) {
  // Never within the view's own layout pass.
  QPointer<QuickSetupWindow> self(this);
  QMetaObject::invokeMethod(
      this,
      [self, size] {
        if (self) self->applySize(size);
      },
      Qt::QueuedConnection);
}

void QuickSetupWindow::applySize(QSizeF size) {
  const std::optional<SetupWindowSize> resized =
      SetupWindowSize::resize(contentSize_, size.width(), size.height());
  if (!resized) return;
  contentSize_ = resized;
  ++resizes_;
  const QSize pixels(resized->width, resized->height);
  window_->setMinimumSize(pixels);
  window_->setMaximumSize(pixels);
  window_->resize(pixels);
}

}  // namespace kavori
