#pragma once

#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "Passkeys/PasskeyRows.hpp"
#include "identity/PasskeyListing.hpp"
#include "identity/PasskeySlot.hpp"

namespace kavori {

// What a passkey pass is to change: the server's listing for this computer
// and the person's Orbadges compared with the rows the computer records and
// the keys it holds. Pure arithmetic on slots: making a plan calls no server
// and changes no store.
struct PasskeyRegistrationPlan {
  using Slots = std::unordered_set<PasskeySlot>;

  // The person's Orbadge ids, in the order given.
  std::vector<std::string> listed;
  // Every stored row with the session that wrote them, exactly as read.
  PasskeyRows record;
  // The session held when the plan was made.
  std::optional<std::string> session;
  // Wanted slots of listed Orbadges that the listing has no passkey for.
  // ("register" is reserved in C++.)
  Slots toRegister;
  // Slots of rows that count under the session, that the listing still lists
  // with the same credential id, and whose key the computer holds.
  Slots held;
  // Recorded slots whose rows are to go.
  Slots prune;
  // Listed passkeys of listed Orbadges that the rows do not record with the
  // same credential id.
  Slots adopt;

  PasskeyRegistrationPlan() = default;

  // The arithmetic. Without a listing nothing is registered or adopted, and
  // only rows of Orbadges that are not listed are pruned. A recorded slot of
  // a listed Orbadge that has no wanted slot at all is never pruned. Rows of
  // any session count as recorded; a later row of a slot replaces an earlier
  // one.
  PasskeyRegistrationPlan(std::vector<std::string> listed, PasskeyRows record,
                          std::optional<std::string> session, Slots held,
                          const std::optional<PasskeyListing>& listing);

  // Nothing to register, prune or adopt, and the rows already belong to this
  // session (no session on both sides counts as the same). `held` plays no
  // part.
  bool changesNothing() const;

  // By `listed` element by element and the four sets; `record` and `session`
  // are not compared.
  bool operator==(const PasskeyRegistrationPlan& other) const;
};

}  // namespace kavori
