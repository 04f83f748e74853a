#include "Kavori/ButtonFeedback.hpp"

#include "Kavori/DSAnimation.hpp"
#include "Kavori/DSTokens.hpp"

namespace kavori {

ButtonFeedback::ButtonFeedback(QObject* parent) : QObject(parent) {
  look_ = buttonLook(static_cast<ButtonStyle>(style_), state_, std::nullopt);
}

void ButtonFeedback::setTokens(DSTokens* tokens) {
  if (tokens == tokens_) return;
  if (tokens_) disconnect(tokens_, nullptr, this, nullptr);
  tokens_ = tokens;
  if (tokens_) {
    // A change of appearance or of reduce motion is no click: it shows at once.
    connect(tokens_, &DSTokens::appearanceChanged, this, [this] { changed(std::nullopt); });
    connect(tokens_, &DSTokens::reduceMotionChanged, this, [this] {
      state_.reduceMotion = reduceMotion();
      changed(std::nullopt);
    });
  }
  state_.reduceMotion = reduceMotion();
  Q_EMIT tokensChanged();
  changed(std::nullopt);
}

void ButtonFeedback::setStyle(Style style) {
  if (style == style_) return;
  style_ = style;
  Q_EMIT styleChanged();
  changed(std::nullopt);
}

void ButtonFeedback::setEnabled(bool enabled) {
  if (enabled == state_.enabled) return;
  const bool wasPressed =
      pressedLook(static_cast<ButtonStyle>(style_), state_.enabled, state_.pressed);
  state_.enabled = enabled;
  Q_EMIT stateChanged();
  // A setup button held down counts as pressed only while it is enabled.
  pressedLookMayHaveChanged(wasPressed);
}

void ButtonFeedback::setHovered(bool hovered) {
  if (hovered == state_.hovered) return;
  state_.hovered = hovered;
  Q_EMIT stateChanged();
  changed(hoverAnimation(reduceMotion()));
}

void ButtonFeedback::setPressed(bool pressed) {
  if (pressed == state_.pressed) return;
  const bool wasPressed =
      pressedLook(static_cast<ButtonStyle>(style_), state_.enabled, state_.pressed);
  state_.pressed = pressed;
  Q_EMIT stateChanged();
  pressedLookMayHaveChanged(wasPressed);
}

void ButtonFeedback::pressedLookMayHaveChanged(bool wasPressed) {
  const auto style = static_cast<ButtonStyle>(style_);
  const bool isPressed = pressedLook(style, state_.enabled, state_.pressed);
  if (isPressed == wasPressed) {
    changed(std::nullopt);
    return;
  }
  // Taken while the press or release is being handled.
  const bool pointer = tokens_ && tokens_->isPointerDriven();
  if (isPressed) state_.pointerPress = pointer;
  changed(pressAnimation(style, isPressed, pointer, reduceMotion()));
}

int ButtonFeedback::transitionDuration() const {
  return transition_ ? DSAnimation(*transition_).duration : 0;
}

QEasingCurve ButtonFeedback::transitionEasing() const {
  return transition_ ? DSAnimation(*transition_).easing : QEasingCurve();
}

QColor ButtonFeedback::labelColor() const {
  return DSTokens::color(look_.label.value_or(clear));
}

QColor ButtonFeedback::wash() const {
  return DSTokens::color(look_.wash);
}

QColor ButtonFeedback::fill() const {
  return DSTokens::color(look_.fill);
}

QColor ButtonFeedback::border() const {
  // A border in the fill's own colour (the destructive button's) adds
  // nothing but a darker edge where the button is dimmed layer by layer.
  if (look_.border == look_.fill) return DSTokens::color(clear);
  return DSTokens::color(look_.border);
}

QColor ButtonFeedback::shadow() const {
  return DSTokens::color(look_.shadow);
}

bool ButtonFeedback::reduceMotion() const {
  return tokens_ && tokens_->reduceMotion();
}

void ButtonFeedback::changed(std::optional<AnimationCurve> animation) {
  if (animation != transition_) {
    transition_ = animation;
    Q_EMIT transitionChanged();
  }
  const ButtonLook look = buttonLook(static_cast<ButtonStyle>(style_), state_,
                                     tokens_ ? tokens_->appearance() : std::nullopt);
  if (look == look_) return;
  look_ = look;
  Q_EMIT lookChanged();
}

}  // namespace kavori
