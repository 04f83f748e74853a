#pragma once

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QQuickPaintedItem>

namespace kavori {

// One still drawing of the setup grid (SetupGridCells) at one of its three
// phases, in `ink`. It is drawn again only when its size, phase, ink or
// pixel density changes: the running grid animates nothing but the opacity
// of its three canvases.
class SetupGridCanvas : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(int phase READ phase WRITE setPhase NOTIFY drawingChanged)
  Q_PROPERTY(QColor ink READ ink WRITE setInk NOTIFY drawingChanged)
  // How often it was drawn, for the tests.
  Q_PROPERTY(int drawings READ drawings NOTIFY drawn)

 public:
  explicit SetupGridCanvas(QQuickItem* parent = nullptr);

  int phase() const { return phase_; }
  void setPhase(int phase);
  QColor ink() const { return ink_; }
  void setInk(const QColor& ink);
  int drawings() const { return drawings_; }

  void paint(QPainter* painter) override;

 Q_SIGNALS:
  void drawingChanged();
  void drawn();

 private:
  int phase_ = 0;
  QColor ink_ = Qt::black;
  int drawings_ = 0;
};

}  // namespace kavori
