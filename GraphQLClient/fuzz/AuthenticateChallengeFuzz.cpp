// The "WWW-Authenticate" fields of a 401: the DPoP refusal they name, or
// none. Each line of the input is one field's value.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "GraphQLClient/DPoPChallenge.hpp"
#include "fuzz/Check.hpp"

namespace {

using namespace kavori;

using kavori::fuzz::check;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  HTTPResponse answer;
  answer.status = 401;
  std::size_t start = 0;
  while (start <= input.size()) {
    const auto end = std::min(input.find('\n', start), input.size());
    answer.headers.emplace_back("WWW-Authenticate", std::string(input.substr(start, end - start)));
    start = end + 1;
  }
  const auto challenge = parseDPoPChallenge(answer);

  // Several fields are one list.
  std::string joined;
  for (std::size_t i = 0; i < answer.headers.size(); ++i) {
    if (i > 0) joined += ", ";
    joined += answer.headers[i].second;
  }
  check(parseDPoPChallenge(joined) == challenge);

  for (const std::string& piece : splitAuthenticateChallenges(joined)) {
    check(!piece.empty());
    check(piece.front() != ' ' && piece.front() != '\t');
    check(piece.back() != ' ' && piece.back() != '\t');
  }
  return 0;
}
