#include "Passkeys/AppGroupUserDefaultsPasskeyIdentityStore.hpp"

#include <exception>
#include <string>
#include <variant>

#include "AppFoundation/FailureCase.hpp"
#include "AppFoundation/Log.hpp"
#include "Passkeys/PasskeyIdentityStoreError.hpp"
#include "platform/JSONCoder.hpp"
#include "platform/JSONDecoding.hpp"

namespace kavori {
namespace {

// The older form is told by its first byte alone, as every reader of the
// shared value does: a value that begins with white space is the current form.
constexpr std::uint8_t bareListMark = 0x5B;  // "["

PasskeyRows decodeBareList(ByteView data) {
  const JSONDecoding::Json document = JSONDecoding::parse(data);
  const auto& list = JSONDecoding::array(document, {});
  PasskeyRows rows;
  rows.credentials.reserve(list.size());
  for (std::size_t i = 0; i < list.size(); ++i) {
    rows.credentials.push_back(PasskeyRow::fromJSON(list[i], JSONDecoding::appendingIndex({}, i)));
  }
  return rows;
}

// A stored value that could not be decoded, logged back on the caller's
// executor.
struct ReadFailure {
  bool bareList;
  std::string name;
};

}  // namespace

AppGroupUserDefaultsPasskeyIdentityStore::AppGroupUserDefaultsPasskeyIdentityStore(
    std::shared_ptr<UserDefaults> defaults, WorkerPool& workers)
    : defaults_(std::move(defaults)),
      workers_(&workers),
      logger_(Log::logger("passkey-identity-store")) {}

Bytes AppGroupUserDefaultsPasskeyIdentityStore::encoded(const PasskeyRows& rows) {
  return bytesOf(encodePlatformJSON(rows.toJSON()));
}

PasskeyRows AppGroupUserDefaultsPasskeyIdentityStore::decoded(ByteView data) {
  const bool bareList = !data.empty() && data.front() == bareListMark;
  return bareList ? decodeBareList(data) : PasskeyRows::fromJSON(JSONDecoding::parse(data));
}

asio::awaitable<PasskeyRows> AppGroupUserDefaultsPasskeyIdentityStore::read() {
  auto reading = [this]() -> asio::awaitable<PasskeyRows> {
    const UserDefaults& defaults = *defaults_;
    // Decoded where it was read, while its bytes are still in that
    // processor's cache.
    auto load = [&defaults]() -> std::variant<PasskeyRows, ReadFailure> {
      const std::optional<Bytes> data = defaults.data(key);
      if (!data) return PasskeyRows::empty();
      try {
        return decoded(*data);
      } catch (const std::exception& failure) {
        const bool bareList = !data->empty() && data->front() == bareListMark;
        return ReadFailure{bareList, FailureCase(failure).name()};
      }
    };
    std::variant<PasskeyRows, ReadFailure> read = co_await workers_->run(std::move(load));
    if (auto* rows = std::get_if<PasskeyRows>(&read)) co_return std::move(*rows);
    const auto& failure = std::get<ReadFailure>(read);
    logger_.error("{} unreadable: {}",
                  {pub(failure.bareList ? "bare list" : "record"), pub(failure.name)});
    throw PasskeyIdentityStoreError::unreadable();
  };
  co_return co_await lane_.run(std::move(reading));
}

asio::awaitable<void> AppGroupUserDefaultsPasskeyIdentityStore::replaceAll(PasskeyRows rows) {
  auto replacing = [this, &rows]() -> asio::awaitable<void> {
    UserDefaults& defaults = *defaults_;
    if (rows == PasskeyRows::empty()) {
      auto removal = [&defaults] { defaults.remove(key); };
      co_await workers_->run(std::move(removal));
      co_return;
    }
    Bytes data;
    try {
      data = encoded(rows);
    } catch (const std::exception&) {
      throw PasskeyIdentityStoreError::unwritable();
    }
    auto store = [&defaults, &data] { defaults.set(key, PlistValue(std::move(data))); };
    co_await workers_->run(std::move(store));
  };
  co_await lane_.run(std::move(replacing));
}

}  // namespace kavori
