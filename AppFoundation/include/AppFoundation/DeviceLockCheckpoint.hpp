#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace kavori {

// Where a flow found that the Mac has no device lock.
enum class DeviceLockCheckpoint { signIn, setup, appLock, passkeyAssertion };

std::string_view rawValue(DeviceLockCheckpoint value);
// Nothing for a text that is not exactly one of the raw values.
std::optional<DeviceLockCheckpoint> deviceLockCheckpoint(std::string_view rawValue);
// Every case, in declaration order.
const std::vector<DeviceLockCheckpoint>& allDeviceLockCheckpoints();

}  // namespace kavori
