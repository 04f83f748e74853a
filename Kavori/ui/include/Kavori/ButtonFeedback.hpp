#pragma once

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QEasingCurve>
#include <QObject>
#include <QPointer>

#include <optional>

#include "Kavori/AnimationCurve.hpp"
#include "Kavori/ButtonLook.hpp"
#include "Kavori/DSTokens.hpp"

namespace kavori {

// A styled button's look, kept in step with its state for the QML control
// that draws it: the control binds `enabled`, `hovered` and `pressed`, and
// draws `wash`, `fill`, `border`, `shadow`, `opacity` and `scale`
// (ButtonLook), animating every change with `transitionDuration` and
// `transitionEasing`, which are set for the change before the look changes:
// the hover animation for a hover, the press animation for a press (the
// pointer test is taken as the press changes), none for anything else.
class ButtonFeedback : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(kavori::DSTokens* tokens READ tokens WRITE setTokens NOTIFY tokensChanged)
  Q_PROPERTY(Style style READ style WRITE setStyle NOTIFY styleChanged)
  Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY stateChanged)
  Q_PROPERTY(bool hovered READ hovered WRITE setHovered NOTIFY stateChanged)
  Q_PROPERTY(bool pressed READ pressed WRITE setPressed NOTIFY stateChanged)

  Q_PROPERTY(int transitionDuration READ transitionDuration NOTIFY transitionChanged)
  Q_PROPERTY(QEasingCurve transitionEasing READ transitionEasing NOTIFY transitionChanged)

  Q_PROPERTY(bool hasLabelColor READ hasLabelColor NOTIFY lookChanged)
  Q_PROPERTY(QColor labelColor READ labelColor NOTIFY lookChanged)
  Q_PROPERTY(QColor wash READ wash NOTIFY lookChanged)
  Q_PROPERTY(QColor fill READ fill NOTIFY lookChanged)
  Q_PROPERTY(QColor border READ border NOTIFY lookChanged)
  Q_PROPERTY(QColor shadow READ shadow NOTIFY lookChanged)
  Q_PROPERTY(qreal opacity READ opacity NOTIFY lookChanged)
  Q_PROPERTY(qreal scale READ scale NOTIFY lookChanged)

 public:
  enum Style {
    Secondary = static_cast<int>(ButtonStyle::secondary),
    Destructive = static_cast<int>(ButtonStyle::destructive),
    SecondaryDestructive = static_cast<int>(ButtonStyle::secondaryDestructive),
    Primary = static_cast<int>(ButtonStyle::primary),
    RowButton = static_cast<int>(ButtonStyle::row),
    SetupLink = static_cast<int>(ButtonStyle::setupLink),
    SetupPreview = static_cast<int>(ButtonStyle::setupPreview)
  };
  Q_ENUM(Style)

  explicit ButtonFeedback(QObject* parent = nullptr);

  DSTokens* tokens() const { return tokens_; }
  void setTokens(DSTokens* tokens);
  Style style() const { return style_; }
  void setStyle(Style style);
  bool enabled() const { return state_.enabled; }
  void setEnabled(bool enabled);
  bool hovered() const { return state_.hovered; }
  void setHovered(bool hovered);
  bool pressed() const { return state_.pressed; }
  void setPressed(bool pressed);

  int transitionDuration() const;
  QEasingCurve transitionEasing() const;

  const ButtonLook& look() const { return look_; }
  bool hasLabelColor() const { return look_.label.has_value(); }
  QColor labelColor() const;
  QColor wash() const;
  QColor fill() const;
  QColor border() const;
  QColor shadow() const;
  qreal opacity() const { return look_.opacity; }
  qreal scale() const { return look_.scale; }

 Q_SIGNALS:
  void tokensChanged();
  void styleChanged();
  void stateChanged();
  void transitionChanged();
  void lookChanged();

 private:
  // Sets the animation for the change about to be made, then the look.
  void changed(std::optional<AnimationCurve> animation);
  // After a change of enabled or pressed: animates the pressed look's change
  // as a press, anything else at once.
  void pressedLookMayHaveChanged(bool wasPressed);
  bool reduceMotion() const;

  QPointer<DSTokens> tokens_;
  Style style_ = Secondary;
  ButtonState state_;
  std::optional<AnimationCurve> transition_;
  ButtonLook look_;
};

}  // namespace kavori
