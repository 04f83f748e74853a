/*
 * Checks equality of DeviceFact values: two facts are equal only when they are of the same kind
 * and carry the same payload. A table pairs up facts made by the factory functions, and a single
 * loop compares them with ==.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AppFoundation/DeviceFact.hpp"
#include "TestErrors.hpp"

namespace kavori {
namespace {

TEST(DeviceFactTest, FactsAreEqualOnlyWithTheSameCaseAndPayload) {
  struct Pair {
    std::string label;
    DeviceFact a;
    DeviceFact b;
    bool equal;
  };
  // The unequal pairs are near misses. passkeysNotAllowed(2, 3) against (3, 2) catches a
  // comparison that ignores the order of the counts, and a setup time of 0.0 against nullopt
  // catches one that takes zero for absent.
  const std::vector<Pair> pairs{
      {"renewal with and without a failure", DeviceFact::providerRenewal(std::nullopt),
       DeviceFact::providerRenewal(failureNamed("AuthError.refreshRejected")), false},
      {"renewals without a failure", DeviceFact::providerRenewal(std::nullopt),
       DeviceFact::providerRenewal(std::nullopt), true},
      {"home load failures with one name",
       DeviceFact::homeLoadFailed(failureNamed("NSURLErrorDomain.-1009")),
       DeviceFact::homeLoadFailed(failureNamed("NSURLErrorDomain.-1009")), true},
      {"home load failures with two names", DeviceFact::homeLoadFailed(failureNamed("X")),
       DeviceFact::homeLoadFailed(failureNamed("Y")), false},
      {"same failure, different facts", DeviceFact::homeLoadFailed(failureNamed("X")),
       DeviceFact::passkeyKeysKept(failureNamed("X")), false},
      {"same reason, different facts", DeviceFact::deviceLockMissing(DeviceLockCheckpoint::setup),
       DeviceFact::biometricUnlockOff(BiometricUnlockPlace::setup), false},
      {"counts swapped", DeviceFact::passkeysNotAllowed(2, 3), DeviceFact::passkeysNotAllowed(3, 2),
       false},
      {"first Orbadge with and without a setup time",
       DeviceFact::firstOrbadge(10, std::nullopt, false), DeviceFact::firstOrbadge(10, 0.0, false),
       false},
      {"first Orbadge after a claim or not", DeviceFact::firstOrbadge(10, 5.0, true),
       DeviceFact::firstOrbadge(10, 5.0, false), false},
      {"session ends", DeviceFact::sessionEnded(SessionEnd::rejected),
       DeviceFact::sessionEnded(SessionEnd::absent), false},
      {"first launches", DeviceFact::firstLaunch(), DeviceFact::firstLaunch(), true},
  };
  // Compares the outcome of == with the expected flag, so equal and unequal rows can share the
  // loop.
  for (const auto& pair : pairs) EXPECT_EQ(pair.a == pair.b, pair.equal) << pair.label;
}

}  // namespace
}  // namespace kavori
