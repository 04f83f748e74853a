#include "Kavori/DSShadow.hpp"

#include <QPainter>
#include <QQuickWindow>

#include <algorithm>
#include <cmath>
#include <vector>

#include "Assign.hpp"
#include "Kavori/RoundedRectanglePath.hpp"

namespace kavori {

namespace {

std::vector<float> gaussianKernel(qreal sigma) {
  const int reach = std::max(1, static_cast<int>(std::ceil(3 * sigma)));
  std::vector<float> kernel(static_cast<std::size_t>(2 * reach + 1));
  float sum = 0;
  for (int i = -reach; i <= reach; ++i) {
    const auto weight = static_cast<float>(std::exp(-(i * i) / (2 * sigma * sigma)));
    kernel[static_cast<std::size_t>(i + reach)] = weight;
    sum += weight;
  }
  for (float& weight : kernel) weight /= sum;
  return kernel;
}

// One pass along rows (horizontal) or columns, edges treated as clear.
QImage blurredAlong(const QImage& source, const std::vector<float>& kernel, bool horizontal) {
  QImage out(source.size(), QImage::Format_Alpha8);
  const int reach = static_cast<int>(kernel.size() / 2);
  const int width = source.width();
  const int height = source.height();
  for (int y = 0; y < height; ++y) {
    uchar* line = out.scanLine(y);
    for (int x = 0; x < width; ++x) {
      float sum = 0;
      for (int k = -reach; k <= reach; ++k) {
        const int sx = horizontal ? x + k : x;
        const int sy = horizontal ? y : y + k;
        if (sx < 0 || sy < 0 || sx >= width || sy >= height) continue;
        sum += kernel[static_cast<std::size_t>(k + reach)] * source.constScanLine(sy)[sx];
      }
      line[x] = static_cast<uchar>(std::clamp(std::lround(sum), 0L, 255L));
    }
  }
  return out;
}

}  // namespace

QImage gaussianBlurred(const QImage& coverage, qreal sigma) {
  const QImage alpha = coverage.convertToFormat(QImage::Format_Alpha8);
  if (sigma <= 0) return alpha;
  const std::vector<float> kernel = gaussianKernel(sigma);
  return blurredAlong(blurredAlong(alpha, kernel, true), kernel, false);
}

DSShadow::DSShadow(QQuickItem* parent) : RoundedShape(parent) {
  // A new shape, or a new size, is blurred afresh; a new colour only tints.
  connect(this, &DSShadow::shapeChanged, this, [this] { coverage_ = QImage(); });
}

void DSShadow::setBlur(qreal blur) {
  if (assign(blur_, blur)) Q_EMIT shapeChanged();
}

void DSShadow::setOffsetX(qreal offset) {
  if (assign(offsetX_, offset)) Q_EMIT shapeChanged();
}

void DSShadow::setOffsetY(qreal offset) {
  if (assign(offsetY_, offset)) Q_EMIT shapeChanged();
}

qreal DSShadow::extent() const {
  // Three deviations of the blur hold all but a trace of it.
  return std::ceil(1.5 * blur_ + std::max(std::abs(offsetX_), std::abs(offsetY_))) + 1;
}

void DSShadow::paint(QPainter* painter) {
  if (color().alpha() == 0) return;
  const qreal scale = window() ? window()->effectiveDevicePixelRatio() : 1;
  const QSize pixels(static_cast<int>(std::ceil(width() * scale)),
                     static_cast<int>(std::ceil(height() * scale)));
  if (pixels.isEmpty()) return;
  if (coverage_.isNull() || coverageSize_ != pixels || !qFuzzyCompare(coverageScale_, scale)) {
    QImage shape(pixels, QImage::Format_ARGB32_Premultiplied);
    shape.fill(Qt::transparent);
    {
      QPainter shapePainter(&shape);
      shapePainter.setRenderHint(QPainter::Antialiasing);
      shapePainter.scale(scale, scale);
      const qreal e = extent();
      const QRectF rect =
          QRectF(0, 0, width(), height()).adjusted(e, e, -e, -e).translated(offsetX_, offsetY_);
      shapePainter.fillPath(roundedRectanglePath(rect, radius(), corners()), Qt::black);
    }
    coverage_ = gaussianBlurred(shape, blur_ / 2 * scale);
    coverageSize_ = pixels;
    coverageScale_ = scale;
  }
  QImage shadow(pixels, QImage::Format_ARGB32_Premultiplied);
  shadow.fill(color());
  {
    QPainter tint(&shadow);
    tint.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    tint.drawImage(0, 0, coverage_);
  }
  shadow.setDevicePixelRatio(scale);
  painter->drawImage(QPointF(0, 0), shadow);
}

}  // namespace kavori
