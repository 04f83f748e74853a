#pragma once

// The per-user key under which the keychain encrypts every value, and the
// keepers that hold it between runs: the desktop's Secret Service, or a
// private key file beside the keychain database.

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Bytes.hpp"
#include "platform/Error.hpp"

namespace kavori {

// 32 bytes of key material, wiped from memory when the value goes.
class MasterKey {
 public:
  static constexpr std::size_t size = 32;

  // Nothing unless `bytes` holds exactly `size` bytes.
  static std::optional<MasterKey> fromBytes(ByteView bytes);

  MasterKey(const MasterKey& other) : bytes_(other.bytes_) {}
  MasterKey& operator=(const MasterKey& other);
  ~MasterKey();

  ByteView bytes() const { return bytes_; }
  bool operator==(const MasterKey& other) const;

 private:
  MasterKey() = default;
  std::array<std::uint8_t, size> bytes_{};
};

enum class MasterKeyKeeperErrorCase {
  // The keeper does not answer now (no session bus, no Secret Service, a
  // locked collection, a time-out).
  notAnswering,
  // The keeper answered, but what it holds is not a key, or it could not
  // keep one.
  failed,
};

class MasterKeyKeeperError final
    : public CaseError<MasterKeyKeeperError, MasterKeyKeeperErrorCase> {
 public:
  MasterKeyKeeperError(MasterKeyKeeperErrorCase c, std::string detail)
      : CaseError(c), detail_(std::move(detail)) {}
  static std::string_view caseName(MasterKeyKeeperErrorCase c);
  std::string description() const override;

 private:
  std::string detail_;
};

// Holds one master key between runs. Implementations are called with the
// keychain's own lock held, one call at a time.
class MasterKeyKeeper {
 public:
  virtual ~MasterKeyKeeper() = default;

  // A short stable name: recorded with the database, so that the key is
  // always looked for where it was first kept, and logged.
  virtual std::string name() const = 0;
  // The key kept, or nothing when none is kept. Throws MasterKeyKeeperError.
  virtual std::optional<MasterKey> load() = 0;
  // Keeps `key` where `load` finds it. Throws MasterKeyKeeperError.
  virtual void store(const MasterKey& key) = 0;
};

// The key as 32 raw bytes in a 0600 file. A key is only ever added, never
// replaced: `store` publishes the file atomically and leaves a key that is
// already there alone.
class FileMasterKeyKeeper final : public MasterKeyKeeper {
 public:
  explicit FileMasterKeyKeeper(std::filesystem::path file) : file_(std::move(file)) {}

  std::string name() const override { return "key file"; }
  std::optional<MasterKey> load() override;
  void store(const MasterKey& key) override;

  const std::filesystem::path& file() const { return file_; }

 private:
  std::filesystem::path file_;
};

// The key in the desktop's Secret Service (libsecret), as a password of the
// schema "org.kavori.MasterKey" whose attribute "database" names the keychain
// database it encrypts. Without a session bus it fails at once instead of
// letting D-Bus start one; every call gives up after `timeout`.
class SecretServiceMasterKeyKeeper final : public MasterKeyKeeper {
 public:
  explicit SecretServiceMasterKeyKeeper(std::string database,
                                        std::chrono::milliseconds timeout = std::chrono::seconds(5))
      : database_(std::move(database)), timeout_(timeout) {}

  std::string name() const override { return "Secret Service"; }
  std::optional<MasterKey> load() override;
  void store(const MasterKey& key) override;

 private:
  std::string database_;
  std::chrono::milliseconds timeout_;
};

}  // namespace kavori
