#include "Kavori/DSRoundedRectangle.hpp"

#include <QPainter>
#include <QPen>

#include "Assign.hpp"

namespace kavori {

DSRoundedRectangle::DSRoundedRectangle(QQuickItem* parent) : RoundedShape(parent) {}

void DSRoundedRectangle::setBorderColor(const QColor& color) {
  if (assign(borderColor_, color)) Q_EMIT colorChanged();
}

void DSRoundedRectangle::setBorderWidth(qreal width) {
  if (assign(borderWidth_, width)) Q_EMIT shapeChanged();
}

void DSRoundedRectangle::paint(QPainter* painter) {
  const QRectF bounds(0, 0, width(), height());
  painter->setRenderHint(QPainter::Antialiasing);
  if (color().alpha() > 0)
    painter->fillPath(roundedRectanglePath(bounds, radius(), corners()), color());
  if (borderColor_.alpha() > 0 && borderWidth_ > 0) {
    // Inside the edge: the stroke's centre runs half its width in.
    const qreal half = borderWidth_ / 2;
    painter->setPen(QPen(borderColor_, borderWidth_));
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(roundedRectanglePath(bounds.adjusted(half, half, -half, -half),
                                           radius() - half, corners()));
  }
}

}  // namespace kavori
