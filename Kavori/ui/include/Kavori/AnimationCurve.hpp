#pragma once

namespace kavori {

// An animation's timing: a timing curve over a duration, or a spring.
struct AnimationCurve {
  enum class Kind { linear, easeIn, easeOut, easeInOut, spring };

  // A cubic Bézier timing function from (0, 0) to (1, 1) through two control
  // points, as the platform's standard ease curves are defined.
  struct Bezier {
    double x1, y1, x2, y2;
    constexpr bool operator==(const Bezier&) const = default;
  };

  Kind kind = Kind::linear;
  // Seconds; for a spring, the time it takes to settle (`settlingDuration`).
  double duration = 0;
  // A spring's response (the period of its undamped oscillation, seconds),
  // damping fraction and blend duration.
  double response = 0;
  double dampingFraction = 1;
  double blendDuration = 0;

  static constexpr AnimationCurve easeOut(double seconds) { return {Kind::easeOut, seconds}; }
  static constexpr AnimationCurve easeIn(double seconds) { return {Kind::easeIn, seconds}; }
  static constexpr AnimationCurve easeInOut(double seconds) { return {Kind::easeInOut, seconds}; }
  static constexpr AnimationCurve linear(double seconds) { return {Kind::linear, seconds}; }
  // A critically damped spring (damping fraction 1), the only kind the
  // interface uses.
  static constexpr AnimationCurve spring(double response, double blendDuration = 0) {
    return {Kind::spring, settlingDuration(response), response, 1, blendDuration};
  }

  // The control points of the ease curves (linear for a spring, whose
  // progress is `springProgress`).
  constexpr Bezier bezier() const {
    switch (kind) {
      case Kind::easeIn:
        return {0.42, 0, 1, 1};
      case Kind::easeOut:
        return {0, 0, 0.58, 1};
      case Kind::easeInOut:
        return {0.42, 0, 0.58, 1};
      case Kind::linear:
      case Kind::spring:
        break;
    }
    return {0, 0, 1, 1};
  }

  // How far (in units of the response's angular frequency times time) a
  // critically damped spring runs before it is within a thousandth of its
  // target: (1 + x)·e^−x = 0.001.
  static constexpr double settledPhase = 9.2335;

  // A critically damped spring of this response comes within a thousandth of
  // its target after this many seconds; it is taken as settled there.
  static constexpr double settlingDuration(double response) {
    return settledPhase * response / (2 * 3.14159265358979323846);
  }

  constexpr bool operator==(const AnimationCurve&) const = default;
};

// A critically damped spring's progress at `fraction` (0 to 1) of its
// settling duration: 1 − (1 + x)·e^−x for x = settledPhase × fraction,
// scaled so that it ends at exactly 1. The same for every response.
double springProgress(double fraction);

}  // namespace kavori
