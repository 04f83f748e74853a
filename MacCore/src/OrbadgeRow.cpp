#include "MacCore/OrbadgeRow.hpp"

#include <string_view>
#include <vector>

#include "platform/Unicode.hpp"

namespace kavori {

std::string OrbadgeRow::detailOf(const std::optional<std::string>& jobTitle,
                                 const std::optional<std::string>& email) {
  if (jobTitle && !jobTitle->empty()) return *jobTitle;
  return email.value_or(std::string());
}

std::string OrbadgeRow::initials() const {
  // Only the space separates words: "acme\tcorp" is one word.
  std::vector<std::string_view> words;
  const std::string_view name = organization;
  for (std::size_t at = 0; at < name.size();) {
    const std::size_t end = std::min(name.find(' ', at), name.size());
    if (end > at) words.push_back(name.substr(at, end - at));
    at = end + 1;
  }
  if (words.empty()) return {};
  std::string letters = firstCharacter(words.front());
  if (words.size() > 1) letters += firstCharacter(words.back());
  return uppercased(letters);
}

bool OrbadgeRow::sortsBefore(const OrbadgeRow& other, const LocalizedCollator& collation) const {
  if (const auto order = collation.compare(organization, other.organization); order != 0) {
    return order < 0;
  }
  if (const auto order = collation.compare(detail, other.detail); order != 0) return order < 0;
  // std::string compares as unsigned bytes, which for UTF-8 is code-point order.
  return id < other.id;
}

bool OrbadgeRow::sortsBefore(const OrbadgeRow& other) const {
  return sortsBefore(other, LocalizedCollator::current());
}

}  // namespace kavori
