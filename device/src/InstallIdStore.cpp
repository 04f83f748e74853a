#include "device/InstallIdStore.hpp"

#include "AppFoundation/OneAtATime.hpp"
#include "IdentifierText.hpp"

namespace kavori {

KeychainInstallIdStore::KeychainInstallIdStore(std::shared_ptr<SecureStore> secureStore,
                                               std::shared_ptr<RandomSource> random)
    : secureStore_(std::move(secureStore)),
      random_(std::move(random)),
      turns_(std::make_shared<OneAtATime>()) {}

asio::awaitable<std::optional<std::string>> KeychainInstallIdStore::installIdIfPresent() {
  const auto item = co_await secureStore_->read(key);
  co_return identifierText(item);
}

asio::awaitable<std::string> KeychainInstallIdStore::installId() {
  // Two first calls at once would each make an identifier, and the one that
  // reporting was started with would differ from the one registered.
  const std::shared_ptr<OneAtATime> turns = turns_;
  auto turn = [this] { return storedOrMadeInstallId(); };
  co_return co_await turns->run(std::move(turn));
}

asio::awaitable<std::string> KeychainInstallIdStore::storedOrMadeInstallId() {
  const auto stored = co_await installIdIfPresent();
  if (stored) co_return *stored;

  const std::string made = random_->uuid().uuidString();
  const Bytes value = bytesOf(made);
  const bool added = co_await secureStore_->add(value, key);
  if (added) co_return made;

  // Another program stored one first: that one counts. Only an item that
  // reads as absent (empty, not UTF-8) is overwritten.
  const auto existing = co_await installIdIfPresent();
  if (existing) co_return *existing;
  co_await secureStore_->write(value, key);
  co_return made;
}

}  // namespace kavori
