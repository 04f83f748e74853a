#include "Kavori/MenuBarIconImage.hpp"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QSvgRenderer>

#include "Kavori/Assets.hpp"

namespace kavori {
namespace {

// "arrow.up.circle.fill" as the badge shows it: a disc with an up arrow cut
// out, the arrow's strokes heavy enough to read at ten points.
void drawBadge(QPainter& painter, const QRectF& area) {
  painter.setPen(Qt::NoPen);
  painter.setBrush(Qt::black);
  painter.drawEllipse(area);

  const QPointF centre = area.center();
  const double unit = area.width() / 10;
  QPainterPath arrow;
  arrow.moveTo(centre + QPointF(0, 2.7 * unit));
  arrow.lineTo(centre + QPointF(0, -2.4 * unit));
  arrow.moveTo(centre + QPointF(-2.5 * unit, 0.1 * unit));
  arrow.lineTo(centre + QPointF(0, -2.6 * unit));
  arrow.lineTo(centre + QPointF(2.5 * unit, 0.1 * unit));
  painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
  painter.strokePath(arrow,
                     QPen(Qt::black, 1.8 * unit, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

}  // namespace

QImage MenuBarIconImage::draw(MenuBarStatus::Icon kind, int scale, const QColor& tint) {
  const int pixels = static_cast<int>(side) * scale;
  QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(scale, scale);

    QSvgRenderer mark(Assets::path(QStringLiteral("Logo")));
    painter.setOpacity(kind == MenuBarStatus::Icon::muted ? 0.5 : 1.0);
    mark.render(&painter, logo);
    painter.setOpacity(1.0);

    if (kind == MenuBarStatus::Icon::updateBadge) {
      painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
      painter.setPen(Qt::NoPen);
      painter.setBrush(Qt::black);
      painter.drawEllipse(ring);
      painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
      drawBadge(painter, badge);
    }

    // A template: the tint takes every pixel, each keeping its alpha.
    painter.resetTransform();
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), tint);
  }
  image.setDevicePixelRatio(scale);
  return image;
}

QIcon MenuBarIconImage::icon(MenuBarStatus::Icon kind, const QColor& tint) {
  QIcon icon;
  for (const int scale : {1, 2}) {
    QPixmap pixmap = QPixmap::fromImage(draw(kind, scale, tint));
    // Listed by its pixel size, so a tray that asks for 44 pixels gets the
    // sharp one rather than the small one enlarged.
    pixmap.setDevicePixelRatio(1);
    icon.addPixmap(pixmap);
  }
  return icon;
}

}  // namespace kavori
