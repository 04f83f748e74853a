/*
 * Tests the keychain stores from two sides. The first fixture runs them over a real keychain
 * database in a temporary folder and checks what can be read back, which tags match and which
 * items survive a delete. The second puts a recording substitute behind the same function table,
 * to check the exact queries, the order of calls, the thread they run on and how statuses become
 * results or exceptions. Both drive the coroutines to completion through runAsync on the test
 * thread, while the keychain calls happen on a two-thread pool.
 */
#include <gtest/gtest.h>

#include <asio/io_context.hpp>

#include <functional>
#include <mutex>
#include <thread>

#include "keychain/KeychainSecureStore.hpp"
#include "keychain/SecureStoreError.hpp"
#include "keychain/ServiceScopedKeychainStore.hpp"
#include "testing/Async.hpp"
#include "testing/TempDir.hpp"

namespace kavori {
namespace {

using testing::runAsync;
using testing::TempDir;

constexpr const char* group = "TEAMID1234.group.org.kavori";

// The master key file's path is derived from the same directory as the database, so each temporary
// folder holds a complete keychain independent of the others.
std::shared_ptr<Keychain> keychainIn(const TempDir& temp) {
  const auto directory = temp.path() / "kavori";
  return std::make_shared<Keychain>(
      directory,
      std::vector<std::shared_ptr<MasterKeyKeeper>>{
          std::make_shared<FileMasterKeyKeeper>(Keychain::keyFilePath(directory))},
      std::make_shared<SystemRandom>());
}

// Stores over a real keychain database in a temporary folder.
class KeychainSecureStoreTest : public ::testing::Test {
 protected:
  template <class T>
  T run(asio::awaitable<T> operation) {
    return runAsync(io, std::move(operation));
  }

  // Each store made here shares the fixture's keychain and pool, so two of them differ only by
  // service and group, which is what the isolation tests need.
  KeychainSecureStore storeFor(std::string service,
                               std::optional<std::string> accessGroup = group) {
    return KeychainSecureStore(std::move(service), std::move(accessGroup),
                               KeychainItemAPI::over(keychain), workers);
  }

  // Whether the item under `key` carries `tag`, asked of the keychain itself.
  bool taggedWith(const std::string& key, const std::string& tag,
                  const std::string& service = "org.kavori.app") {
    // The store keeps its tag in the generic attribute, so putting the tag in the query makes only
    // an item with that tag match. The group is fixed: items of stores in other groups are not
    // found.
    KeychainQuery query;
    query.service = service;
    query.accessGroup = group;
    query.account = key;
    query.generic = bytesOf(tag);
    // No output is requested because the status alone answers the question.
    return keychain->copyMatching(query, nullptr) == errSecSuccess;
  }

  // Keeps a missing item (nothing) apart from an item with empty content (an empty string).
  std::optional<std::string> readText(SecureStore& from, std::string_view key) {
    const auto bytes = run(from.read(key));
    if (!bytes) return std::nullopt;
    return textOf(*bytes);
  }

