#include "Kavori/RoundedRectanglePath.hpp"

#include <algorithm>
#include <array>

namespace kavori {

namespace {

// A continuous corner in units of its radius, as offsets from the corner
// along its two edges: it leaves the first edge 1.52866 radii from the
// corner and joins the second as far from it, in three cubic segments.
struct Offset {
  qreal along;   // from the corner, along the edge the path comes from
  qreal across;  // from that edge, toward the inside
};
constexpr qreal reach = 1.52866483;
constexpr std::array<std::array<Offset, 3>, 3> segments = {{
    {{{1.08849323, 0}, {0.86840689, 0}, {0.63149399, 0.07491100}}},
    {{{0.37282401, 0.16905999}, {0.16905999, 0.37282401}, {0.07491100, 0.63149399}}},
    {{{0, 0.86840689}, {0, 1.08849323}, {0, reach}}},
}};

}  // namespace

QPainterPath roundedRectanglePath(const QRectF& rect, qreal radius, Corners corners) {
  QPainterPath path;
  const qreal shorter = std::min(rect.width(), rect.height());
  const qreal r = std::clamp(radius, qreal(0), shorter / 2);
  if (r <= 0) {
    path.addRect(rect);
    return path;
  }
  if (corners == Corners::circular || reach * r > shorter / 2) {
    path.addRoundedRect(rect, r, r);
    return path;
  }
  // Each corner as its position and the unit directions of the edge the
  // path arrives on (toward the corner) and of the next one (away from it),
  // clockwise from the top left.
  struct Corner {
    QPointF at;
    QPointF in;
    QPointF out;
  };
  const std::array<Corner, 4> cornersClockwise = {{
      {rect.topRight(), {1, 0}, {0, 1}},
      {rect.bottomRight(), {0, 1}, {-1, 0}},
      {rect.bottomLeft(), {-1, 0}, {0, -1}},
      {rect.topLeft(), {0, -1}, {1, 0}},
  }};
  // A point `along` radii before the corner on the incoming edge and
  // `across` radii toward the inside, that is along the outgoing edge.
  const auto point = [r](const Corner& corner, Offset offset) {
    return corner.at - corner.in * (offset.along * r) + corner.out * (offset.across * r);
  };
  path.moveTo(rect.topLeft() + QPointF(reach * r, 0));
  for (const Corner& corner : cornersClockwise) {
    path.lineTo(point(corner, {reach, 0}));
    for (const auto& segment : segments)
      path.cubicTo(point(corner, segment[0]), point(corner, segment[1]), point(corner, segment[2]));
  }
  path.closeSubpath();
  return path;
}

}  // namespace kavori
