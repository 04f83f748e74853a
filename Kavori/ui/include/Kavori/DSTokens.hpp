#pragma once

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QFont>
#include <QObject>
#include <QString>

#include <optional>

#include "Kavori/Appearance.hpp"
#include "Kavori/DSAnimation.hpp"
#include "Kavori/DSAnimations.hpp"
#include "Kavori/DSColors.hpp"
#include "Kavori/DynamicColor.hpp"
#include "Kavori/PointerDrivenRecorder.hpp"
#include "Kavori/SRGBColor.hpp"
#include "Kavori/TextStyle.hpp"

class QQmlEngine;
class QJSEngine;

namespace kavori {

// The design tokens as the views read them (`DSTokens.textPrimary`,
// `DSTokens.settle.duration`, `font: DSTokens.caption`): every colour,
// resolved by the desktop's appearance, every animation curve and the
// recurring text styles, with the reduce-motion setting and the pointer
// test. One per engine, made by the composition root (UIModule::addTo),
// which also keeps its appearance and reduce motion in step with the
// desktop (DesktopAppearance). GUI thread only.
class DSTokens : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

  Q_PROPERTY(bool dark READ dark NOTIFY appearanceChanged)
  Q_PROPERTY(bool reduceMotion READ reduceMotion NOTIFY reduceMotionChanged)

  // Two-variant colours, resolved by the appearance.
  Q_PROPERTY(QColor windowBackground READ windowBackground NOTIFY appearanceChanged)
  Q_PROPERTY(QColor setupText READ setupText NOTIFY appearanceChanged)
  Q_PROPERTY(QColor setupBodyText READ setupBodyText NOTIFY appearanceChanged)
  Q_PROPERTY(QColor setupLink READ setupLink NOTIFY appearanceChanged)
  Q_PROPERTY(QColor gridInk READ gridInk NOTIFY appearanceChanged)
  Q_PROPERTY(QColor textPrimary READ textPrimary NOTIFY appearanceChanged)
  Q_PROPERTY(QColor textSecondary READ textSecondary NOTIFY appearanceChanged)
  Q_PROPERTY(QColor iconMuted READ iconMuted NOTIFY appearanceChanged)
  Q_PROPERTY(QColor link READ link NOTIFY appearanceChanged)
  Q_PROPERTY(QColor accentGlyph READ accentGlyph NOTIFY appearanceChanged)
  Q_PROPERTY(QColor avatarFill READ avatarFill NOTIFY appearanceChanged)
  Q_PROPERTY(QColor avatarText READ avatarText NOTIFY appearanceChanged)
  Q_PROPERTY(QColor raisedFill READ raisedFill NOTIFY appearanceChanged)
  Q_PROPERTY(QColor recessedFill READ recessedFill NOTIFY appearanceChanged)
  Q_PROPERTY(QColor previewFill READ previewFill NOTIFY appearanceChanged)
  Q_PROPERTY(QColor separator READ separator NOTIFY appearanceChanged)
  Q_PROPERTY(QColor controlBorder READ controlBorder NOTIFY appearanceChanged)
  Q_PROPERTY(QColor controlShadow READ controlShadow NOTIFY appearanceChanged)
  Q_PROPERTY(QColor primaryShadow READ primaryShadow NOTIFY appearanceChanged)
  Q_PROPERTY(QColor hoverTint READ hoverTint NOTIFY appearanceChanged)
  Q_PROPERTY(QColor pressedTint READ pressedTint NOTIFY appearanceChanged)
  Q_PROPERTY(QColor destructiveText READ destructiveText NOTIFY appearanceChanged)
  Q_PROPERTY(QColor attentionChipFill READ attentionChipFill NOTIFY appearanceChanged)
  Q_PROPERTY(QColor attentionChipText READ attentionChipText NOTIFY appearanceChanged)
  Q_PROPERTY(QColor readyChipFill READ readyChipFill NOTIFY appearanceChanged)
  Q_PROPERTY(QColor readyChipText READ readyChipText NOTIFY appearanceChanged)
  Q_PROPERTY(QColor switchTrack READ switchTrack NOTIFY appearanceChanged)
  Q_PROPERTY(QColor switchKnob READ switchKnob NOTIFY appearanceChanged)
  Q_PROPERTY(QColor switchKnobShadow READ switchKnobShadow NOTIFY appearanceChanged)
  Q_PROPERTY(QColor popoverBackground READ popoverBackground NOTIFY appearanceChanged)
  // Fixed colours.
  Q_PROPERTY(QColor brand READ brand CONSTANT)
  Q_PROPERTY(QColor accent READ accent CONSTANT)
  Q_PROPERTY(QColor destructive READ destructive CONSTANT)
  Q_PROPERTY(QColor primaryHoverTint READ primaryHoverTint CONSTANT)
  Q_PROPERTY(QColor primaryPressedTint READ primaryPressedTint CONSTANT)
  Q_PROPERTY(QColor markGlow READ markGlow CONSTANT)
  Q_PROPERTY(QColor markBadgeInk READ markBadgeInk CONSTANT)
  Q_PROPERTY(QColor markBadgeWaiting READ markBadgeWaiting CONSTANT)
  Q_PROPERTY(QColor markBadgeSuccess READ markBadgeSuccess CONSTANT)
  Q_PROPERTY(QColor markBadgeWarning READ markBadgeWarning CONSTANT)
  Q_PROPERTY(QColor codeCard READ codeCard CONSTANT)
  // Animation curves.
  Q_PROPERTY(kavori::DSAnimation pressIn READ pressIn CONSTANT)
  Q_PROPERTY(kavori::DSAnimation hoverFade READ hoverFade CONSTANT)
  Q_PROPERTY(kavori::DSAnimation settle READ settle CONSTANT)
  Q_PROPERTY(kavori::DSAnimation rowChange READ rowChange CONSTANT)
  Q_PROPERTY(kavori::DSAnimation reveal READ reveal CONSTANT)
  Q_PROPERTY(kavori::DSAnimation pageSpring READ pageSpring CONSTANT)
  Q_PROPERTY(kavori::DSAnimation markSpring READ markSpring CONSTANT)
  // The recurring text styles over the desktop's interface font.
  Q_PROPERTY(QFont label READ label CONSTANT)
  Q_PROPERTY(QFont labelMedium READ labelMedium CONSTANT)
  Q_PROPERTY(QFont labelSemibold READ labelSemibold CONSTANT)
  Q_PROPERTY(QFont caption READ caption CONSTANT)
  Q_PROPERTY(QFont pageTitle READ pageTitle CONSTANT)

