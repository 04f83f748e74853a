#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "AppFoundation/AppState.hpp"
#include "AppFoundation/BiometricUnlockPlace.hpp"
#include "AppFoundation/Ceremony.hpp"
#include "AppFoundation/CeremonyStep.hpp"
#include "AppFoundation/DeviceLockCheckpoint.hpp"
#include "AppFoundation/ReportMoment.hpp"
#include "AppFoundation/SessionEnd.hpp"
#include "AppFoundation/UnattestedReason.hpp"

namespace kavori {
namespace {

// Checks an enumeration against its wire table: the cases in order, each raw
// value, the round trip, and that near misses of every raw value (and the
// given other texts) give nothing.
template <class E>
void expectWireNames(const std::vector<std::pair<E, std::string_view>>& table,
                     const std::vector<E>& all, std::optional<E> (*fromRawValue)(std::string_view),
                     std::vector<std::string> unknown) {
  std::vector<E> cases;
  for (const auto& [value, raw] : table) {
    cases.push_back(value);
    EXPECT_EQ(rawValue(value), raw);
    EXPECT_EQ(fromRawValue(raw), value) << raw;
    std::string upper(raw);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    unknown.push_back(upper);
    unknown.push_back(std::string(raw) + " ");
    unknown.push_back(" " + std::string(raw));
    unknown.push_back(std::string(raw.substr(0, raw.size() - 1)));
  }
  EXPECT_EQ(all, cases);
  unknown.push_back("");
  for (const auto& text : unknown)
    EXPECT_EQ(fromRawValue(text), std::nullopt) << '"' << text << '"';
}

TEST(WireNamesTest, Ceremony) {
  expectWireNames<Ceremony>(
      {{Ceremony::signIn, "sign_in"},
       {Ceremony::setup, "setup"},
       {Ceremony::passkeyRegistration, "passkey_registration"},
       {Ceremony::personalPasskeyRegistration, "personal_passkey_registration"},
       {Ceremony::passportCeremony, "passport_ceremony"},
       {Ceremony::personAttributeVerification, "person_attribute_verification"},
       {Ceremony::passkeyAssertion, "passkey_assertion"}},
      allCeremonies(), ceremony, {"signIn", "sign-in", "passkeyAssertion"});
}

TEST(WireNamesTest, CeremonyStep) {
  expectWireNames<CeremonyStep>({{CeremonyStep::broker, "broker"},
                                 {CeremonyStep::sessionHandover, "session_handover"},
                                 {CeremonyStep::processing, "processing"},
                                 {CeremonyStep::gate, "gate"},
                                 {CeremonyStep::termsAcceptance, "terms_acceptance"},
                                 {CeremonyStep::registering, "registering"},
                                 {CeremonyStep::contactDetails, "contact_details"},
                                 {CeremonyStep::passkeyProvider, "passkey_provider"},
                                 {CeremonyStep::autofillPrompt, "autofill_prompt"},
                                 {CeremonyStep::notifications, "notifications"},
                                 {CeremonyStep::deviceUnlock, "device_unlock"},
                                 {CeremonyStep::mrzScan, "mrz_scan"},
                                 {CeremonyStep::chipRead, "chip_read"},
                                 {CeremonyStep::liveness, "liveness"},
                                 {CeremonyStep::exchange, "exchange"},
                                 {CeremonyStep::resolve, "resolve"},
                                 {CeremonyStep::present, "present"},
                                 {CeremonyStep::sign, "sign"},
                                 {CeremonyStep::request, "request"},
                                 {CeremonyStep::code, "code"}},
                                allCeremonySteps(), ceremonyStep,
                                {"mrzScan", "autofillPrompt", "signing"});
}

TEST(WireNamesTest, SessionEndAndWhetherThePersonIsTold) {
  expectWireNames<SessionEnd>({{SessionEnd::signedOut, "signed_out"},
                               {SessionEnd::rejected, "rejected"},
                               {SessionEnd::absent, "absent"},
                               {SessionEnd::discarded, "discarded"}},
                              allSessionEnds(), sessionEnd, {"signedOut", "signed-out"});
  EXPECT_FALSE(tellsThePerson(SessionEnd::signedOut));
  EXPECT_TRUE(tellsThePerson(SessionEnd::rejected));
  EXPECT_TRUE(tellsThePerson(SessionEnd::absent));
  EXPECT_FALSE(tellsThePerson(SessionEnd::discarded));
}

TEST(WireNamesTest, DeviceLockCheckpoint) {
  expectWireNames<DeviceLockCheckpoint>(
      {{DeviceLockCheckpoint::signIn, "sign_in"},
       {DeviceLockCheckpoint::setup, "setup"},
       {DeviceLockCheckpoint::appLock, "app_lock"},
       {DeviceLockCheckpoint::passkeyAssertion, "passkey_assertion"}},
      allDeviceLockCheckpoints(), deviceLockCheckpoint, {"appLock"});
}

TEST(WireNamesTest, AppState) {
  expectWireNames<AppState>({{AppState::active, "active"}, {AppState::background, "background"}},
                            allAppStates(), appState, {"inactive"});
}

TEST(WireNamesTest, BiometricUnlockPlace) {
  expectWireNames<BiometricUnlockPlace>(
      {{BiometricUnlockPlace::setup, "setup"}, {BiometricUnlockPlace::settings, "settings"}},
      allBiometricUnlockPlaces(), biometricUnlockPlace, {"setting"});
}

TEST(WireNamesTest, UnattestedReason) {
  expectWireNames<UnattestedReason>({{UnattestedReason::macOSBelow27, "macos_below_27"}},
                                    allUnattestedReasons(), unattestedReason,
                                    {"macOSBelow27", "macos_below_28", "macos_below_27_"});
}

TEST(WireNamesTest, ReportMoment) {
  expectWireNames<ReportMoment>(
      {{ReportMoment::opening, "opening"}, {ReportMoment::closing, "closing"}}, allReportMoments(),
      reportMoment, {"Opening", "cLosing"});
}

}  // namespace
}  // namespace kavori
