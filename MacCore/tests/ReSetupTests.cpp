// A second setup on the same computer after a sign-out, against a server
// that keeps the device, and the passkeys it was given, for the same install
// id: what the computer lost at the sign-out is registered again, and the
// extension's signing finds a key for every row.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "AppCoreFixture.hpp"
#include "Passkeys/DevicePasskeyCredentials.hpp"

namespace kavori::testing {
namespace {

class ReSetupTest : public AppCoreTest {
 public:
  ReSetupTest() {
    people->personAndListings.setFallback([this](const std::string& device) {
      return PersonAndListing{ada(), kept(device)};
    });
  }

  // The server's listing of the device: a passkey wanted at the relying
  // party for each of Ada's Orbadges, and every passkey it was given, a
  // newer one replacing an older one of the same slot.
  PasskeyListing kept(const std::string& device) const {
    PasskeyListing::Passkeys passkeys;
    for (const CreatePasskeyCredentialRequest& made : server->createRequests) {
      const PasskeySlot slot(made.orbadgeId, made.rpId);
      passkeys.insert_or_assign(
          slot, Passkey("passkey-" + made.orbadgeId, made.material.credentialId, made.rpId,
                        "user-" + made.orbadgeId));
    }
    return PasskeyListing(device, std::move(passkeys),
                          {PasskeySlot("A", relyingParty), PasskeySlot("B", relyingParty)});
  }

  // The extension's view: the rows and keys the app left, under the session
  // held now.
  DevicePasskeyCredentials extension() {
    return DevicePasskeyCredentials::onAMac(
        rows, keys, diagnostics, [this]() -> asio::awaitable<std::optional<std::string>> {
          if (!sessions->held) co_return std::nullopt;
          co_return sessions->held->thumbprint();
        });
  }

  // Signs for every row that matches the relying party; the Orbadges signed
  // for.
  std::vector<std::string> signedFor() {
    DevicePasskeyCredentials credentials = extension();
    std::vector<std::string> orbadges;
    const std::vector<Bytes> anyAllowed;
    for (const PasskeyRow& row : run(credentials.matching(relyingParty, anyAllowed))) {
      const Bytes signature = run(credentials.sign(bytesOf("to be signed"), row.credentialId, row.rpId));
      if (!signature.empty()) orbadges.push_back(row.orbadgeId);
    }
    return orbadges;
  }
};

TEST_F(ReSetupTest, AfterASignOutASecondSetupRegistersAgainWhatTheComputerLostAndSigns) {
  signIn();
  ASSERT_EQ(run(passkeys->pass()), PasskeyPassOutcome::finished);
  ASSERT_EQ(server->createRequests.size(), 2u);
  EXPECT_EQ(signedFor(), (std::vector<std::string>{"A", "B"}));

  run(appSession->signOut());
  drain();
  EXPECT_TRUE(keys->keys.empty()) << "a sign-out deletes every key";
  EXPECT_TRUE(rows->rows.credentials.empty());

  signIn();
  ASSERT_EQ(run(passkeys->pass()), PasskeyPassOutcome::finished);
  ASSERT_EQ(server->createRequests.size(), 4u) << "both slots are registered again";
  for (const PasskeyRow& row : rows->rows.credentials) {
    EXPECT_TRUE(keys->holds(row.credentialId)) << "a row names a credential without a key";
  }
  EXPECT_EQ(signedFor(), (std::vector<std::string>{"A", "B"}));

  // The listing now holds the new passkeys: the next pass has nothing to do.
  ASSERT_EQ(run(passkeys->pass()), PasskeyPassOutcome::finished);
  EXPECT_EQ(server->createRequests.size(), 4u);
}

}  // namespace
}  // namespace kavori::testing