  // Declaration order matters: the keychain is built from this folder, and since members are
  // destroyed in reverse, the folder object outlives it.
  TempDir temp;
  std::shared_ptr<Keychain> keychain = keychainIn(temp);
  // The pool goes first: its threads finish with the executor before it goes.
  asio::io_context io;
  WorkerPool workers{2};
  // Declared last because its initializer calls storeFor, which uses the keychain and the pool.
  KeychainSecureStore store = storeFor("org.kavori.app");
};

TEST_F(KeychainSecureStoreTest, ReadsNothingForAKeyNeverWrittenAndWhatWasWrittenAfter) {
  EXPECT_EQ(run(store.read("org.kavori.session")), std::nullopt);

  run(store.write(bytesOf("first"), "org.kavori.session"));
  EXPECT_EQ(readText(store, "org.kavori.session"), "first");
  run(store.write(bytesOf("second"), "org.kavori.session"));
  EXPECT_EQ(readText(store, "org.kavori.session"), "second");
  // An empty value is still an item: the read gives an engaged optional holding no bytes, not
  // nullopt.
  run(store.write(Bytes{}, "org.kavori.session"));
  EXPECT_EQ(run(store.read("org.kavori.session")), Bytes{});
}

TEST_F(KeychainSecureStoreTest, WritingWithoutATagKeepsTheTagThatAReplaceStillMatches) {
  run(store.write(bytesOf("tagged"), "k", "tag-1"));
  EXPECT_TRUE(taggedWith("k", "tag-1"));

  run(store.write(bytesOf("untagged write"), "k"));
  EXPECT_EQ(readText(store, "k"), "untagged write");
  EXPECT_TRUE(taggedWith("k", "tag-1"));

  // This succeeds only because the untagged write above left "tag-1" in place; had it cleared the
  // tag, the query would match nothing and the result would be false.
  EXPECT_TRUE(run(store.replace(bytesOf("renewed"), "k", "tag-1", "tag-2")));
  EXPECT_EQ(readText(store, "k"), "renewed");
  EXPECT_TRUE(taggedWith("k", "tag-2"));

  // A tagged write sets the tag whatever it was.
  run(store.write(bytesOf("saved"), "k", "tag-3"));
  EXPECT_TRUE(taggedWith("k", "tag-3"));
}

TEST_F(KeychainSecureStoreTest, ReplaceOverwritesOnlyAnItemCarryingTheExpectedTag) {
  // One combination of what is stored and what the caller expects. A storedTag counts only when
  // stored is true, and an empty expected means that no particular tag is demanded.
  struct Case {
    const char* name;
    bool stored;
    std::optional<std::string> storedTag;
    std::optional<std::string> expected;
    bool replaced;
  };
  const Case cases[] = {
      {"missing item, tag expected", false, std::nullopt, "a", false},
      {"missing item, no tag expected", false, std::nullopt, std::nullopt, false},
      {"other tag", true, "a", "b", false},
      {"same tag", true, "a", "a", true},
      {"tagged, no tag expected", true, "a", std::nullopt, true},
      {"untagged, no tag expected", true, std::nullopt, std::nullopt, true},
      {"untagged, tag expected", true, std::nullopt, "a", false},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh key for each case, "item-0" to "item-6", keeps the cases apart in the one store they
    // share.
    const std::string key = "item-" + std::to_string(n++);
    if (c.stored && c.storedTag) run(store.write(bytesOf("old"), key, *c.storedTag));
    if (c.stored && !c.storedTag) run(store.write(bytesOf("old"), key));
    // A view into the case's own string, which lives in the array and so outlasts the awaited
    // replace.
    const std::optional<std::string_view> expected =
        c.expected ? std::optional<std::string_view>(*c.expected) : std::nullopt;

    EXPECT_EQ(run(store.replace(bytesOf("new"), key, expected, "n")), c.replaced);

    if (!c.stored) {
      EXPECT_EQ(run(store.read(key)), std::nullopt) << "a replace never adds";
    } else if (c.replaced) {
      EXPECT_EQ(readText(store, key), "new");
      EXPECT_TRUE(taggedWith(key, "n"));
    } else {
      // A refused replace must leave both halves as they were: the old bytes, and the old tag or
      // none.
      EXPECT_EQ(readText(store, key), "old");
      EXPECT_FALSE(taggedWith(key, "n"));
      if (c.storedTag) {
        EXPECT_TRUE(taggedWith(key, *c.storedTag));
      }
    }
  }
}

TEST_F(KeychainSecureStoreTest, AddCreatesOnlyWhereNoItemIs) {
  EXPECT_TRUE(run(store.add(bytesOf("first"), "org.kavori.installId")));
  // The false result alone would not show that the first value survived, so the read below checks
  // that too.
  EXPECT_FALSE(run(store.add(bytesOf("second"), "org.kavori.installId")));
  EXPECT_EQ(readText(store, "org.kavori.installId"), "first");
}

TEST_F(KeychainSecureStoreTest, DeletesAndDeletesAllOnlyWithinItsServiceAndGroup) {
  // Same service, different group, and the same account name later on: only the access group tells
  // the items of these two stores apart.
  ServiceScopedKeychainStore passkeys("org.kavori.passkey.se-key", group,
                                      KeychainItemAPI::over(keychain), workers);
  ServiceScopedKeychainStore passkeysOfAnotherGroup("org.kavori.passkey.se-key", "OTHER.group",
                                                    KeychainItemAPI::over(keychain), workers);

  // Nothing to delete is no failure.
  run(store.remove("never written"));
  // The service holds nothing yet, so the keychain reports item-not-found and deleteAll has to
  // accept it.
  run(passkeys.deleteAll());

  run(passkeys.write(bytesOf("key 1"), "credential-1"));
  run(passkeys.write(bytesOf("key 2"), "credential-2", "tag"));
  run(passkeysOfAnotherGroup.write(bytesOf("other group"), "credential-1"));
  // Reuses the account "credential-1" under a third combination, this time with another service in
  // the same group, so that a delete ignoring either attribute would be noticed.
  run(store.write(bytesOf("session"), "credential-1"));

  // A single remove must take only its own key; "credential-1" in the same service is read back
  // below.
  run(passkeys.remove("credential-2"));
  EXPECT_EQ(run(passkeys.read("credential-2")), std::nullopt);
  EXPECT_EQ(readText(passkeys, "credential-1"), "key 1");

  run(passkeys.deleteAll());
  EXPECT_EQ(run(passkeys.read("credential-1")), std::nullopt);
  EXPECT_EQ(readText(passkeysOfAnotherGroup, "credential-1"), "other group");
  EXPECT_EQ(readText(store, "credential-1"), "session");
}

TEST_F(KeychainSecureStoreTest, StoresOfDifferentServicesNeverSeeEachOthersItems) {
  auto other = storeFor("org.kavori.other");
  run(store.write(bytesOf("app"), "shared-key", "t"));
  EXPECT_EQ(run(other.read("shared-key")), std::nullopt);
  // With no expected tag the replace would accept any item under the key, so false shows that the
  // service alone keeps it out.
  EXPECT_FALSE(run(other.replace(bytesOf("x"), "shared-key", std::nullopt, "t2")));

  run(other.write(bytesOf("other"), "shared-key"));
  // Both services now hold an item under this key, and removing one must leave the other's value
  // readable.
  run(other.remove("shared-key"));
  EXPECT_EQ(readText(store, "shared-key"), "app");
}

// A substitute keychain that records every call and answers as told.
struct RecordingKeychain {
  struct Call {
    std::string function;
    KeychainQuery query;
    std::optional<KeychainAttributeChanges> changes;
    std::optional<KeychainItem> item;
    bool wantsData = false;
    std::thread::id thread;
  };

