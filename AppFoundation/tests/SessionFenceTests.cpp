#include <gtest/gtest.h>

#include "AppFoundation/SessionFencedStore.hpp"

namespace kavori {
namespace {

TEST(SessionFence, StartsClosedAndAdmitsOnlyWorkOfTheCurrentOpening) {
  SessionFence fence;
  EXPECT_FALSE(fence.isOpen());
  EXPECT_FALSE(fence.admits(fence.current()));  // never opened: nothing is held

  fence.open();
  const auto first = fence.current();
  EXPECT_TRUE(fence.admits(first));

  fence.close();
  EXPECT_FALSE(fence.admits(first));
  fence.open();
  // Work begun before the close stays out even though the store is open again.
  EXPECT_FALSE(fence.admits(first));
  EXPECT_TRUE(fence.admits(fence.current()));
}

}  // namespace
}  // namespace kavori
