#include "Kavori/BundleVersion.hpp"

#include <algorithm>

namespace kavori {
namespace {

std::optional<std::vector<std::uint64_t>> numbers(std::string_view text) {
  std::vector<std::uint64_t> out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = std::min(text.find('.', start), text.size());
    const std::string_view piece = text.substr(start, dot - start);
    // 18 digits always fit, so no number can overflow.
    if (piece.empty() || piece.size() > 18 ||
        !std::all_of(piece.begin(), piece.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      return std::nullopt;
    }
    std::uint64_t value = 0;
    for (const char c : piece) value = value * 10 + static_cast<std::uint64_t>(c - '0');
    out.push_back(value);
    if (dot == text.size()) return out;
    start = dot + 1;
  }
}

std::strong_ordering compare(const std::vector<std::uint64_t>& a,
                             const std::vector<std::uint64_t>& b) {
  for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
    const std::uint64_t x = i < a.size() ? a[i] : 0;
    const std::uint64_t y = i < b.size() ? b[i] : 0;
    if (x != y) return x <=> y;
  }
  return std::strong_ordering::equal;
}

}  // namespace

std::optional<BundleVersion> BundleVersion::parse(std::string_view shortVersion,
                                                  std::string_view build) {
  auto version = numbers(shortVersion);
  auto buildNumbers = numbers(build);
  if (!version || !buildNumbers) return std::nullopt;
  return BundleVersion(std::move(*version), std::move(*buildNumbers));
}

std::strong_ordering BundleVersion::operator<=>(const BundleVersion& other) const {
  const auto byVersion = compare(version_, other.version_);
  return byVersion != std::strong_ordering::equal ? byVersion : compare(build_, other.build_);
}

}  // namespace kavori
