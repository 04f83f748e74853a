#include "Kavori/OrbadgeListScrolling.hpp"

namespace kavori {

OrbadgeListScrolling::OrbadgeListScrolling(QObject* parent) : QObject(parent) {
  connect(this, &OrbadgeListScrolling::inputChanged, this, &OrbadgeListScrolling::update);
}

qreal OrbadgeListScrolling::moved(qreal oldTop, qreal newTop) const {
  const std::optional<double> offset = OrbadgeListLayout::keepInPlace({.oldTop = oldTop,
                                                                       .newTop = newTop,
                                                                       .ready = ready_,
                                                                       .idle = idle_,
                                                                       .rowsBeyond = edges_,
                                                                       .scrollTop = visibleTop_});
  return offset.value_or(-1);
}

void OrbadgeListScrolling::update() {
  const OrbadgeListLayout::Edges edges =
      OrbadgeListLayout::rowsBeyond(visibleTop_, visibleTop_ + visibleHeight_, contentHeight_);
  if (edges == edges_) return;
  edges_ = edges;
  Q_EMIT edgesChanged();
}

}  // namespace kavori
