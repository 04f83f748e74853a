#pragma once

#include <QtQml/qqmlregistration.h>
#include <QImage>
#include <QSize>

#include "Kavori/RoundedShape.hpp"

namespace kavori {

// The soft shadow of a rounded rectangle: the shape in `color`, moved by
// the offset and blurred by `blur` (a Gaussian of half that deviation, as
// the platform's shadow radius). It draws beyond the shape by `extent` on
// every side, so it is laid out that much larger than the shape it shadows
// (anchors.fill: shape; anchors.margins: -extent).
// The base is named in full for the QML type registration.
class DSShadow : public kavori::RoundedShape {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(qreal blur READ blur WRITE setBlur NOTIFY shapeChanged)
  Q_PROPERTY(qreal offsetX READ offsetX WRITE setOffsetX NOTIFY shapeChanged)
  Q_PROPERTY(qreal offsetY READ offsetY WRITE setOffsetY NOTIFY shapeChanged)
  Q_PROPERTY(qreal extent READ extent NOTIFY shapeChanged)

 public:
  explicit DSShadow(QQuickItem* parent = nullptr);

  qreal blur() const { return blur_; }
  void setBlur(qreal blur);
  qreal offsetX() const { return offsetX_; }
  void setOffsetX(qreal offset);
  qreal offsetY() const { return offsetY_; }
  void setOffsetY(qreal offset);
  // How far the shadow may reach beyond the shape, in points.
  qreal extent() const;

  void paint(QPainter* painter) override;

 private:
  qreal blur_ = 0;
  qreal offsetX_ = 0;
  qreal offsetY_ = 0;
  // The blurred shape's coverage, kept until the shape or its size changes.
  QImage coverage_;
  QSize coverageSize_;
  qreal coverageScale_ = 0;
};

// `coverage` (an 8-bit alpha image) blurred by a Gaussian of `sigma` pixels.
QImage gaussianBlurred(const QImage& coverage, qreal sigma);

}  // namespace kavori
