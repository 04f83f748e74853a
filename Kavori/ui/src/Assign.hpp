#pragma once

namespace kavori {

// Sets a property's member; true when the value changed, so that the
// setter knows to notify.
template <typename T>
bool assign(T& member, const T& value) {
  if (member == value) return false;
  member = value;
  return true;
}

}  // namespace kavori
