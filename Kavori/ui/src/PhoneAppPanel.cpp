#include "Kavori/PhoneAppPanel.hpp"

#include <QVariantMap>

#include <string_view>

#include "Kavori/PhoneAppCards.hpp"
#include "Kavori/PhoneAppPages.hpp"
#include "Kavori/UIText.hpp"

namespace kavori {
namespace {

QString text(std::string_view source) {
  return QString::fromUtf8(source.data(), static_cast<qsizetype>(source.size()));
}

}  // namespace

QVariantList PhoneAppPanel::cards() const {
  return cardsOf(QString::fromUtf8(PhoneAppPages::appStore),
                 QString::fromUtf8(PhoneAppPages::googlePlay));
}

QVariantList PhoneAppPanel::cardsOf(const QString& appStorePage,
                                    const QString& googlePlayPage) const {
  const QByteArray appStore = appStorePage.toUtf8();
  const QByteArray googlePlay = googlePlayPage.toUtf8();
  QVariantList shown;
  for (const PhoneAppCard& card : phoneAppCards(appStore.toStdString(), googlePlay.toStdString())) {
    shown.append(QVariantMap{{"platform", uiText(card.platform)},
                             {"store", uiText(card.store)},
                             {"mark", text(card.mark)},
                             {"destination", QString::fromStdString(card.destination)}});
  }
  return shown;
}

}  // namespace kavori
