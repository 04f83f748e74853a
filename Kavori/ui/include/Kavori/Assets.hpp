#pragma once

#include <QColor>
#include <QImage>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <optional>

namespace kavori {

// The app's named images, drawn as SVG and compiled into the program:
// "Logo" (a single-colour shape with transparency, used as a template and
// tinted), the glyphs "BackGlyph", "SettingsGlyph", "OpensInBrowser",
// "PasskeyReady", "CopyGlyph" and "CheckForUpdates", the store marks
// "AppleMark" and "GooglePlayMark", and two glyphs of ours where the views
// would show the system's symbols: "CheckmarkGlyph" (a check mark) and
// "ComputerGlyph" (a laptop). The store codes ("AppStoreCode",
// "GooglePlayCode") are drawn from the store pages the build names
// (StoreCode), so that a build without a page has no code of it.
struct Assets {
  static const QStringList& names();

  // The image's resource path (":/…"); empty for an unknown name.
  static QString path(const QString& name);

  // Its size in points as drawn.
  static QSizeF naturalSize(const QString& name);

  // The image drawn at `pixels`. With a tint, only its alpha is kept and
  // every pixel takes the tint (a template). `smooth` false draws it at its
  // natural size and enlarges it without interpolation. A null image for an
  // unknown name.
  static QImage image(const QString& name, QSize pixels, std::optional<QColor> tint = std::nullopt,
                      bool smooth = true);
};

}  // namespace kavori
