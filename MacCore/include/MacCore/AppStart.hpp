#pragma once

namespace kavori {

// How the app was started, or opened again, as the app shell tells it.
enum class AppStart { byThePerson, atLogin, afterAnUpdate };

}  // namespace kavori
