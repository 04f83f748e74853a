#pragma once

#include <numbers>

namespace kavori {

// The faint field of rounded squares behind the setup mark: 11 rows by 29
// columns on a 12-pt pitch, centred on a 346 × 130 pt canvas, each square's
// opacity a slow wave of the phase angle, falling off softly towards the
// edges. Drawn once for each of three phases, which the view cross-fades.
namespace SetupGridCells {

inline constexpr double canvasWidth = 346;
inline constexpr double canvasHeight = 130;
inline constexpr int firstRow = -5;
inline constexpr int lastRow = 5;
inline constexpr int firstColumn = -14;
inline constexpr int lastColumn = 14;
inline constexpr double pitch = 12;
inline constexpr double cellSize = 10;
inline constexpr double cellRadius = 1.6;
// No cell is darker than this.
inline constexpr double densest = 0.083;
inline constexpr int phases = 3;

// The phase angle of drawing `index` (0, 1, 2).
constexpr double phaseAngle(int index) {
  return index * 2 * std::numbers::pi / phases;
}

// The opacity of the cell in `row` and `column` (0 at the centre) at phase
// angle `phase`.
double opacity(int row, int column, double phase);

// The x and y of the cell's top-left corner on a canvas of that size.
constexpr double cellX(int column, double width = canvasWidth) {
  return width / 2 + pitch * column - cellSize / 2;
}
constexpr double cellY(int row, double height = canvasHeight) {
  return height / 2 + pitch * row - cellSize / 2;
}

}  // namespace SetupGridCells

}  // namespace kavori
