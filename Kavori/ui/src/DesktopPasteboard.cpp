#include <QClipboard>
#include <QGuiApplication>
#include <QString>

#include "Kavori/DesktopPasteboard.hpp"

namespace kavori {

bool DesktopPasteboard::setString(const std::string& text) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (!clipboard) return false;
  const QString value = QString::fromStdString(text);
  clipboard->setText(value, QClipboard::Clipboard);
  // The window system tells no failure; a clipboard that did not take the
  // text still answers with what it held before.
  return clipboard->text(QClipboard::Clipboard) == value;
}

}  // namespace kavori
