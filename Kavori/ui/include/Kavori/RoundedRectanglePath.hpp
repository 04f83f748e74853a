#pragma once

#include <QPainterPath>
#include <QRectF>

namespace kavori {

// How a rounded rectangle turns its corners: with quarter circles, or with
// the platform's continuous corners, whose curvature grows smoothly from the
// straight edge (each corner then reaches about 1.53 radii along its edges).
enum class Corners { circular, continuous };

// The outline of `rect` with corners of `radius`, which is at most half the
// shorter side. A continuous corner that does not fit its side is drawn
// circular.
QPainterPath roundedRectanglePath(const QRectF& rect, qreal radius, Corners corners);

}  // namespace kavori
