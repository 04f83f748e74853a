#pragma once

#include <concepts>
#include <cstddef>
#include <functional>
#include <ranges>
#include <string>
#include <type_traits>
#include <unordered_set>
#include <utility>

namespace kavori {

// One place for a passkey on this Mac: an Orbadge at a relying party. Both
// fields together are its identity.
class PasskeySlot {
 public:
  PasskeySlot(std::string orbadgeId, std::string rpId)
      : orbadgeId_(std::move(orbadgeId)), rpId_(std::move(rpId)) {}

  const std::string& orbadgeId() const { return orbadgeId_; }
  const std::string& rpId() const { return rpId_; }

  bool operator==(const PasskeySlot&) const = default;

 private:
  std::string orbadgeId_;
  std::string rpId_;
};

}  // namespace kavori

template <>
struct std::hash<kavori::PasskeySlot> {
  // Over the Orbadge, then the relying party; each field is hashed on its own
  // so that ("ab", "c") and ("a", "bc") do not collide by construction.
  std::size_t operator()(const kavori::PasskeySlot& slot) const noexcept {
    const std::hash<std::string> text;
    std::size_t seed = text(slot.orbadgeId());
    seed ^= text(slot.rpId()) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    return seed;
  }
};

namespace kavori {

// The Orbadges that some slots touch, each once: of a set of slots, or of the
// keys of a listing's passkeys (`std::views::keys(listing.passkeys())`).
template <std::ranges::input_range Slots>
requires std::same_as<std::remove_cvref_t<std::ranges::range_reference_t<Slots>>, PasskeySlot>
    std::unordered_set<std::string> orbadgeIds(Slots&& slots) {
  std::unordered_set<std::string> ids;
  for (const PasskeySlot& slot : slots) ids.insert(slot.orbadgeId());
  return ids;
}

}  // namespace kavori
