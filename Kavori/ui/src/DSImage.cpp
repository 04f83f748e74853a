#include "Kavori/DSImage.hpp"

#include <QPainter>
#include <QQuickWindow>

#include <cmath>
#include <optional>

#include "Assign.hpp"
#include "Kavori/Assets.hpp"

namespace kavori {

DSImage::DSImage(QQuickItem* parent) : QQuickPaintedItem(parent) {
  setAntialiasing(true);
  connect(this, &DSImage::imageChanged, this, [this] { update(); });
}

void DSImage::setName(const QString& name) {
  if (name == name_) return;
  name_ = name;
  const QSizeF natural = Assets::naturalSize(name);
  if (name_.isEmpty() || natural.isEmpty())
    qWarning("DSImage: no image named \"%s\"", qPrintable(name));
  setImplicitSize(natural.width(), natural.height());
  Q_EMIT imageChanged();
}

void DSImage::setTint(const QColor& tint) {
  if (assign(tint_, tint)) Q_EMIT imageChanged();
}

void DSImage::resetTint() {
  setTint(QColor());
}

void DSImage::setFit(bool fit) {
  if (assign(fit_, fit)) Q_EMIT imageChanged();
}

void DSImage::setInterpolate(bool interpolate) {
  if (assign(interpolate_, interpolate)) Q_EMIT imageChanged();
}

void DSImage::paint(QPainter* painter) {
  QSizeF size(width(), height());
  const QSizeF natural = Assets::naturalSize(name_);
  if (natural.isEmpty() || size.isEmpty()) return;
  if (fit_) size = natural.scaled(size, Qt::KeepAspectRatio);
  const QRectF target(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size);
  const qreal scale = window() ? window()->effectiveDevicePixelRatio() : 1;
  const QSize pixels(static_cast<int>(std::lround(size.width() * scale)),
                     static_cast<int>(std::lround(size.height() * scale)));
  const std::optional<QColor> tint = tint_.isValid() ? std::optional(tint_) : std::nullopt;
  QImage image = Assets::image(name_, pixels, tint, interpolate_);
  if (image.isNull()) return;
  image.setDevicePixelRatio(scale);
  painter->drawImage(target.topLeft(), image);
}

}  // namespace kavori
