#pragma once

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QImage>
#include <QQuickPaintedItem>
#include <QString>

namespace kavori {

// One of the app's named images (Assets), at its natural size unless the
// view sizes it, tinted when `tint` is set (a template image takes the tint
// over its whole shape), drawn at the window's pixel density. `fit` keeps
// the image's proportions inside the item; `interpolate` false enlarges without
// interpolation. Decorative unless the view names it for accessibility.
class DSImage : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString name READ name WRITE setName NOTIFY imageChanged)
  Q_PROPERTY(QColor tint READ tint WRITE setTint RESET resetTint NOTIFY imageChanged)
  Q_PROPERTY(bool fit READ fit WRITE setFit NOTIFY imageChanged)
  Q_PROPERTY(bool interpolate READ interpolate WRITE setInterpolate NOTIFY imageChanged)

 public:
  explicit DSImage(QQuickItem* parent = nullptr);

  QString name() const { return name_; }
  void setName(const QString& name);
  QColor tint() const { return tint_; }
  void setTint(const QColor& tint);
  void resetTint();
  bool fit() const { return fit_; }
  void setFit(bool fit);
  bool interpolate() const { return interpolate_; }
  void setInterpolate(bool interpolate);

  void paint(QPainter* painter) override;

 Q_SIGNALS:
  void imageChanged();

 private:
  QString name_;
  QColor tint_;
  bool fit_ = true;
  bool interpolate_ = true;
};

}  // namespace kavori
