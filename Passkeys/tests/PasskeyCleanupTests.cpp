/*
 * Checks that PasskeyCleanup::clear() attempts the removal of the keys, the stored rows and the
 * system list even when some of these fail. Each table row builds a new SyncRig, puts the same
 * credential in all three places, sets the failures, runs the cleanup once and then reads back the
 * stores, the log and the reported facts.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AppFoundation/FailureCase.hpp"
#include "Passkeys/PasskeyCleanup.hpp"
#include "Passkeys/PasskeyIdentityStoreError.hpp"
#include "SyncFixture.hpp"
#include "keychain/SecureStoreError.hpp"

namespace kavori {
namespace {

using testing::sessionS;

TEST(PasskeyCleanupTest, EveryStepRunsWhateverFailsBeforeIt) {
  struct Case {
    std::string name;
    bool keysFail, rowsFail, listFails;
    std::vector<std::string> logged;
    bool keysKeptReported;
  };
  // The steps report differently: failed keys give a log line and a device fact, failed rows only
  // a log line, and a failed system list neither.
  const std::vector<Case> cases = {
      {"nothing fails", false, false, false, {}, false},
      {"the keys cannot be deleted",
       true,
       false,
       false,
       {"deleting the passkey keys failed: SecureStoreError"},
       true},
      {"the rows cannot be cleared",
       false,
       true,
       false,
       {"clearing the credential store failed: PasskeyIdentityStoreError"},
       false},
      {"the system list cannot be emptied", false, false, true, {}, false},
      {"everything fails",
       true,
       true,
       true,
       {"deleting the passkey keys failed: SecureStoreError",
        "clearing the credential store failed: PasskeyIdentityStoreError"},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::SyncRig rig;
    testing::ScopedLogCapture capture;
    const std::string key = rig.heldCredential(1);
    rig.rows->rows = PasskeyRows{sessionS, {testing::rowOf("A", "x", key)}};
    rig.systemList->listed = {SystemCredentialIdentity{"x", "Acme", key, "dXNlcg", "A"}};
    if (c.keysFail)
      rig.keys->deleteFailure = std::make_exception_ptr(SecureStoreError::underlying(-25291));
    if (c.rowsFail) {
      rig.rows->replaceFailure = std::make_exception_ptr(PasskeyIdentityStoreError::unwritable());
    }
    if (c.listFails) rig.systemList->failure = std::make_exception_ptr(std::runtime_error("no"));

    const PasskeyCleanup cleanup(rig.keys, rig.rows, rig.systemList, rig.keptKeys);
    // An exception out of clear() would end the test here, so each failure has to be absorbed
    // inside it.
    rig.run(cleanup.clear());

    EXPECT_EQ(rig.keys->keys.empty(), !c.keysFail);
    // Expected to be 1 also when the replacement throws: one attempt, no retry.
    EXPECT_EQ(rig.rows->replacements, 1);
    EXPECT_EQ(rig.rows->rows == PasskeyRows::empty(), !c.rowsFail)
        << "the empty value, which removes the stored rows";
    ASSERT_EQ(rig.systemList->requests.size(), 1u);
    EXPECT_TRUE(rig.systemList->requests.front().empty());
    std::vector<std::string> logged;
    // The log lines name just the error's type, while the fact below is built from the whole
    // FailureCase.
    for (const auto& record : capture.sink().records("PasskeyCleanup")) {
      EXPECT_EQ(record.level, LogLevel::error);
      logged.push_back(record.redacted());
    }
    EXPECT_EQ(logged, c.logged);
    const std::vector<DeviceFact> facts = rig.keptKeys->facts();
    if (c.keysKeptReported) {
      ASSERT_EQ(facts.size(), 1u);
      EXPECT_EQ(facts.front(),
                DeviceFact::passkeyKeysKept(FailureCase(SecureStoreError::underlying(-25291))));
    } else {
      EXPECT_TRUE(facts.empty());
    }
  }
}

}  // namespace
}  // namespace kavori
