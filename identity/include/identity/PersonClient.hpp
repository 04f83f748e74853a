#pragma once

#include <asio/awaitable.hpp>

#include <string>

#include "identity/PasskeyListing.hpp"
#include "identity/Person.hpp"
#include "platform/AsyncStream.hpp"

namespace kavori {

// One consistent answer: the listing was read for this person and for exactly
// the Orbadges the person holds.
struct PersonAndListing {
  Person person;
  PasskeyListing listing;

  bool operator==(const PersonAndListing&) const = default;
};

// The server's side of the person and of this device's passkeys. Failures are
// the GraphQL layer's errors; callers pass them on.
class PersonClient {
 public:
  virtual ~PersonClient() = default;

  // Returns at once. Every element is the signed-in person with their
  // Orbadges and attributes, each newer than the one before; the server's
  // answer is the last element and only after it does the stream end
  // normally (or when its reader's task is torn down). A stream that could
  // not get the server's answer ends with an error.
  virtual AsyncStream<Person> me() = 0;

  // Returns at once. Every element is a complete listing of `deviceId`, each
  // newer than the one before; the server's answer is the last element and
  // only after it does the stream end normally. A stream that could not get
  // the server's answer ends with an error, so earlier elements (from a store
  // of older answers) are never mistaken for it.
  virtual AsyncStream<PasskeyListing> devicePasskeys(const std::string& deviceId) = 0;

  // The person and the listing of `deviceId` as one answer, or an error when
  // the server's reads disagree (another person, or another set of Orbadges):
  // never one half without the other.
  virtual asio::awaitable<PersonAndListing> personAndListing(const std::string& deviceId) = 0;
};

}  // namespace kavori
