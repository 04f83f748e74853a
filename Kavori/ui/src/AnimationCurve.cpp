#include "Kavori/AnimationCurve.hpp"

#include <algorithm>
#include <cmath>

namespace kavori {

double springProgress(double fraction) {
  const auto raw = [](double x) { return 1 - (1 + x) * std::exp(-x); };
  const double x = AnimationCurve::settledPhase * std::clamp(fraction, 0.0, 1.0);
  return raw(x) / raw(AnimationCurve::settledPhase);
}

}  // namespace kavori
