#include "Passkeys/PassReport.hpp"

namespace kavori {

std::unordered_set<std::string> PassReport::ready() const {
  std::unordered_set<std::string> ready = orbadgeIds(planned);
  for (const PasskeySlot& slot : planned) {
    if (!registered.contains(slot)) ready.erase(slot.orbadgeId());
  }
  return ready;
}

}  // namespace kavori
