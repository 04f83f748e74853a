#pragma once

#include <QtQml/qqmlregistration.h>
#include <QEasingCurve>
#include <QObject>

#include "Kavori/AnimationCurve.hpp"

namespace kavori {

// An animation token as the views use it: a duration in milliseconds and
// the easing curve of a Qt Quick animation.
class DSAnimation {
  Q_GADGET
  QML_VALUE_TYPE(dsAnimation)
  Q_PROPERTY(int duration MEMBER duration CONSTANT)
  Q_PROPERTY(QEasingCurve easing MEMBER easing CONSTANT)

 public:
  DSAnimation() = default;
  explicit DSAnimation(const AnimationCurve& curve);

  int duration = 0;
  QEasingCurve easing;

  bool operator==(const DSAnimation&) const = default;
};

}  // namespace kavori