 public:
  explicit DSTokens(const PointerDrivenRecorder& pointer, QObject* parent = nullptr);

  // Makes these the tokens of `engine`'s views; the engine does not own them.
  void lendTo(QQmlEngine& engine);
  // The singleton's factory: the tokens the engine was lent.
  static DSTokens* create(QQmlEngine* qmlEngine, QJSEngine* jsEngine);

  // The appearance's best match; none resolves every colour to its light
  // variant.
  std::optional<Appearance> appearance() const { return appearance_; }
  void setAppearance(std::optional<Appearance> appearance);
  bool dark() const { return appearance_ == Appearance::dark; }

  bool reduceMotion() const { return reduceMotion_; }
  void setReduceMotion(bool reduceMotion);

  // True only while a left press, a left release or a move with the left
  // button held is being handled. A change that follows a click animates
  // only then, and only while reduce motion is off.
  Q_INVOKABLE bool isPointerDriven() const { return pointer_.isPointerDriven(); }

  // A text style of the views' own: `size` in points, `weight` as
  // Font.Medium and the like, `tracking` in points.
  Q_INVOKABLE QFont font(qreal size, int weight, qreal tracking) const;
  QFont font(const TextStyle& style) const;

  QColor color(const DynamicColor& token) const;
  static QColor color(const SRGBColor& color);

