#include "Kavori/NoticeLayout.hpp"

namespace kavori {

NoticeLayout::NoticeLayout(QQuickItem* parent) : QQuickItem(parent) {
  setClip(true);
}

QSizeF NoticeLayout::fitting(std::optional<QSizeF> child, qreal fraction) {
  if (!child) return {0, 0};
  return {child->width(), fraction * child->height()};
}

void NoticeLayout::setFraction(qreal fraction) {
  if (fraction == fraction_) return;
  fraction_ = fraction;
  Q_EMIT fractionChanged();
  relayout();
}

void NoticeLayout::itemChange(ItemChange change, const ItemChangeData& data) {
  QQuickItem::itemChange(change, data);
  if (change == ItemChildAddedChange || change == ItemChildRemovedChange) {
    const QList<QQuickItem*> children = childItems();
    follow(children.isEmpty() ? nullptr : children.first());
  }
}

void NoticeLayout::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
  QQuickItem::geometryChange(newGeometry, oldGeometry);
  if (newGeometry.width() != oldGeometry.width()) relayout();
}

void NoticeLayout::follow(QQuickItem* child) {
  if (child == child_) return;
  if (child_) disconnect(child_, nullptr, this, nullptr);
  child_ = child;
  if (child_) {
    connect(child_, &QQuickItem::implicitWidthChanged, this, &NoticeLayout::relayout);
    connect(child_, &QQuickItem::implicitHeightChanged, this, &NoticeLayout::relayout);
  }
  relayout();
}

void NoticeLayout::relayout() {
  std::optional<QSizeF> child;
  if (child_) {
    // Measured at the width the layout has, at its own height.
    child_->setPosition({0, 0});
    child_->setWidth(width());
    child_->setHeight(child_->implicitHeight());
    child = QSizeF(child_->implicitWidth(), child_->implicitHeight());
  }
  const QSizeF size = fitting(child, fraction_);
  setImplicitSize(size.width(), size.height());
}

}  // namespace kavori
