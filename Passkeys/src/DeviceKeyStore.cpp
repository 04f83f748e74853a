#include "Passkeys/DeviceKeyStore.hpp"

#include <exception>

#include "AppFoundation/Log.hpp"
#include "platform/Error.hpp"

namespace kavori {

asio::awaitable<void> DeviceKeyStore::discardKey(std::string_view credentialId) {
  std::exception_ptr failure;
  try {
    co_await deleteKey(credentialId);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    Log::logger("device-key-store")
        .error("discarding a key failed: {}", {pub(errorTypeName(failure))});
  }
}

}  // namespace kavori
