/*
 * Builds the app's own values from the answers of the person query and the device passkeys query.
 * Both mappings are plain functions of the answer without shared state, so a repeated answer maps
 * the same way again. Parts of a person that cannot be read are dropped instead of failing the
 * whole mapping.
 */
#include "GraphQLClient/AnswerMapping.hpp"

#include <optional>
#include <vector>

#include "platform/Bytes.hpp"
#include "platform/InternetDateTime.hpp"

namespace kavori {

using GraphQLSchema::DevicePasskeysQuery;
using GraphQLSchema::MeQuery;

namespace {

std::optional<Bytes> pictureBytes(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  Bytes bytes;
  // Text that does not decode counts as no picture, the same as an absent one.
  if (!base64Decode(*text, bytes)) return std::nullopt;
  return bytes;
}

std::optional<PersonAttributeType> attributeType(
    const graphql::GraphQLEnum<GraphQLSchema::PersonAttributeType>& type) {
  const auto listed = type.value();
  // An enum value without a listed case has no counterpart here; returning nothing lets the caller
  // skip that attribute.
  if (!listed) return std::nullopt;
  switch (*listed) {
    case GraphQLSchema::PersonAttributeType::email:
      return PersonAttributeType::email;
    case GraphQLSchema::PersonAttributeType::phone:
      return PersonAttributeType::phone;
  }
  return std::nullopt;
}

}  // namespace

Person personFromMeAnswer(const MeQuery::Data& meAnswer) {
  const MeQuery::Data::Me me = meAnswer.me();

  std::vector<Orbadge> orbadges;
  for (const auto& orbadge : me.orbadges()) {
    const auto organization = orbadge.organization();
    orbadges.emplace_back(
        orbadge.id(),
        Organization(organization.id(), organization.name(), organization.brandColor(),
                     organization.logoUrl(), organization.primaryDomain()),
        orbadge.email(), orbadge.jobTitle());
  }

  std::vector<PersonAttribute> attributes;
  for (const auto& attribute : me.attributes()) {
    const auto type = attributeType(attribute.type());
    const auto verifiedAt = parseInternetDateTime(attribute.verifiedAt());
    // Only the one attribute is lost when its type is unknown or its time does not parse; the rest
    // keep their order.
    if (!type || !verifiedAt) continue;
    attributes.emplace_back(attribute.id(), *type, attribute.value(), *verifiedAt);
  }

  return Person(me.id(), me.firstName(), me.familyName(), me.fullName(),
                pictureBytes(me.profilePicture()), std::move(orbadges), std::move(attributes));
}

PasskeyListing passkeyListingFromAnswer(const DevicePasskeysQuery::Data& answer,
                                        const std::string& deviceId) {
  PasskeyListing::Passkeys passkeys;
  PasskeyListing::Slots wanted;
  for (const auto& orbadge : answer.me().orbadges()) {
    const std::string orbadgeId = orbadge.id();
    for (const auto& passkey : orbadge.passkeys()) {
      // A later passkey for the same slot replaces the earlier one.
      passkeys.insert_or_assign(
          PasskeySlot(orbadgeId, passkey.rpId()),
          Passkey(passkey.id(), passkey.credentialId(), passkey.rpId(), passkey.userHandle()));
    }
    // Wanted slots come from the relying party ids alone, whatever passkeys exist. An Orbadge "o1"
    // with a passkey for "a" and relying parties "a" and "b" yields one passkey and two wanted
    // slots, which leaves ("o1", "b") wanted but unfilled.
    for (auto& rpId : orbadge.relyingPartyIds()) wanted.emplace(orbadgeId, std::move(rpId));
  }
  return PasskeyListing(deviceId, std::move(passkeys), std::move(wanted));
}

}  // namespace kavori
