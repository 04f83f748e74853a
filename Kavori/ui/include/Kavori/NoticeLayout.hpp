#pragma once

#include <QtQml/qqmlregistration.h>
#include <QPointer>
#include <QQuickItem>
#include <QSizeF>

#include <optional>

namespace kavori {

// A layout of one child whose height is a fraction of the child's: the
// child is laid at the top, as wide as the layout and at its own full
// height, and the layout reports the child's width and `fraction` of its
// height, so that (clipped) it reveals the child from the top down as the
// fraction grows, and what lies below moves with it. Children after the
// first are ignored.
class NoticeLayout : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(qreal fraction READ fraction WRITE setFraction NOTIFY fractionChanged)

 public:
  explicit NoticeLayout(QQuickItem* parent = nullptr);

  // The size the layout reports for a child of `child` size (none without a
  // child).
  static QSizeF fitting(std::optional<QSizeF> child, qreal fraction);

  qreal fraction() const { return fraction_; }
  void setFraction(qreal fraction);

 Q_SIGNALS:
  void fractionChanged();

 protected:
  void itemChange(ItemChange change, const ItemChangeData& data) override;
  void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

 private:
  void follow(QQuickItem* child);
  void relayout();

  qreal fraction_ = 1;
  QPointer<QQuickItem> child_;
};

}  // namespace kavori
