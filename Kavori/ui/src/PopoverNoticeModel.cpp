#include "Kavori/PopoverNoticeModel.hpp"

#include "Kavori/DSAnimation.hpp"
#include "Kavori/PopoverTexts.hpp"
#include "Kavori/StatusCode.hpp"
#include "Kavori/UIText.hpp"

namespace kavori {

PopoverNoticeModel::PopoverNoticeModel(QObject* parent)
    : QObject(parent), status_(StatusCode::ready) {
  connect(&roll_, &QVariantAnimation::valueChanged, this,
          [this](const QVariant& value) { setReveal(value.toReal()); });
  connect(&roll_, &QVariantAnimation::finished, this, [this] { ended(rolling_); });
}

void PopoverNoticeModel::setStatus(int status) {
  if (status == status_) return;
  status_ = status;
  Q_EMIT statusChanged();
  if (!state_) return;
  const std::optional<PopoverNoticeState::Roll> roll =
      state_->statusChanged(StatusCode::status(status), reduceMotion_);
  Q_EMIT changed();
  if (roll) run(*roll);
}

void PopoverNoticeModel::setReduceMotion(bool reduceMotion) {
  if (reduceMotion == reduceMotion_) return;
  reduceMotion_ = reduceMotion;
  Q_EMIT reduceMotionChanged();
}

void PopoverNoticeModel::componentComplete() {
  state_.emplace(StatusCode::status(status_));
  setReveal(state_->expanded() ? 1 : 0);
  Q_EMIT changed();
}

void PopoverNoticeModel::run(const PopoverNoticeState::Roll& roll) {
  const qreal target = roll.expanding ? 1 : 0;
  // A roll that replaces one under way starts where that one is now.
  roll_.stop();
  rolling_ = roll.id;
  if (!roll.curve) {
    setReveal(target);
    ended(roll.id);
    return;
  }
  const DSAnimation animation(*roll.curve);
  roll_.setStartValue(reveal_);
  roll_.setEndValue(target);
  roll_.setDuration(animation.duration);
  roll_.setEasingCurve(animation.easing);
  roll_.start();
}

void PopoverNoticeModel::ended(std::uint64_t roll) {
  if (!state_) return;
  const bool hadCard = state_->hasCard();
  state_->rollEnded(roll);
  if (state_->hasCard() != hadCard) Q_EMIT changed();
}

void PopoverNoticeModel::setReveal(qreal reveal) {
  if (reveal == reveal_) return;
  reveal_ = reveal;
  Q_EMIT revealChanged();
}

bool PopoverNoticeModel::expanded() const {
  return state_ && state_->expanded();
}

bool PopoverNoticeModel::hasCard() const {
  return state_ && state_->hasCard();
}

bool PopoverNoticeModel::interactive() const {
  return state_ && state_->interactive();
}

QString PopoverNoticeModel::message() const {
  if (!state_) return {};
  const auto notice = PopoverTexts::notice(state_->displayed());
  return notice ? uiText(notice->message) : QString();
}

QString PopoverNoticeModel::buttonLabel() const {
  if (!state_) return {};
  const auto notice = PopoverTexts::notice(state_->displayed());
  return notice ? uiText(notice->button) : QString();
}

}  // namespace kavori
