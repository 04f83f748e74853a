#include "MacCore/ProviderStartNote.hpp"

#include <exception>
#include <string>

namespace kavori {

void ProviderStartNote::leave(Date at) const {
  try {
    defaults_->set(std::string(key), PlistValue(at));
  } catch (const std::exception&) {
    // Without the note the app treats its opening as any other.
  }
}

bool ProviderStartNote::take(Date now) const {
  const auto value = defaults_->object(std::string(key));
  const Date* noted = value ? value->asDate() : nullptr;
  if (!noted) return false;
  withdraw();
  const TimeInterval elapsed = now.timeIntervalSince(*noted);
  return elapsed >= 0 && elapsed <= standsFor;
}

void ProviderStartNote::withdraw() const {
  try {
    defaults_->remove(std::string(key));
  } catch (const std::exception&) {
    // A note that stays counts only while it is fresh.
  }
}

}  // namespace kavori
