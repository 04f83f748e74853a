#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>

#include "Kavori/OrbadgeListLayout.hpp"

namespace kavori {

// The home list's scroll state for its view: the view binds where the
// visible part of the content is, the content's height, whether the status
// is ready and whether the person is scrolling, and reads which edges fade
// (OrbadgeListLayout::rowsBeyond). When the list's top moves on the page,
// `moved` says where to scroll to keep the rows in place (below 0: leave the
// scroll as it is).
class OrbadgeListScrolling : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(qreal visibleTop MEMBER visibleTop_ NOTIFY inputChanged)
  Q_PROPERTY(qreal visibleHeight MEMBER visibleHeight_ NOTIFY inputChanged)
  Q_PROPERTY(qreal contentHeight MEMBER contentHeight_ NOTIFY inputChanged)
  Q_PROPERTY(bool ready MEMBER ready_ NOTIFY inputChanged)
  Q_PROPERTY(bool idle MEMBER idle_ NOTIFY inputChanged)
  Q_PROPERTY(bool fadesTop READ fadesTop NOTIFY edgesChanged)
  Q_PROPERTY(bool fadesBottom READ fadesBottom NOTIFY edgesChanged)

 public:
  explicit OrbadgeListScrolling(QObject* parent = nullptr);

  OrbadgeListLayout::Edges rowsBeyond() const { return edges_; }
  bool fadesTop() const { return edges_.top; }
  bool fadesBottom() const { return edges_.bottom; }

  Q_INVOKABLE qreal moved(qreal oldTop, qreal newTop) const;

 Q_SIGNALS:
  void inputChanged();
  void edgesChanged();

 private:
  void update();

  qreal visibleTop_ = 0;
  qreal visibleHeight_ = 0;
  qreal contentHeight_ = 0;
  bool ready_ = false;
  bool idle_ = true;
  OrbadgeListLayout::Edges edges_;
};

}  // namespace kavori
