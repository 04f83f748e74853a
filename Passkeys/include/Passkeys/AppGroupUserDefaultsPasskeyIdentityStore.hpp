#pragma once

#include <memory>
#include <string>

#include "AppFoundation/OneAtATime.hpp"
#include "Passkeys/PasskeyIdentityStore.hpp"
#include "platform/Async.hpp"
#include "platform/Log.hpp"
#include "platform/UserDefaults.hpp"

namespace kavori {

// The passkey rows in the app group's shared user defaults, under the key
// "passkey-identities": a data value of compact UTF-8 JSON as the platform's
// encoder writes it ("/" as "\/"). Two forms are read, told apart by the first
// byte alone: "[" is the older bare list of rows (read as rows with no
// session, never written), anything else the current object. The empty value
// is stored by removing the key.
//
// Operations run one at a time, in the order they arrive; the defaults are
// read and written on the worker pool. Each program holds its own store over
// the same suite; every read goes to the defaults.
class AppGroupUserDefaultsPasskeyIdentityStore final : public PasskeyIdentityStore {
 public:
  static constexpr const char* key = "passkey-identities";

  // `defaults`: the suite of the configured app group.
  AppGroupUserDefaultsPasskeyIdentityStore(std::shared_ptr<UserDefaults> defaults,
                                           WorkerPool& workers);
  AppGroupUserDefaultsPasskeyIdentityStore(const AppGroupUserDefaultsPasskeyIdentityStore&) =
      delete;
  AppGroupUserDefaultsPasskeyIdentityStore& operator=(
      const AppGroupUserDefaultsPasskeyIdentityStore&) = delete;

  // Nothing under the key, or a value that is not data: PasskeyRows::empty().
  // Data that does not decode is logged ("bare list" or "record" and the
  // failure's name) and throws unreadable; it stays stored as it is.
  asio::awaitable<PasskeyRows> read() override;
  // The empty value removes the key; any other is encoded and stored in place
  // of what was there. Rows that cannot be encoded throw unwritable and change
  // nothing.
  asio::awaitable<void> replaceAll(PasskeyRows rows) override;

  // What replaceAll stores for `rows` (not for the empty value). Throws
  // EncodingError.
  static Bytes encoded(const PasskeyRows& rows);
  // The rows a stored value holds, in either form. Throws DecodingError.
  static PasskeyRows decoded(ByteView data);

 private:
  std::shared_ptr<UserDefaults> defaults_;
  WorkerPool* workers_;
  OneAtATime lane_;
  Logger logger_;
};

}  // namespace kavori
