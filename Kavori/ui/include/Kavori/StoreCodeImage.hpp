#pragma once

#include <QtQml/qqmlregistration.h>
#include <QQuickPaintedItem>
#include <QString>

#include <optional>

#include "Kavori/StoreCode.hpp"

namespace kavori {

// The code of a store page, drawn sharp at the window's pixel density and
// clipped to a rounded rectangle of `radius` with continuous corners.
// Decorative: the card around it names the store.
class StoreCodeImage : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString address READ address WRITE setAddress NOTIFY addressChanged)
  Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)
  // Whether the address could be encoded.
  Q_PROPERTY(bool valid READ valid NOTIFY addressChanged)

 public:
  explicit StoreCodeImage(QQuickItem* parent = nullptr);

  QString address() const { return address_; }
  void setAddress(const QString& address);
  qreal radius() const { return radius_; }
  void setRadius(qreal radius);
  bool valid() const { return code_.has_value(); }

  void paint(QPainter* painter) override;

 Q_SIGNALS:
  void addressChanged();
  void radiusChanged();

 private:
  QString address_;
  qreal radius_ = 0;
  std::optional<StoreCode> code_;
};

}  // namespace kavori
