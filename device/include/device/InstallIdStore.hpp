#pragma once

#include <asio/awaitable.hpp>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "keychain/SecureStore.hpp"
#include "platform/Random.hpp"

namespace kavori {

class OneAtATime;

// The identifier of this installation, made on this Mac the first time it
// is asked for.
class InstallIdStore {
 public:
  virtual ~InstallIdStore() = default;

  // The install identifier, made and stored first when none exists.
  virtual asio::awaitable<std::string> installId() = 0;
};

// The install identifier as the item "org.kavori.installId": a random UUID
// in canonical upper-case text, UTF-8 without a tag. An item that is empty or
// not UTF-8 counts as absent. Keeps no copy: every call goes to the keychain.
//
// First calls of `installId` agree on one identifier: calls made through one
// store and its copies take turns, and a new identifier is only added where
// none is stored, so a program that made one first wins.
class KeychainInstallIdStore final : public InstallIdStore {
 public:
  static constexpr std::string_view key = "org.kavori.installId";

  KeychainInstallIdStore(std::shared_ptr<SecureStore> secureStore,
                         std::shared_ptr<RandomSource> random);

  asio::awaitable<std::string> installId() override;
  // The stored identifier, or nothing; never makes one.
  asio::awaitable<std::optional<std::string>> installIdIfPresent();

 private:
  // The turn's work: the stored identifier, else one made and stored.
  asio::awaitable<std::string> storedOrMadeInstallId();

  std::shared_ptr<SecureStore> secureStore_;
  std::shared_ptr<RandomSource> random_;
  std::shared_ptr<OneAtATime> turns_;
};

}  // namespace kavori
