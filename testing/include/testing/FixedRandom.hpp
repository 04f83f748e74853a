#pragma once

#include <deque>
#include <mutex>

#include "platform/Random.hpp"

namespace kavori::testing {

// Deterministic randomness: bytes count up from a seed; UUIDs are numbered
// 00000000-0000-4000-8000-00000000000N unless queued explicitly.
class FixedRandom final : public RandomSource {
 public:
  explicit FixedRandom(std::uint8_t seed = 1) : next_(seed) {}

  Bytes bytes(std::size_t count) override {
    std::lock_guard lock(mutex_);
    Bytes out(count);
    for (auto& b : out) b = next_++;
    return out;
  }
  UUID uuid() override {
    std::lock_guard lock(mutex_);
    if (!queued_.empty()) {
      UUID u = queued_.front();
      queued_.pop_front();
      return u;
    }
    UUID u;
    u.bytes[6] = 0x40;
    u.bytes[8] = 0x80;
    const auto n = ++uuidCount_;
    for (int i = 0; i < 7; ++i) u.bytes[15 - i] = static_cast<std::uint8_t>(n >> (8 * i));
    return u;
  }
  void queueUUID(UUID u) {
    std::lock_guard lock(mutex_);
    queued_.push_back(u);
  }

 private:
  std::mutex mutex_;
  std::uint8_t next_;
  std::uint64_t uuidCount_ = 0;
  std::deque<UUID> queued_;
};

}  // namespace kavori::testing
