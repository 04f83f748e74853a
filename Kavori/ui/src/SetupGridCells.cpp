#include "Kavori/SetupGridCells.hpp"

#include <algorithm>
#include <cmath>

namespace kavori::SetupGridCells {

double opacity(int row, int column, double phase) {
  const double r = row;
  const double c = column;
  // A soft super-elliptic fall-off towards the edges.
  const double w = std::exp(-(std::pow(r / 4.55, 4) + std::pow(c / 12, 4)));
  const double s = std::cos(0.37 * r + 0.42 * c - phase) * 0.3 + 0.45 +
                   std::sin(phase + 0.63 * r - 0.23 * c) * 0.2 +
                   std::cos(phase + 34 * r + 23 * c) * 0.05;
  return w * std::max(s, 0.015) * densest;
}

}  // namespace kavori::SetupGridCells
