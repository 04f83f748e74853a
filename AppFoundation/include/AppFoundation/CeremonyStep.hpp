#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace kavori {

// The steps a ceremony reports. The raw values are their wire names; every
// consumer accepts each of them, also those no flow reports yet.
enum class CeremonyStep {
  broker,
  sessionHandover,
  processing,
  gate,
  termsAcceptance,
  registering,
  contactDetails,
  passkeyProvider,
  autofillPrompt,
  notifications,
  deviceUnlock,
  mrzScan,
  chipRead,
  liveness,
  exchange,
  resolve,
  present,
  sign,
  request,
  code
};

std::string_view rawValue(CeremonyStep value);
// Nothing for a text that is not exactly one of the raw values.
std::optional<CeremonyStep> ceremonyStep(std::string_view rawValue);
// Every case, in declaration order.
const std::vector<CeremonyStep>& allCeremonySteps();

}  // namespace kavori
