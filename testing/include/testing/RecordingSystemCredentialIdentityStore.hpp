#pragma once

// Header-only: for the tests of libraries that link Passkeys.

#include <exception>
#include <string>
#include <vector>

#include "Passkeys/SystemCredentialIdentityStore.hpp"
#include "platform/Clock.hpp"
#include "testing/HeldCalls.hpp"

namespace kavori::testing {

// The system's credential list in memory. Every replacement is recorded when
// it arrives, before a held call waits; `listed` changes only when one
// succeeds. With a clock and a delay, each replacement also takes that long
// in virtual time (cancelled with its task, as a sleep is).
class RecordingSystemCredentialIdentityStore final : public SystemCredentialIdentityStore {
 public:
  RecordingSystemCredentialIdentityStore() = default;
  RecordingSystemCredentialIdentityStore(const RecordingSystemCredentialIdentityStore&) = delete;
  RecordingSystemCredentialIdentityStore& operator=(const RecordingSystemCredentialIdentityStore&) =
      delete;

  asio::awaitable<void> replaceCredentialIdentities(
      std::vector<SystemCredentialIdentity> identities) override {
    std::vector<SystemCredentialIdentity> list = std::move(identities);
    requests.push_back(list);
    if (journal) journal->push_back("system list " + std::to_string(list.size()));
    co_await calls.pass();
    if (clock && delay > 0) co_await clock->sleep(delay);
    if (failure) std::rethrow_exception(failure);
    listed = std::move(list);
  }

  // What the system lists now.
  std::vector<SystemCredentialIdentity> listed;
  // Every replacement asked for, in order.
  std::vector<std::vector<SystemCredentialIdentity>> requests;
  // While set, every replacement (after its wait) throws it.
  std::exception_ptr failure;
  HeldCalls calls;
  Clock* clock = nullptr;
  TimeInterval delay = 0;
  // When set, every replacement adds a line as it arrives.
  std::vector<std::string>* journal = nullptr;
};

}  // namespace kavori::testing
