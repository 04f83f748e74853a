#pragma once

#include "device-lock/LocalAuthenticator.hpp"
#include "platform/Async.hpp"
#include "platform/LocalAuthentication.hpp"

namespace kavori {

// The device lock as local-authentication contexts report it. Every check
// makes its own context, so no check sees an earlier one's state. The
// context's calls may block on system services, so they run on the worker
// pool.
class LAContextAuthenticator final : public LocalAuthenticator {
 public:
  LAContextAuthenticator(LAContextFactory context, WorkerPool& pool);

  asio::awaitable<DeviceLock> deviceLock() override;

  // The decision on one fresh context, on the calling thread.
  static DeviceLock decide(LAContext& context);

  // Makes a fresh context each time it is called.
  const LAContextFactory context;

 private:
  WorkerPool& pool_;
};

}  // namespace kavori
