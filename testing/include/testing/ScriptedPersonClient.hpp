#pragma once

// Header-only: for the tests of libraries that link identity.

#include <deque>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "identity/PersonClient.hpp"
#include "testing/HeldCalls.hpp"
#include "testing/ScriptedAnswers.hpp"

namespace kavori::testing {

// The server's side of the person and the device's passkeys as the test
// scripts it.
class ScriptedPersonClient final : public PersonClient {
 public:
  // What one devicePasskeys stream delivers: these listings in order, then
  // its end, with the error when one is given.
  struct ListingScript {
    std::vector<PasskeyListing> listings;
    std::exception_ptr error;
  };

  ScriptedPersonClient() = default;
  ScriptedPersonClient(const ScriptedPersonClient&) = delete;
  ScriptedPersonClient& operator=(const ScriptedPersonClient&) = delete;

  // The people one me() stream delivers, in order, then its end, with the
  // error when one is given; unscripted, it ends with an error.
  struct PersonScript {
    std::vector<Person> people;
    std::exception_ptr error;
  };

  AsyncStream<Person> me() override {
    ++meCalls;
    PersonScript script;
    if (personScripts.empty()) {
      script.error = std::make_exception_ptr(std::logic_error("no person scripted"));
    } else {
      script = std::move(personScripts.front());
      personScripts.pop_front();
    }
    auto [stream, continuation] = AsyncStream<Person>::make();
    for (auto& person : script.people) continuation.yield(std::move(person));
    continuation.finish(script.error);
    return stream;
  }

  // Unscripted, a stream ends with an error: a test that forgets to script
  // the listing fails instead of seeing an empty one.
  AsyncStream<PasskeyListing> devicePasskeys(const std::string& deviceId) override {
    devicePasskeysCalls.push_back(deviceId);
    ListingScript script;
    if (listingScripts.empty()) {
      script.error = std::make_exception_ptr(std::logic_error("no listing scripted"));
    } else {
      script = std::move(listingScripts.front());
      listingScripts.pop_front();
    }
    auto [stream, continuation] = AsyncStream<PasskeyListing>::make();
    for (auto& listing : script.listings) continuation.yield(std::move(listing));
    continuation.finish(script.error);
    return stream;
  }

  asio::awaitable<PersonAndListing> personAndListing(const std::string& deviceId) override {
    // The argument is copied before the first wait: a caller's temporary may
    // be gone by then.
    const std::string device = deviceId;
    personAndListingCalls.push_back(device);
    co_await personAndListingHeld.pass();
    co_return personAndListings.answer(device);
  }

  std::deque<PersonScript> personScripts;
  std::deque<ListingScript> listingScripts;
  ScriptedAnswers<PersonAndListing, std::string> personAndListings{
      [](const std::string&) -> PersonAndListing { throw std::logic_error("no person scripted"); }};

  int meCalls = 0;
  std::vector<std::string> devicePasskeysCalls;
  std::vector<std::string> personAndListingCalls;
  HeldCalls personAndListingHeld;
};

}  // namespace kavori::testing
