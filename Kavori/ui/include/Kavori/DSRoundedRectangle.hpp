#pragma once

#include <QtQml/qqmlregistration.h>
#include <QColor>

#include "Kavori/RoundedShape.hpp"

namespace kavori {

// A rounded rectangle with continuous or circular corners, filled with
// `color` and with an optional border drawn inside its edge: the shape of
// the app's buttons, cards, tiles and chips.
// The base is named in full for the QML type registration.
class DSRoundedRectangle : public kavori::RoundedShape {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QColor borderColor READ borderColor WRITE setBorderColor NOTIFY colorChanged)
  Q_PROPERTY(qreal borderWidth READ borderWidth WRITE setBorderWidth NOTIFY shapeChanged)

 public:
  explicit DSRoundedRectangle(QQuickItem* parent = nullptr);

  QColor borderColor() const { return borderColor_; }
  void setBorderColor(const QColor& color);
  qreal borderWidth() const { return borderWidth_; }
  void setBorderWidth(qreal width);

  void paint(QPainter* painter) override;

 private:
  QColor borderColor_ = Qt::transparent;
  qreal borderWidth_ = 1;
};

}  // namespace kavori
