/*
 * Opens the window once at a time: a call during an opening returns at once, and failure clears
 * the flag too.
 */
#include "MacCore/SetupOpening.hpp"

#include <exception>

namespace kavori {

asio::awaitable<void> SetupOpening::open() {
  if (isOpening_) co_return;
  isOpening_ = true;
  std::exception_ptr failure;
  try {
    co_await window_->open();
  } catch (...) {
    failure = std::current_exception();
  }
  isOpening_ = false;
  if (failure) std::rethrow_exception(failure);
}

}  // namespace kavori
