#include "Kavori/CopyMark.hpp"

#include <utility>

namespace kavori {

CopyMark::CopyMark(const CoreBridge& bridge, Clock& clock, std::function<void()> changed)
    : bridge_(bridge), clock_(clock), state_(std::make_shared<State>()) {
  state_->changed = std::move(changed);
}

CopyMark::~CopyMark() {
  timer_.cancel();
}

void CopyMark::copy(std::string text) {
  timer_.cancel();
  const std::uint64_t copy = ++state_->copies;
  const bool changes = state_->copied != text;
  state_->copied = std::move(text);
  if (changes && state_->changed) state_->changed();
  Clock* clock = &clock_;
  auto wait = [clock] { return clock->sleep(shownFor); };
  std::weak_ptr<State> weak = state_;
  auto done = [weak, copy] {
    const std::shared_ptr<State> state = weak.lock();
    if (!state || state->copies != copy || !state->copied) return;
    state->copied.reset();
    if (state->changed) state->changed();
  };
  timer_ = bridge_.post(std::move(wait), std::move(done));
}

void CopyMark::clear() {
  timer_.cancel();
  ++state_->copies;
  if (!state_->copied) return;
  state_->copied.reset();
  if (state_->changed) state_->changed();
}

}  // namespace kavori
