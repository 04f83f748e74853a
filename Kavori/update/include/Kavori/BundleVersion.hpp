#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace kavori {

// A bundle's version as the updater compares them: the short version
// ("1.4.2") and then the build number ("118"), each a dotted list of decimal
// numbers, compared number by number, a missing number counting as 0
// ("1.4" is "1.4.0").
class BundleVersion {
 public:
  // Nothing unless both are one or more numbers of at most 18 digits joined
  // by single dots.
  static std::optional<BundleVersion> parse(std::string_view shortVersion, std::string_view build);

  std::strong_ordering operator<=>(const BundleVersion& other) const;
  bool operator==(const BundleVersion& other) const {
    return (*this <=> other) == std::strong_ordering::equal;
  }

 private:
  BundleVersion(std::vector<std::uint64_t> version, std::vector<std::uint64_t> build)
      : version_(std::move(version)), build_(std::move(build)) {}

  std::vector<std::uint64_t> version_;
  std::vector<std::uint64_t> build_;
};

}  // namespace kavori
