#include "Kavori/DSAnimation.hpp"

#include <QPointF>

#include <cmath>

namespace kavori {

namespace {

qreal spring(qreal progress) {
  return springProgress(progress);
}

QEasingCurve easingOf(const AnimationCurve& curve) {
  if (curve.kind == AnimationCurve::Kind::linear) return QEasingCurve(QEasingCurve::Linear);
  QEasingCurve easing;
  if (curve.kind == AnimationCurve::Kind::spring) {
    easing.setCustomType(&spring);
    return easing;
  }
  const AnimationCurve::Bezier bezier = curve.bezier();
  easing = QEasingCurve(QEasingCurve::BezierSpline);
  easing.addCubicBezierSegment(QPointF(bezier.x1, bezier.y1), QPointF(bezier.x2, bezier.y2),
                               QPointF(1, 1));
  return easing;
}

}  // namespace

DSAnimation::DSAnimation(const AnimationCurve& curve)
    : duration(static_cast<int>(std::lround(curve.duration * 1000))), easing(easingOf(curve)) {}

}  // namespace kavori
