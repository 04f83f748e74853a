/*
 * Checks the value behaviour that sets and maps of slots depend on: equality and hashing over both
 * fields, and collecting first fields without duplicates. It then checks that a listing compares
 * by its id, its passkeys and its wanted slots, the last without regard to order.
 */
#include <gtest/gtest.h>

#include <ranges>
#include <string>
#include <unordered_set>
#include <vector>

#include "identity/PasskeyListing.hpp"
#include "identity/PasskeySlot.hpp"

namespace kavori {
namespace {

using Ids = std::unordered_set<std::string>;

TEST(PasskeySlot, BothFieldsTogetherAreTheIdentity) {
  const std::unordered_set<PasskeySlot> slots{
      {"a", "x"},
      {"a", "x"},
      {"a", "y"},
      {"b", "x"},
      // Concatenations that coincide are still different slots.
      {"ab", "c"},
      {"a", "bc"}};
  EXPECT_EQ(slots.size(), 5u);
  EXPECT_TRUE(slots.contains(PasskeySlot("a", "x")));
  EXPECT_FALSE(slots.contains(PasskeySlot("b", "y")));
  // Unequal objects may legally share a hash, so this asks for more than the contract: joining the
  // fields before hashing would turn both into "abc" and fail here.
  EXPECT_NE(std::hash<PasskeySlot>{}({"ab", "c"}), std::hash<PasskeySlot>{}({"a", "bc"}));
}

TEST(PasskeySlot, OrbadgeIdsCollectEachOrbadgeOnce) {
  EXPECT_EQ(orbadgeIds(std::vector<PasskeySlot>{}), Ids{});
  EXPECT_EQ(orbadgeIds(std::vector<PasskeySlot>{{"a", "x"}, {"a", "y"}, {"b", "x"}}),
            (Ids{"a", "b"}));

  const PasskeyListing listing("dev-1",
                               {{{"a", "x"}, Passkey("pk-1", "c1", "x", "u1")},
                                {{"c", "x"}, Passkey("pk-2", "c2", "x", "u2")}},
                               {{"b", "y"}});
  // The keys are slots ("a","x") and ("c","x"); "b" occurs only among the wanted slots and must
  // not appear.
  EXPECT_EQ(orbadgeIds(std::views::keys(listing.passkeys())), (Ids{"a", "c"}));
  EXPECT_EQ(orbadgeIds(listing.wanted()), Ids{"b"});
}

TEST(PasskeyListing, EqualityFollowsEveryPasskeyAndWantedSlot) {
  const auto listing = [](std::string credentialId, PasskeyListing::Slots wanted) {
    return PasskeyListing("dev-1",
                          {{{"a", "x"}, Passkey("pk-1", std::move(credentialId), "x", "u1")}},
                          std::move(wanted));
  };
  EXPECT_EQ(listing("c1", {{"a", "x"}, {"b", "x"}}), listing("c1", {{"b", "x"}, {"a", "x"}}));
  EXPECT_NE(listing("c1", {{"a", "x"}}), listing("c2", {{"a", "x"}}));
  EXPECT_NE(listing("c1", {{"a", "x"}}), listing("c1", {{"a", "x"}, {"a", "y"}}));
  // Only the id differs: the passkeys come from an equal listing and both wanted sets are empty.
  EXPECT_NE(listing("c1", {}), PasskeyListing("dev-2", listing("c1", {}).passkeys(), {}));

  const PasskeyListing empty("dev-1", {}, {});
  EXPECT_TRUE(empty.passkeys().empty());
  EXPECT_TRUE(empty.wanted().empty());
}

}  // namespace
}  // namespace kavori
