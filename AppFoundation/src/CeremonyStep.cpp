/*
 * Maps the steps of a ceremony to fixed texts and back. The switch supplies the text, and the
 * lookup works from the list of cases, so a new step needs an entry in both. Left out of the
 * switch it would yield an empty text; left out of the list it could not be found by its text.
 */
#include "AppFoundation/CeremonyStep.hpp"

#include "RawValues.hpp"

namespace kavori {

// The texts are written out rather than derived from the case names, so renaming a case leaves its
// text as it was: sessionHandover gives "session_handover".
std::string_view rawValue(CeremonyStep value) {
  switch (value) {
    case CeremonyStep::broker:
      return "broker";
    case CeremonyStep::sessionHandover:
      return "session_handover";
    case CeremonyStep::processing:
      return "processing";
    case CeremonyStep::gate:
      return "gate";
    case CeremonyStep::termsAcceptance:
      return "terms_acceptance";
    case CeremonyStep::registering:
      return "registering";
    case CeremonyStep::contactDetails:
      return "contact_details";
    case CeremonyStep::passkeyProvider:
      return "passkey_provider";
    case CeremonyStep::autofillPrompt:
      return "autofill_prompt";
    case CeremonyStep::notifications:
      return "notifications";
    case CeremonyStep::deviceUnlock:
      return "device_unlock";
    case CeremonyStep::mrzScan:
      return "mrz_scan";
    case CeremonyStep::chipRead:
      return "chip_read";
    case CeremonyStep::liveness:
      return "liveness";
    case CeremonyStep::exchange:
      return "exchange";
    case CeremonyStep::resolve:
      return "resolve";
    case CeremonyStep::present:
      return "present";
    case CeremonyStep::sign:
      return "sign";
    case CeremonyStep::request:
      return "request";
    case CeremonyStep::code:
      return "code";
  }
  return {};
}

std::optional<CeremonyStep> ceremonyStep(std::string_view rawValue) {
  return caseWithRawValue(allCeremonySteps(), rawValue);
}

const std::vector<CeremonyStep>& allCeremonySteps() {
  // Reads left to right, then down, in the same order as the switch above. Initialization of the
  // static is thread-safe, so first calls from several threads still build one list.
  static const std::vector<CeremonyStep> cases{
      CeremonyStep::broker,          CeremonyStep::sessionHandover,
      CeremonyStep::processing,      CeremonyStep::gate,
      CeremonyStep::termsAcceptance, CeremonyStep::registering,
      CeremonyStep::contactDetails,  CeremonyStep::passkeyProvider,
      CeremonyStep::autofillPrompt,  CeremonyStep::notifications,
      CeremonyStep::deviceUnlock,    CeremonyStep::mrzScan,
      CeremonyStep::chipRead,        CeremonyStep::liveness,
      CeremonyStep::exchange,        CeremonyStep::resolve,
      CeremonyStep::present,         CeremonyStep::sign,
      CeremonyStep::request,         CeremonyStep::code};
  return cases;
}

}  // namespace kavori
