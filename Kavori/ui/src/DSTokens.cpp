#include "Kavori/DSTokens.hpp"

#include <QGuiApplication>
#include <QQmlEngine>
#include <QVariant>

#include <cmath>

#include "Assign.hpp"

namespace kavori {

namespace {

// Where an engine keeps the tokens it was lent.
constexpr const char* engineProperty = "_kavoriDSTokens";

QFont::Weight qtWeight(TextStyle::Weight weight) {
  switch (weight) {
    case TextStyle::Weight::regular:
      return QFont::Normal;
    case TextStyle::Weight::medium:
      return QFont::Medium;
    case TextStyle::Weight::semibold:
      return QFont::DemiBold;
    case TextStyle::Weight::bold:
      return QFont::Bold;
    case TextStyle::Weight::heavy:
      return QFont::ExtraBold;
  }
  return QFont::Normal;
}

}  // namespace

DSTokens::DSTokens(const PointerDrivenRecorder& pointer, QObject* parent)
    : QObject(parent), pointer_(pointer), family_(QGuiApplication::font().family()) {}

DSTokens* DSTokens::create(QQmlEngine* qmlEngine, QJSEngine*) {
  auto* tokens = qmlEngine ? qmlEngine->property(engineProperty).value<DSTokens*>() : nullptr;
  if (!tokens) {
    qWarning("DSTokens: the engine was lent no tokens (UIModule::addTo)");
    return nullptr;
  }
  // The composition root owns them; the engine only borrows.
  QJSEngine::setObjectOwnership(tokens, QJSEngine::CppOwnership);
  return tokens;
}

void DSTokens::setAppearance(std::optional<Appearance> appearance) {
  if (assign(appearance_, appearance)) Q_EMIT appearanceChanged();
}

void DSTokens::setReduceMotion(bool reduceMotion) {
  if (assign(reduceMotion_, reduceMotion)) Q_EMIT reduceMotionChanged();
}

QFont DSTokens::font(qreal size, int weight, qreal tracking) const {
  QFont font(family_);
  // Point sizes are device-independent pixels here, as on the platform the
  // sizes were chosen for.
  font.setPixelSize(static_cast<int>(std::lround(size)));
  font.setWeight(static_cast<QFont::Weight>(weight));
  font.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
  return font;
}

QFont DSTokens::font(const TextStyle& style) const {
  return font(style.size, qtWeight(style.weight), style.tracking);
}

QColor DSTokens::color(const DynamicColor& token) const {
  return color(token.resolved(appearance_));
}

QColor DSTokens::color(const SRGBColor& color) {
  return QColor::fromRgbF(static_cast<float>(color.red), static_cast<float>(color.green),
                          static_cast<float>(color.blue), static_cast<float>(color.alpha));
}

void DSTokens::lendTo(QQmlEngine& engine) {
  engine.setProperty(engineProperty, QVariant::fromValue(this));
}

}  // namespace kavori
