#include "Kavori/RoundedShape.hpp"

#include "Assign.hpp"

namespace kavori {

RoundedShape::RoundedShape(QQuickItem* parent) : QQuickPaintedItem(parent) {
  setAntialiasing(true);
  connect(this, &RoundedShape::shapeChanged, this, [this] { update(); });
  connect(this, &RoundedShape::colorChanged, this, [this] { update(); });
}

void RoundedShape::setRadius(qreal radius) {
  if (assign(radius_, radius)) Q_EMIT shapeChanged();
}

void RoundedShape::setContinuous(bool continuous) {
  if (assign(continuous_, continuous)) Q_EMIT shapeChanged();
}

void RoundedShape::setColor(const QColor& color) {
  if (assign(color_, color)) Q_EMIT colorChanged();
}

}  // namespace kavori
