#include "Kavori/SetupGridCanvas.hpp"

#include <QPainter>

#include "Assign.hpp"
#include "Kavori/RoundedRectanglePath.hpp"
#include "Kavori/SetupGridCells.hpp"

namespace kavori {

SetupGridCanvas::SetupGridCanvas(QQuickItem* parent) : QQuickPaintedItem(parent) {
  setAntialiasing(true);
  setImplicitSize(SetupGridCells::canvasWidth, SetupGridCells::canvasHeight);
  connect(this, &SetupGridCanvas::drawingChanged, this, [this] { update(); });
}

void SetupGridCanvas::setPhase(int phase) {
  if (assign(phase_, phase)) Q_EMIT drawingChanged();
}

void SetupGridCanvas::setInk(const QColor& ink) {
  if (assign(ink_, ink)) Q_EMIT drawingChanged();
}

void SetupGridCanvas::paint(QPainter* painter) {
  using namespace SetupGridCells;
  painter->setRenderHint(QPainter::Antialiasing);
  painter->setPen(Qt::NoPen);
  const double angle = phaseAngle(phase_);
  for (int row = firstRow; row <= lastRow; ++row) {
    for (int column = firstColumn; column <= lastColumn; ++column) {
      QColor cell = ink_;
      cell.setAlphaF(
          static_cast<float>(ink_.alphaF() * SetupGridCells::opacity(row, column, angle)));
      const QRectF rect(cellX(column, width()), cellY(row, height()), cellSize, cellSize);
      painter->fillPath(roundedRectanglePath(rect, cellRadius, Corners::continuous), cell);
    }
  }
  ++drawings_;
  Q_EMIT drawn();
}

}  // namespace kavori
