#pragma once

namespace kavori {

// The state of the app's login item. `notAllowed`: the person has to approve
// it in the system's login-items settings.
enum class LoginItemStatus { registered, notRegistered, notAllowed };

}  // namespace kavori
