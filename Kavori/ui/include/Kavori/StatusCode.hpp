#pragma once

#include "MacCore/MenuBarStatus.hpp"

namespace kavori {

// The model's status as a whole number, which the views hand from the home
// page's model to the notice's (QML knows no variants).
struct StatusCode {
  enum Code { notSetUp, sessionEnded, providerOff, updateWaiting, ready };

  static int of(const MenuBarStatus& status);
  // An unknown code reads as ready.
  static MenuBarStatus status(int code);
};

}  // namespace kavori
