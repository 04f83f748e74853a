#include "Kavori/OrbadgeListLayout.hpp"

#include <algorithm>

namespace kavori {

double OrbadgeListLayout::height(std::size_t rows) {
  if (rows > rowsShownWhole) return scrollingHeight;
  return static_cast<double>(rows) * rowHeight;
}

OrbadgeListLayout::Edges OrbadgeListLayout::rowsBeyond(double visibleTop, double visibleBottom,
                                                       double contentHeight) {
  return {.top = visibleTop > 0, .bottom = visibleBottom < contentHeight};
}

std::optional<double> OrbadgeListLayout::keepInPlace(const Move& move) {
  if (!move.ready || !move.idle || move.newTop >= move.oldTop) return std::nullopt;
  if (!move.rowsBeyond.top || !move.rowsBeyond.bottom) return std::nullopt;
  return std::max(0.0, move.newTop - move.oldTop + move.scrollTop);
}

}  // namespace kavori
