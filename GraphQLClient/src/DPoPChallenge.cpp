#include "GraphQLClient/DPoPChallenge.hpp"

#include <cctype>

namespace kavori {
namespace {

bool isWhiteSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

std::string_view trimmedOfSpacesAndTabs(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// The value cut at commas outside double quotes; every quote switches
// between inside and outside and stays in its piece.
std::vector<std::string_view> piecesOutsideQuotes(std::string_view value) {
  std::vector<std::string_view> pieces;
  bool quoted = false;
  std::size_t start = 0;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '"') {
      quoted = !quoted;
    } else if (value[i] == ',' && !quoted) {
      pieces.push_back(value.substr(start, i - start));
      start = i + 1;
    }
  }
  pieces.push_back(value.substr(start));
  return pieces;
}

std::string_view scheme(std::string_view challenge) {
  std::size_t end = 0;
  while (end < challenge.size() && !isWhiteSpace(challenge[end])) ++end;
  return challenge.substr(0, end);
}

bool isDPoPScheme(std::string_view name) {
  constexpr std::string_view dpop = "dpop";
  if (name.size() != dpop.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(name[i])) != dpop[i]) return false;
  }
  return true;
}

// The quoted value of the challenge's auth-param named exactly "error": the
// parameters are read as name=value pairs, so neither another parameter
// whose name ends in "error" nor a quoted value that holds the text counts.
// An unquoted value, or one without its closing quote, is none.
std::optional<std::string_view> errorParameter(std::string_view challenge) {
  const std::string_view parameters = challenge.substr(scheme(challenge).size());
  for (const std::string_view piece : piecesOutsideQuotes(parameters)) {
    const std::string_view parameter = trimmedOfSpacesAndTabs(piece);
    const auto equals = parameter.find('=');
    if (equals == std::string_view::npos) continue;
    if (trimmedOfSpacesAndTabs(parameter.substr(0, equals)) != "error") continue;
    const std::string_view value = trimmedOfSpacesAndTabs(parameter.substr(equals + 1));
    if (value.size() < 2 || value.front() != '"') return std::nullopt;
    const auto closing = value.find('"', 1);
    if (closing == std::string_view::npos) return std::nullopt;
    return value.substr(1, closing - 1);
  }
  return std::nullopt;
}

bool sameFieldName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool opensChallenge(std::string_view piece) {
  std::size_t end = 0;
  while (end < piece.size() && !isWhiteSpace(piece[end]) && piece[end] != '=') ++end;
  if (end == 0) return false;
  return end == piece.size() || isWhiteSpace(piece[end]);
}

std::vector<std::string> splitAuthenticateChallenges(std::string_view value) {
  std::vector<std::string> challenges;
  for (const std::string_view piece : piecesOutsideQuotes(value)) {
    const std::string_view trimmed = trimmedOfSpacesAndTabs(piece);
    if (trimmed.empty()) continue;
    if (challenges.empty() || opensChallenge(trimmed)) {
      challenges.emplace_back(trimmed);
    } else {
      challenges.back() += ", ";
      challenges.back() += trimmed;
    }
  }
  return challenges;
}

std::optional<DPoPChallenge> parseDPoPChallenge(std::string_view headerValue) {
  for (const std::string& challenge : splitAuthenticateChallenges(headerValue)) {
    if (!isDPoPScheme(scheme(challenge))) continue;
    const auto error = errorParameter(challenge);
    if (error == "invalid_token") return DPoPChallenge::invalidToken;
    if (error == "invalid_dpop_proof") return DPoPChallenge::invalidDPoPProof;
    return std::nullopt;
  }
  return std::nullopt;
}

std::optional<DPoPChallenge> parseDPoPChallenge(const HTTPResponse& answer) {
  // Several fields of the name are one comma-separated list, joined in
  // place: an answer may bring any number of fields.
  std::optional<std::string> value;
  for (const auto& [name, fieldValue] : answer.headers) {
    if (!sameFieldName(name, "WWW-Authenticate")) continue;
    if (value) {
      value->append(", ").append(fieldValue);
    } else {
      value = fieldValue;
    }
  }
  if (!value) return std::nullopt;
  return parseDPoPChallenge(*value);
}

}  // namespace kavori
