#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QString>

#include <string_view>

namespace kavori {

// An interface text of the C++ side in the person's language: `source` is
// the English text, which is also its key in the app's string table (the
// views' own texts go through qsTr).
inline QString uiText(std::string_view source) {
  const QByteArray key(source.data(), static_cast<qsizetype>(source.size()));
  return QCoreApplication::translate("Kavori", key.constData());
}

}  // namespace kavori
