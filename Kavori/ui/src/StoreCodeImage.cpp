#include "Kavori/StoreCodeImage.hpp"

#include <QPainter>
#include <QQuickWindow>

#include <cmath>

#include "Kavori/RoundedRectanglePath.hpp"

namespace kavori {

StoreCodeImage::StoreCodeImage(QQuickItem* parent) : QQuickPaintedItem(parent) {
  // Whole pixels per square: no blending at the edges.
  setAntialiasing(false);
}

void StoreCodeImage::setAddress(const QString& address) {
  if (address == address_) return;
  address_ = address;
  const QByteArray utf8 = address.toUtf8();
  code_ =
      StoreCode::encode(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
  if (!code_) qWarning("StoreCodeImage: \"%s\" cannot be encoded", qPrintable(address));
  update();
  Q_EMIT addressChanged();
}

void StoreCodeImage::setRadius(qreal radius) {
  if (radius == radius_) return;
  radius_ = radius;
  update();
  Q_EMIT radiusChanged();
}

void StoreCodeImage::paint(QPainter* painter) {
  if (!code_ || width() <= 0 || height() <= 0) return;
  const qreal scale = window() ? window()->effectiveDevicePixelRatio() : 1;
  const QSize pixels(static_cast<int>(std::lround(width() * scale)),
                     static_cast<int>(std::lround(height() * scale)));
  QImage image = code_->image(pixels);
  image.setDevicePixelRatio(scale);
  // The squares stay whole pixels; only the clip's curve is smoothed.
  painter->setRenderHint(QPainter::Antialiasing);
  painter->setClipPath(
      roundedRectanglePath(QRectF(0, 0, width(), height()), radius_, Corners::continuous));
  painter->drawImage(QPointF(0, 0), image);
}

}  // namespace kavori
