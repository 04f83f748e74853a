#include "platform/Async.hpp"

#include <asio/error.hpp>
#include <system_error>

namespace kavori {

asio::awaitable<bool> isCancelled() {
  auto state = co_await asio::this_coro::cancellation_state;
  co_return state.cancelled() != asio::cancellation_type::none;
}

asio::awaitable<void> checkCancellation() {
  const bool cancelled = co_await isCancelled();
  if (cancelled) throw CancellationError();
}

namespace detail {

bool isCancellationException(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const CancellationError&) {
    return true;
  } catch (const std::system_error& e) {
    return e.code() == asio::error::operation_aborted;
  } catch (...) {
    return false;
  }
}

}  // namespace detail
}  // namespace kavori
