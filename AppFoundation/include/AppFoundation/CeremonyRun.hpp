#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "platform/Random.hpp"

namespace kavori {

// One attempt at a ceremony, named by a fresh random UUID in its canonical
// upper-case text form.
class CeremonyRun {
 public:
  explicit CeremonyRun(RandomSource& random) : id_(random.uuid().uuidString()) {}

  const std::string& id() const { return id_; }

  bool operator==(const CeremonyRun&) const = default;

 private:
  std::string id_;
};

}  // namespace kavori

template <>
struct std::hash<kavori::CeremonyRun> {
  std::size_t operator()(const kavori::CeremonyRun& run) const noexcept {
    return std::hash<std::string>{}(run.id());
  }
};
