#include "Kavori/PopoverPlacement.hpp"

#include <algorithm>
#include <array>

namespace kavori {
namespace {

// `value`, kept within [low, high]; `low` wins when the window does not fit.
int within(int value, int low, int high) {
  return std::max(low, std::min(value, high));
}

}  // namespace

QPoint PopoverPlacement::place(QSize popover, std::optional<QRect> anchor, QRect screen,
                               QRect available) {
  // The free area's bounds for the window's top left corner, with the
  // margin and without (the side the window hangs from sits at the panel).
  const int left = available.left();
  const int top = available.top();
  const int right = available.left() + available.width() - popover.width();
  const int bottom = available.top() + available.height() - popover.height();
  if (!anchor || !anchor->isValid()) return {std::max(left + margin, right - margin), top + margin};

  // Twice the centre, to stay in whole numbers. The panel is the side of the
  // free area the anchor lies beyond; an anchor inside it (a panel that
  // hides, or the pointer) goes by the nearest edge of the screen.
  const int x2 = 2 * anchor->left() + anchor->width();
  const int y2 = 2 * anchor->top() + anchor->height();
  enum Edge { topEdge, bottomEdge, leftEdge, rightEdge };
  const auto panelEdge = [&]() -> Edge {
    if (y2 < 2 * available.top()) return topEdge;
    if (y2 >= 2 * (available.top() + available.height())) return bottomEdge;
    if (x2 < 2 * available.left()) return leftEdge;
    if (x2 >= 2 * (available.left() + available.width())) return rightEdge;
    const std::array<int, 4> distance = {
        y2 - 2 * screen.top(), 2 * (screen.top() + screen.height()) - y2, x2 - 2 * screen.left(),
        2 * (screen.left() + screen.width()) - x2};
    return static_cast<Edge>(std::min_element(distance.begin(), distance.end()) - distance.begin());
  };
  const Edge nearest = panelEdge();

  const int alongX = within((x2 - popover.width()) / 2, left + margin, right - margin);
  const int alongY = within((y2 - popover.height()) / 2, top + margin, bottom - margin);
  switch (nearest) {
    case topEdge:
      return {alongX, within(anchor->top() + anchor->height() + gap, top, bottom)};
    case bottomEdge:
      return {alongX, within(anchor->top() - gap - popover.height(), top, bottom)};
    case leftEdge:
      return {within(anchor->left() + anchor->width() + gap, left, right), alongY};
    case rightEdge:
      return {within(anchor->left() - gap - popover.width(), left, right), alongY};
  }
  return {std::max(left + margin, right - margin), top + margin};
}

}  // namespace kavori
