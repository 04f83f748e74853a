#include "Kavori/Assets.hpp"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

namespace kavori {

const QStringList& Assets::names() {
  static const QStringList names = {
      "Logo",           "BackGlyph",      "SettingsGlyph",   "OpensInBrowser",
      "PasskeyReady",   "CopyGlyph",      "CheckForUpdates", "AppleMark",
      "GooglePlayMark", "CheckmarkGlyph", "ComputerGlyph"};
  return names;
}

QString Assets::path(const QString& name) {
  if (!names().contains(name)) return {};
  return QStringLiteral(":/qt/qml/Kavori/UI/assets/%1.svg").arg(name);
}

QSizeF Assets::naturalSize(const QString& name) {
  const QString file = path(name);
  if (file.isEmpty()) return {};
  // The renderer rounds the width and height to whole points; the view box
  // keeps the proportions exact.
  const QSvgRenderer renderer(file);
  const QRectF box = renderer.viewBoxF();
  const qreal height = renderer.defaultSize().height();
  if (box.isEmpty()) return renderer.defaultSize();
  return QSizeF(height * box.width() / box.height(), height);
}

QImage Assets::image(const QString& name, QSize pixels, std::optional<QColor> tint, bool smooth) {
  const QString file = path(name);
  if (file.isEmpty() || pixels.isEmpty()) return {};
  QSvgRenderer renderer(file);
  if (!renderer.isValid()) return {};
  const QSize drawn = smooth ? pixels : naturalSize(name).toSize();
  QImage image(drawn, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, smooth);
    renderer.render(&painter, QRectF(QPointF(0, 0), drawn));
    if (tint) {
      painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
      painter.fillRect(image.rect(), *tint);
    }
  }
  if (!smooth && drawn != pixels)
    image = image.scaled(pixels, Qt::IgnoreAspectRatio, Qt::FastTransformation);
  return image;
}

}  // namespace kavori
