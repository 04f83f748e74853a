/*
 * Checks that an install identifier is made once, stored and then given to every later caller. The
 * tests cover a first call, unusable stored bytes, simultaneous calls and another program storing
 * its own identifier in between. They compare the answers with the stored item and use the fixed
 * random source to tell how many identifiers were drawn.
 */
#include "IdentifierStoreTest.hpp"

#include <set>

#include "testing/ForwardingSecureStore.hpp"

namespace kavori {
namespace {

TEST_F(IdentifierStoreTest, TheInstallIdIsMadeOnTheFirstAskingAndKeptFromThenOn) {
  EXPECT_EQ(run(installIds.installIdIfPresent()), std::nullopt);
  EXPECT_EQ(storedText("org.kavori.installId"), std::nullopt)
      << "asking whether there is one makes none";

  const std::string made = run(installIds.installId());
  EXPECT_EQ(made, firstUUID);
  ASSERT_EQ(made.size(), 36u);
  EXPECT_EQ(made, UUID::parse(made)->uuidString()) << "canonical upper-case text";
  EXPECT_EQ(storedText("org.kavori.installId"), made);

  EXPECT_EQ(run(installIds.installId()), made);
  EXPECT_EQ(run(installIds.installIdIfPresent()), made);
  // A copy of the store reads the same item.
  KeychainInstallIdStore copy = installIds;
  EXPECT_EQ(run(copy.installId()), made);
  EXPECT_EQ(random->uuid().uuidString(), secondUUID) << "no second identifier was drawn";
}

TEST_F(IdentifierStoreTest, AnInstallIdItemThatIsEmptyOrNotUTF8CountsAsAbsentAndIsReplaced) {
  const std::pair<const char*, Bytes> unreadable[] = {
      {"empty", Bytes{}},
      {"invalid byte", Bytes{0xFF, 0xFE}},
      {"overlong", Bytes{0xC0, 0xAF}},
      {"surrogate", Bytes{0xED, 0xA0, 0x80}},
      {"truncated sequence", Bytes{'A', 0xE2, 0x82}},
  };
  // In each round the item already exists, so installId's add does not succeed; the read after it
  // still finds no usable text, and only then does write replace the bytes. Later rounds draw
  // further identifiers, which is why the length is checked here and not a fixed value.
  for (const auto& [name, bytes] : unreadable) {
    SCOPED_TRACE(name);
    run(secureStore->write(bytes, "org.kavori.installId"));
    EXPECT_EQ(run(installIds.installIdIfPresent()), std::nullopt);
    const std::string made = run(installIds.installId());
    EXPECT_EQ(made.size(), 36u);
    EXPECT_EQ(storedText("org.kavori.installId"), made);
    EXPECT_EQ(run(installIds.installId()), made);
  }
}

TEST_F(IdentifierStoreTest, FirstCallsAtOnceAgreeOnOneInstallId) {
  std::vector<Task<std::string>> calls;
  // All eight calls are spawned before any is awaited. They take turns inside the store: the first
  // makes the identifier, and the other seven find it stored.
  for (int i = 0; i < 8; ++i) {
    calls.push_back(
        Task<std::string>::spawn(io.get_executor(), [this] { return installIds.installId(); }));
  }
  // Equal answers collapse in the set, so a single element means that all calls agreed.
  std::set<std::string> answers;
  for (const auto& call : calls) answers.insert(run(call.value()));

  EXPECT_EQ(answers, std::set<std::string>{firstUUID});
  EXPECT_EQ(storedText("org.kavori.installId"), firstUUID);
  EXPECT_EQ(random->uuid().uuidString(), secondUUID) << "exactly one identifier was made";
}

// Adds another program's identifier just before this program's own add, as
// the extension or a second instance could.
class InterposingStore final : public testing::ForwardingSecureStore {
 public:
  InterposingStore(std::shared_ptr<SecureStore> inner, std::string theirs)
      : ForwardingSecureStore(std::move(inner)), theirs_(std::move(theirs)) {}

  asio::awaitable<bool> add(ByteView value, std::string_view key) override {
    // Kept in a local variable because add takes a view, and the bytes must last until the awaited
    // call is done.
    const Bytes theirs = bytesOf(theirs_);
    const bool addedTheirs = co_await inner().add(theirs, key);
    // Without this the test could pass without the race it is meant to stage.
    if (!addedTheirs) throw std::logic_error("their identifier should have been first");
    co_return co_await inner().add(value, key);
  }

 private:
  std::string theirs_;
};

TEST_F(IdentifierStoreTest, AnInstallIdThatAnotherProgramStoredFirstWins) {
  const std::string theirs = "AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE";
  // The first read finds nothing, so firstUUID is drawn; its add then comes second and returns
  // false, and the repeated read gives their identifier, which is returned in place of firstUUID.
  KeychainInstallIdStore racing(std::make_shared<InterposingStore>(secureStore, theirs), random);

  EXPECT_EQ(run(racing.installId()), theirs);
  EXPECT_EQ(storedText("org.kavori.installId"), theirs);
}

}  // namespace
}  // namespace kavori
