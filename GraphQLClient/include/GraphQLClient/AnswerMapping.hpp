#pragma once

#include <string>

#include "graphql-schema/generated/DevicePasskeysQuery.hpp"
#include "graphql-schema/generated/MeQuery.hpp"
#include "identity/PasskeyListing.hpp"
#include "identity/Person.hpp"

namespace kavori {

// The person of a Me answer. Never fails: a profile picture that is not
// strict standard base64 is left out, as is an attribute of a kind the app
// does not know or whose verification time is no RFC 3339 date-time.
Person personFromMeAnswer(const GraphQLSchema::MeQuery::Data& meAnswer);

// The listing of `deviceId` in a DevicePasskeys answer: each passkey under
// its Orbadge and relying party (a later one for the same slot wins), and
// each relying party an Orbadge wants. The answer's person id plays no part.
PasskeyListing passkeyListingFromAnswer(const GraphQLSchema::DevicePasskeysQuery::Data& answer,
                                        const std::string& deviceId);

}  // namespace kavori
