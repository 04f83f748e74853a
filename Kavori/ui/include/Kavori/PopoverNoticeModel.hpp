#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QQmlParserStatus>
#include <QString>
#include <QVariantAnimation>

#include <cstdint>
#include <optional>

#include "Kavori/PopoverNoticeState.hpp"

namespace kavori {

// The notice card of one home page, for its view: the view binds `status`
// (a StatusCode) and `reduceMotion`, and draws `reveal` (the card's height
// fraction and its opacity, 0 to 1, animated on Qt's animation clock), the
// message and button of the status it shows, and takes clicks only while
// `interactive`. Starts as the status it is first given, without a roll.
class PopoverNoticeModel : public QObject, public QQmlParserStatus {
  Q_OBJECT
  Q_INTERFACES(QQmlParserStatus)
  QML_ELEMENT
  Q_PROPERTY(int status READ status WRITE setStatus NOTIFY statusChanged)
  Q_PROPERTY(bool reduceMotion READ reduceMotion WRITE setReduceMotion NOTIFY reduceMotionChanged)
  Q_PROPERTY(qreal reveal READ reveal NOTIFY revealChanged)
  Q_PROPERTY(bool expanded READ expanded NOTIFY changed)
  Q_PROPERTY(bool hasCard READ hasCard NOTIFY changed)
  Q_PROPERTY(bool interactive READ interactive NOTIFY changed)
  Q_PROPERTY(QString message READ message NOTIFY changed)
  Q_PROPERTY(QString buttonLabel READ buttonLabel NOTIFY changed)

 public:
  explicit PopoverNoticeModel(QObject* parent = nullptr);

  int status() const { return status_; }
  void setStatus(int status);
  bool reduceMotion() const { return reduceMotion_; }
  void setReduceMotion(bool reduceMotion);

  qreal reveal() const { return reveal_; }
  bool expanded() const;
  bool hasCard() const;
  bool interactive() const;
  QString message() const;
  QString buttonLabel() const;

  void classBegin() override {}
  void componentComplete() override;

 Q_SIGNALS:
  void statusChanged();
  void reduceMotionChanged();
  void revealChanged();
  void changed();

 private:
  void run(const PopoverNoticeState::Roll& roll);
  void ended(std::uint64_t roll);
  void setReveal(qreal reveal);

  int status_;
  bool reduceMotion_ = false;
  // Made once the view has set its first status.
  std::optional<PopoverNoticeState> state_;
  qreal reveal_ = 0;
  QVariantAnimation roll_;
  std::uint64_t rolling_ = 0;
};

}  // namespace kavori
