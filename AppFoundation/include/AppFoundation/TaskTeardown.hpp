#pragma once

#include <exception>

namespace kavori {

// True when the error only means that the surrounding task was torn down: the
// task-cancellation error, or a URL-loading error with code "cancelled"
// (-999). Such failures are reported as cancelled, never as failures.
bool isTaskTeardown(const std::exception& error);
bool isTaskTeardown(const std::exception_ptr& error);

}  // namespace kavori
