#pragma once

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QQuickPaintedItem>

#include "Kavori/RoundedRectanglePath.hpp"

namespace kavori {

// What the painted shapes share: a rounded rectangle's corner radius, its
// corners (continuous unless set false) and a colour; each repaints when
// any changes.
class RoundedShape : public QQuickPaintedItem {
  Q_OBJECT
  QML_ANONYMOUS
  Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY shapeChanged)
  Q_PROPERTY(bool continuous READ continuous WRITE setContinuous NOTIFY shapeChanged)
  Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)

 public:
  explicit RoundedShape(QQuickItem* parent = nullptr);

  qreal radius() const { return radius_; }
  void setRadius(qreal radius);
  bool continuous() const { return continuous_; }
  void setContinuous(bool continuous);
  QColor color() const { return color_; }
  void setColor(const QColor& color);

  Corners corners() const { return continuous_ ? Corners::continuous : Corners::circular; }

 Q_SIGNALS:
  void shapeChanged();
  void colorChanged();

 private:
  qreal radius_ = 0;
  bool continuous_ = true;
  QColor color_ = Qt::transparent;
};

}  // namespace kavori
