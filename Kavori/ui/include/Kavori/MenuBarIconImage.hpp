#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QRectF>

#include "MacCore/MenuBarStatus.hpp"

namespace kavori {

// The tray icon's picture: "Logo" in a 22 × 22 square, at half opacity when
// muted, with the update badge (an up arrow cut out of a disc) at the lower
// right, parted from the mark by a clear ring. It is drawn as a template:
// only its alpha says anything, and `tint` colours all of it.
struct MenuBarIconImage {
  // In points, in the square's own coordinates (origin at the top left).
  static constexpr double side = 22;
  static constexpr QRectF logo{4.69, 3, 12.62, 16};
  static constexpr QRectF badge{11.5, 11, 10, 10};
  // The badge grown by 0.75 pt on every side: cleared before the badge is
  // drawn.
  static constexpr QRectF ring{10.75, 10.25, 11.5, 11.5};

  // The picture at `scale` device pixels per point (22 × 22 pixels at 1,
  // 44 × 44 at 2).
  static QImage draw(MenuBarStatus::Icon kind, int scale, const QColor& tint);

  // Both sizes, for the tray to pick from.
  static QIcon icon(MenuBarStatus::Icon kind, const QColor& tint);
};

}  // namespace kavori
