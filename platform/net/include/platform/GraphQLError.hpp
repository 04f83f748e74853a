#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace kavori {

// One entry of an answer's top-level "errors" list, kept as the server sent
// it; the readers take only what has the expected kind.
class GraphQLError {
 public:
  using PathComponent = std::variant<std::string, std::int64_t>;

  explicit GraphQLError(nlohmann::json entry) : entry_(std::move(entry)) {}

  const nlohmann::json& entry() const { return entry_; }

  // "message" when it is a text.
  std::optional<std::string> message() const;
  // The field names and list indexes of "path", in order; components of any
  // other kind are left out.
  std::vector<PathComponent> path() const;
  // "code" of the "extensions" object when it is a text.
  std::optional<std::string> code() const;

  bool operator==(const GraphQLError&) const = default;

 private:
  nlohmann::json entry_;
};

}  // namespace kavori
