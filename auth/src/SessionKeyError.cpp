/*
 * Names the session key errors and describes them as the base description, a colon and the detail
 * text.
 */
#include "auth/SessionKeyError.hpp"

namespace kavori {

std::string_view SessionKeyError::caseName(SessionKeyErrorCase c) {
  switch (c) {
    case SessionKeyErrorCase::enclaveRefused:
      return "enclaveRefused";
    case SessionKeyErrorCase::keyUnusable:
      return "keyUnusable";
  }
  return "keyUnusable";
}

std::string SessionKeyError::description() const {
  return Error::description() + ": " + text_;
}

}  // namespace kavori