  // The returned functions capture this object's address, so it must outlive every store built
  // from them and must not move. They read the status fields when called, so a test can change an
  // answer after the store has been made.
  KeychainItemAPI api() {
    return KeychainItemAPI{
        [this](const KeychainQuery& query, std::optional<Bytes>* data) {
          record({"copyMatching", query, std::nullopt, std::nullopt, data != nullptr});
          // With no copyData set, the caller's optional stays as it was, which lets a test report
          // success without any bytes.
          if (data && copyData) *data = copyData;
          return copyStatus;
        },
        [this](const KeychainQuery& query, const KeychainAttributeChanges& changes) {
          record({"update", query, changes, std::nullopt});
          return updateStatus;
        },
        [this](const KeychainItem& item) {
          // An add has no query, so an empty one is recorded; checks must look at the item
          // instead.
          record({"add", KeychainQuery{}, std::nullopt, item});
          return addStatus;
        },
        [this](const KeychainQuery& query) {
          record({"remove", query, std::nullopt, std::nullopt});
          return removeStatus;
        },
    };
  }

  void record(Call call) {
    // Taken inside the callback, since only there is the current thread the one the store chose
    // for the call.
    call.thread = std::this_thread::get_id();
    // Calls arrive on pool threads while the test thread owns the list, so appending and listing
    // names both take the lock.
    std::lock_guard lock(mutex);
    calls.push_back(std::move(call));
  }
  std::vector<std::string> functions() {
    std::lock_guard lock(mutex);
    std::vector<std::string> names;
    for (const auto& call : calls) names.push_back(call.function);
    return names;
  }

