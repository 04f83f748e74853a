#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Bytes.hpp"
#include "platform/Error.hpp"

namespace kavori {

// A 128-bit universally unique identifier.
struct UUID {
  std::array<std::uint8_t, 16> bytes{};

  // Canonical text: 36 characters, upper-case hex in groups 8-4-4-4-12.
  std::string uuidString() const;
  // Parses the canonical form in either letter case; nothing otherwise.
  static std::optional<UUID> parse(std::string_view text);

  auto operator<=>(const UUID&) const = default;
};

// The system's random generator gave no bytes. `status` is its non-zero
// failure status.
class RandomGenerationError final : public Error {
 public:
  explicit RandomGenerationError(std::int32_t status) : status_(status) {}
  std::int32_t status() const { return status_; }
  std::string description() const override;

 private:
  std::int32_t status_;
};

// Randomness and fresh identifiers.
class RandomSource {
 public:
  virtual ~RandomSource() = default;
  // Cryptographically strong random bytes; RandomGenerationError when the
  // generator fails.
  virtual Bytes bytes(std::size_t count) = 0;
  // A fresh random (version 4) UUID.
  virtual UUID uuid() = 0;
};

// OpenSSL's RAND_bytes.
class SystemRandom final : public RandomSource {
 public:
  Bytes bytes(std::size_t count) override;
  UUID uuid() override;
};

}  // namespace kavori