  QColor windowBackground() const { return color(DSColors::windowBackground); }
  QColor setupText() const { return color(DSColors::setupText); }
  QColor setupBodyText() const { return color(DSColors::setupBodyText); }
  QColor setupLink() const { return color(DSColors::setupLink); }
  QColor gridInk() const { return color(DSColors::gridInk); }
  QColor textPrimary() const { return color(DSColors::textPrimary); }
  QColor textSecondary() const { return color(DSColors::textSecondary); }
  QColor iconMuted() const { return color(DSColors::iconMuted); }
  QColor link() const { return color(DSColors::link); }
  QColor accentGlyph() const { return color(DSColors::accentGlyph); }
  QColor avatarFill() const { return color(DSColors::avatarFill); }
  QColor avatarText() const { return color(DSColors::avatarText); }
  QColor raisedFill() const { return color(DSColors::raisedFill); }
  QColor recessedFill() const { return color(DSColors::recessedFill); }
  QColor previewFill() const { return color(DSColors::previewFill); }
  QColor separator() const { return color(DSColors::separator); }
  QColor controlBorder() const { return color(DSColors::controlBorder); }
  QColor controlShadow() const { return color(DSColors::controlShadow); }
  QColor primaryShadow() const { return color(DSColors::primaryShadow); }
  QColor hoverTint() const { return color(DSColors::hoverTint); }
  QColor pressedTint() const { return color(DSColors::pressedTint); }
  QColor destructiveText() const { return color(DSColors::destructiveText); }
  QColor attentionChipFill() const { return color(DSColors::attentionChipFill); }
  QColor attentionChipText() const { return color(DSColors::attentionChipText); }
  QColor readyChipFill() const { return color(DSColors::readyChipFill); }
  QColor readyChipText() const { return color(DSColors::readyChipText); }
  QColor switchTrack() const { return color(DSColors::switchTrack); }
  QColor switchKnob() const { return color(DSColors::switchKnob); }
  QColor switchKnobShadow() const { return color(DSColors::switchKnobShadow); }
  QColor popoverBackground() const { return color(DSColors::popoverBackground); }

  QColor brand() const { return color(DSColors::brand); }
  QColor accent() const { return color(DSColors::accent); }
  QColor destructive() const { return color(DSColors::destructive); }
  QColor primaryHoverTint() const { return color(DSColors::primaryHoverTint); }
  QColor primaryPressedTint() const { return color(DSColors::primaryPressedTint); }
  QColor markGlow() const { return color(DSColors::markGlow); }
  QColor markBadgeInk() const { return color(DSColors::markBadgeInk); }
  QColor markBadgeWaiting() const { return color(DSColors::markBadgeWaiting); }
  QColor markBadgeSuccess() const { return color(DSColors::markBadgeSuccess); }
  QColor markBadgeWarning() const { return color(DSColors::markBadgeWarning); }
  QColor codeCard() const { return color(DSColors::codeCard); }

  DSAnimation pressIn() const { return DSAnimation(DSAnimations::pressIn); }
  DSAnimation hoverFade() const { return DSAnimation(DSAnimations::hoverFade); }
  DSAnimation settle() const { return DSAnimation(DSAnimations::settle); }
  DSAnimation rowChange() const { return DSAnimation(DSAnimations::rowChange); }
  DSAnimation reveal() const { return DSAnimation(DSAnimations::reveal); }
  DSAnimation pageSpring() const { return DSAnimation(DSAnimations::pageSpring); }
  DSAnimation markSpring() const { return DSAnimation(DSAnimations::markSpring); }

  QFont label() const { return font(DSTextStyles::label); }
  QFont labelMedium() const { return font(DSTextStyles::labelMedium); }
  QFont labelSemibold() const { return font(DSTextStyles::labelSemibold); }
  QFont caption() const { return font(DSTextStyles::caption); }
  QFont pageTitle() const { return font(DSTextStyles::pageTitle); }

 Q_SIGNALS:
  void appearanceChanged();
  void reduceMotionChanged();

 private:
  const PointerDrivenRecorder& pointer_;
  std::optional<Appearance> appearance_;
  bool reduceMotion_ = false;
  // The desktop's interface font, as it was when the tokens were made.
  QString family_;
};

}  // namespace kavori
