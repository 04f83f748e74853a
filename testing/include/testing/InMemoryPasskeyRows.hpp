#pragma once

// Header-only: for the tests of libraries that link Passkeys.

#include <asio/awaitable.hpp>

#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "Passkeys/PasskeyIdentityStore.hpp"
#include "testing/HeldCalls.hpp"

namespace kavori::testing {

// The app group's passkey rows in memory, with the failures and waits a test
// sets, answered on the caller's executor. A replacement is counted (and
// journaled, when a journal is given) when it arrives; `rows` changes only
// when it succeeds.
class InMemoryPasskeyRows final : public PasskeyIdentityStore {
 public:
  asio::awaitable<PasskeyRows> read() override {
    ++reads;
    if (readFailure) std::rethrow_exception(readFailure);
    co_return rows;
  }
  asio::awaitable<void> replaceAll(PasskeyRows newRows) override {
    PasskeyRows written = std::move(newRows);
    ++replacements;
    if (journal) journal->push_back("rows " + std::to_string(written.credentials.size()));
    co_await replaceCalls.pass();
    if (replaceFailure) std::rethrow_exception(replaceFailure);
    rows = std::move(written);
  }

  PasskeyRows rows;
  std::exception_ptr readFailure;
  std::exception_ptr replaceFailure;
  int reads = 0;
  int replacements = 0;
  HeldCalls replaceCalls;
  std::vector<std::string>* journal = nullptr;
};

}  // namespace kavori::testing
