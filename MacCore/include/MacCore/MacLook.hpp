#pragma once

#include <exception>
#include <optional>

#include "MacCore/PasskeyPassState.hpp"
#include "MacCore/SessionRead.hpp"
#include "Passkeys/PasskeyRows.hpp"
#include "platform/Date.hpp"

namespace kavori {

// One reading of everything the menu bar shows, its fields read one after
// another (not as one atomic step).
struct MacLook {
  SessionRead session = SessionRead::unreadable();
  bool providerIsOn = false;
  // The passkey rows as read; absent when no session is held or the read
  // failed.
  std::optional<PasskeyRows> record;
  // Why the row read failed, when it did.
  std::exception_ptr rowsFailure;
  PasskeyPassState pass;
  // When the newest pass that came to a result ended.
  std::optional<Date> lastSynced;
  // A downloaded update is ready to install.
  bool updateWaiting = false;
};

// What gathers a look of the Mac at the moment it is asked: the menu-bar
// model. Asked on the core executor; never fails.
class MacLookSource {
 public:
  virtual ~MacLookSource() = default;
  virtual asio::awaitable<MacLook> currentLook() = 0;
};

}  // namespace kavori
