#include "AppFoundation/TaskTeardown.hpp"

#include "platform/Error.hpp"

namespace kavori {

bool isTaskTeardown(const std::exception& error) {
  if (dynamic_cast<const CancellationError*>(&error)) return true;
  // A URL-loading error, also when it arrives as a plain error object of
  // the URL error domain.
  if (const auto* platformError = dynamic_cast<const Error*>(&error)) {
    if (auto object = platformError->errorObject()) {
      return object->domain == URLError::domain && object->code == URLError::cancelled;
    }
  }
  return false;
}

bool isTaskTeardown(const std::exception_ptr& error) {
  if (!error) return false;
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return isTaskTeardown(e);
  } catch (...) {
    return false;
  }
}

}  // namespace kavori
