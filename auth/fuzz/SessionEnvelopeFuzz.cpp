// The session envelope as the keychain item holds it: any bytes load as a
// session, as none or as unreadable, never throwing; a session that loads is
// saved and loads back equal.
#include <asio/io_context.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "auth/SessionStore.hpp"
#include "fuzz/Check.hpp"
#include "fuzz/DroppingLogSink.hpp"
#include "keychain/SecureStore.hpp"
#include "platform/EncodingError.hpp"
#include "platform/Log.hpp"
#include "testing/Async.hpp"
#include "testing/TestSecureEnclave.hpp"

namespace {

using namespace kavori;

// One item, in memory.
class OneItemStore final : public SecureStore {
 public:
  std::optional<Bytes> item;
  // Set by the tagged write and by replace, cleared by remove. The untagged write and add leave it
  // as it was.
  std::optional<std::string> tag;

  asio::awaitable<std::optional<Bytes>> read(std::string_view) override { co_return item; }
  asio::awaitable<void> write(ByteView value, std::string_view) override {
    item = Bytes(value.begin(), value.end());
    co_return;
  }
  asio::awaitable<void> write(ByteView value, std::string_view, std::string_view newTag) override {
    item = Bytes(value.begin(), value.end());
    tag = std::string(newTag);
    co_return;
  }
  asio::awaitable<bool> replace(ByteView value, std::string_view,
                                std::optional<std::string_view> ifTagged,
                                std::string_view newTag) override {
    // Without an item nothing is replaced. When ifTagged is given, the stored tag must equal it,
    // and an item without a tag matches none; when it is absent, any item is replaced. A refusal
    // changes neither the item nor the tag.
    if (!item || (ifTagged && tag != *ifTagged)) co_return false;
    item = Bytes(value.begin(), value.end());
    tag = std::string(newTag);
    co_return true;
  }
  asio::awaitable<void> remove(std::string_view) override {
    item.reset();
    tag.reset();
    co_return;
  }
  asio::awaitable<bool> add(ByteView value, std::string_view) override {
    if (item) co_return false;
    item = Bytes(value.begin(), value.end());
    co_return true;
  }
};

struct Rig {
  Rig() { UnifiedLog::install(std::make_shared<fuzz::DroppingLogSink>()); }
  asio::io_context io;
  testing::TestSecureEnclave device;
};

using kavori::fuzz::check;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Built on the first input and reused, so the log sink and the test device are set up once. The
  // store below is new for each input, so no item carries over.
  static Rig rig;
  auto secure = std::make_shared<OneItemStore>();
  // Input of size zero makes an empty item, which is different from having no item. The tag starts
  // unset.
  secure->item = Bytes(data, data + size);
  SessionStore store(secure, rig.device.enclave);

  const SessionLoad loaded = testing::runAsync(rig.io, store.load());
  // Both other outcomes, none and unreadable, are valid ends for arbitrary bytes.
  if (loaded.kind() != SessionLoad::Case::present) return 0;
  const Session& session = *loaded.session();
  try {
    testing::runAsync(rig.io, store.save(session));
  } catch (const EncodingError&) {
    // A date that no JSON number carries cannot have been read.
    std::abort();
  }
  // The tag was unset before the save, so a match proves that save wrote it and derived it from
  // this session.
  check(secure->tag == SessionStore::fenceTag(session));
  const SessionLoad again = testing::runAsync(rig.io, store.load());
  // Compares the whole load result, so a session that comes back as unreadable fails as well as
  // one with a changed field.
  check(again == loaded);
  return 0;
}