  KeychainStatus copyStatus = errSecSuccess;
  std::optional<Bytes> copyData;
  KeychainStatus updateStatus = errSecSuccess;
  KeychainStatus addStatus = errSecSuccess;
  KeychainStatus removeStatus = errSecSuccess;
  std::mutex mutex;
  std::vector<Call> calls;
};

class RecordedStoreTest : public ::testing::Test {
 protected:
  template <class T>
  T run(asio::awaitable<T> operation) {
    return runAsync(io, std::move(operation));
  }

  // The pool goes first: its threads finish with the executor before it goes.
  asio::io_context io;
  WorkerPool workers{2};
  RecordingKeychain keychain;
};

TEST_F(RecordedStoreTest, EveryItemIsAThisDeviceOnlyGenericPasswordAndOnlyAGroupStoreNamesAGroup) {
  // The first pass has no group and expects the attribute to be absent; the second expects exactly
  // the given group.
  for (const std::optional<std::string>& accessGroup :
       {std::optional<std::string>(), std::optional<std::string>(group)}) {
    SCOPED_TRACE(accessGroup.value_or("no access group"));
    // The substitute is shared by both passes, so the calls of the first must go before the
    // positions below are checked.
    keychain.calls.clear();
    keychain.updateStatus = errSecItemNotFound;  // every write takes the add path
    ServiceScopedKeychainStore store("svc", accessGroup, keychain.api(), workers);

    run(store.write(bytesOf("v1"), "k"));
    run(store.write(bytesOf("v2"), "k", "tag"));
    EXPECT_FALSE(run(store.replace(bytesOf("v3"), "k", "old", "new")));
    // The status here is success, but no bytes were supplied, so the store passes on the empty
    // optional.
    EXPECT_EQ(run(store.read("k")), std::nullopt);
    run(store.remove("k"));
    run(store.deleteAll());

    // Each write gives an update and an add, and the other four operations one call each, making
    // eight. The numbered checks below rely on this order, so a new operation above shifts them.
    ASSERT_EQ(keychain.functions(),
              (std::vector<std::string>{"update", "add", "update", "add", "update", "copyMatching",
                                        "remove", "remove"}));
    const auto& calls = keychain.calls;
    for (const auto& call : calls) {
      SCOPED_TRACE(call.function);
      EXPECT_NE(call.thread, std::this_thread::get_id()) << "keychain calls run on the worker pool";
      // Only add records carry an item; the other functions are checked through their query.
      if (call.item) {
        EXPECT_EQ(call.item->itemClass, KeychainItemClass::genericPassword);
        EXPECT_EQ(call.item->service, "svc");
        EXPECT_EQ(call.item->accessGroup, accessGroup);
        EXPECT_EQ(call.item->account, "k");
        EXPECT_EQ(call.item->accessible, KeychainAccessibility::afterFirstUnlockThisDeviceOnly);
        EXPECT_FALSE(call.item->synchronizable);
      } else {
        EXPECT_EQ(call.query.itemClass, KeychainItemClass::genericPassword);
        EXPECT_EQ(call.query.service, "svc");
        EXPECT_EQ(call.query.accessGroup, accessGroup);
      }
      if (call.changes) {
        EXPECT_EQ(call.changes->accessible, KeychainAccessibility::afterFirstUnlockThisDeviceOnly);
      }
    }
    // A write without a tag leaves the tag alone and adds none.
    EXPECT_EQ(calls[0].query.account, "k");
    EXPECT_EQ(calls[0].query.generic, std::nullopt);
    EXPECT_EQ(calls[0].changes->data, bytesOf("v1"));
    EXPECT_EQ(calls[0].changes->generic, std::nullopt);
    // The add must carry the same bytes as the update that found nothing, although they were moved
    // out of the changes.
    EXPECT_EQ(calls[1].item->data, bytesOf("v1"));
    EXPECT_EQ(calls[1].item->generic, std::nullopt);
    // A tagged write sets it on update and on add.
    EXPECT_EQ(calls[2].changes->generic, bytesOf("tag"));
    EXPECT_EQ(calls[3].item->generic, bytesOf("tag"));
    // A replace asks for the expected tag and sets the new one, in one update.
    EXPECT_EQ(calls[4].query.generic, bytesOf("old"));
    EXPECT_EQ(calls[4].changes->data, bytesOf("v3"));
    EXPECT_EQ(calls[4].changes->generic, bytesOf("new"));
    EXPECT_TRUE(calls[5].wantsData);
    EXPECT_EQ(calls[5].query.account, "k");
    EXPECT_EQ(calls[6].query.account, "k");
    EXPECT_EQ(calls[7].query.account, std::nullopt) << "delete-all names no account";
  }
}

TEST_F(RecordedStoreTest, AReadThatFindsNoBytesGivesNothing) {
  keychain.copyStatus = errSecSuccess;
  ServiceScopedKeychainStore store("svc", std::nullopt, keychain.api(), workers);
  EXPECT_EQ(run(store.read("k")), std::nullopt);
}

// Runs the operation and returns the status of the SecureStoreError it throws. When nothing is
// thrown it records a failure and returns errSecSuccess, which also differs from each status the
// callers expect.
KeychainStatus thrownStatus(const std::function<void()>& operation) {
  try {
    operation();
  } catch (const SecureStoreError& error) {
    EXPECT_EQ(error.errorCase()->name, "underlying");
    return error.status();
  }
  ADD_FAILURE() << "no SecureStoreError thrown";
  return errSecSuccess;
}

TEST_F(RecordedStoreTest, EveryOtherStatusIsThrownUnchanged) {
  constexpr KeychainStatus locked = errSecInteractionNotAllowed;
  constexpr KeychainStatus missingEntitlement = -34018;
  ServiceScopedKeychainStore store("svc", group, keychain.api(), workers);
  // One status for all four functions, so whichever call an operation makes first is the one that
  // fails.
  keychain.copyStatus = keychain.updateStatus = keychain.addStatus = keychain.removeStatus = locked;

  EXPECT_EQ(thrownStatus([&] { run(store.read("k")); }), locked);
  EXPECT_EQ(thrownStatus([&] { run(store.write(bytesOf("v"), "k")); }), locked);
  EXPECT_EQ(thrownStatus([&] { run(store.write(bytesOf("v"), "k", "t")); }), locked);
  EXPECT_EQ(thrownStatus([&] { run(store.replace(bytesOf("v"), "k", "t", "u")); }), locked);
  EXPECT_EQ(thrownStatus([&] { run(store.remove("k")); }), locked);
  EXPECT_EQ(thrownStatus([&] { run(store.deleteAll()); }), locked);
  EXPECT_EQ(thrownStatus([&] { run(store.add(bytesOf("v"), "k")); }), locked);
  // A failed update adds nothing, and nothing is retried.
  EXPECT_EQ(keychain.functions(), (std::vector<std::string>{"copyMatching", "update", "update",
                                                            "update", "remove", "remove", "add"}));
  keychain.calls.clear();

  // Another writer added the item between this write's update and its add.
  keychain.updateStatus = errSecItemNotFound;
  // In a plain write the duplicate status is an error, whereas add turns the same status into
  // false.
  keychain.addStatus = errSecDuplicateItem;
  EXPECT_EQ(thrownStatus([&] { run(store.write(bytesOf("v"), "k")); }), errSecDuplicateItem);

  // Remove forgives only item-not-found; a different status must reach the caller with its number
  // intact.
  keychain.removeStatus = missingEntitlement;
  EXPECT_EQ(thrownStatus([&] { run(store.remove("k")); }), missingEntitlement);
}

}  // namespace
}  // namespace kavori
