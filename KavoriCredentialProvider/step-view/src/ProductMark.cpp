#include "ProviderStepView/ProductMark.hpp"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>

#include <cmath>

namespace kavori {

namespace {

// The brand colour of the app's design tokens (59, 123, 251).
const QColor brand(59, 123, 251);

}  // namespace

QPixmap productMark(int size, qreal devicePixelRatio) {
  const int pixels = static_cast<int>(std::lround(size * devicePixelRatio));
  QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QSvgRenderer logo(QStringLiteral(":/step-view/Logo.svg"));
  {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(devicePixelRatio, devicePixelRatio);
    // The setup window's tile in its proportions: radius 0.2 of the side,
    // the mark 0.6 of it high.
    QPainterPath tile;
    tile.addRoundedRect(QRectF(0, 0, size, size), size * 0.2, size * 0.2);
    painter.fillPath(tile, brand);
    if (logo.isValid()) {
      const QRectF box = logo.viewBoxF();
      const qreal height = size * 0.6;
      const qreal width = height * box.width() / box.height();
      QImage mark(QSize(static_cast<int>(std::lround(width * devicePixelRatio)),
                        static_cast<int>(std::lround(height * devicePixelRatio))),
                  QImage::Format_ARGB32_Premultiplied);
      mark.fill(Qt::transparent);
      {
        QPainter markPainter(&mark);
        markPainter.setRenderHint(QPainter::Antialiasing);
        logo.render(&markPainter);
        // "Logo" is a template: it takes the colour it is shown in.
        markPainter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        markPainter.fillRect(mark.rect(), Qt::white);
      }
      painter.drawImage(QRectF((size - width) / 2, (size - height) / 2, width, height), mark);
    }
  }
  QPixmap pixmap = QPixmap::fromImage(image);
  pixmap.setDevicePixelRatio(devicePixelRatio);
  return pixmap;
}

}  // namespace kavori
