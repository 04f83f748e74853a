#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>
#include <QVariantList>

namespace kavori {

// The phone-app panel's cards as the view shows them (PhoneAppCards): the
// build's store pages, or any two the view names. Each card is a map of
// "platform" and "store" (translated), "mark" (an image asset) and
// "destination" (the address its code encodes and its link opens).
class PhoneAppPanel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(QVariantList cards READ cards CONSTANT)

 public:
  using QObject::QObject;

  QVariantList cards() const;
  Q_INVOKABLE QVariantList cardsOf(const QString& appStorePage,
                                   const QString& googlePlayPage) const;
};

}  // namespace kavori
