#include "platform/GraphQLError.hpp"

namespace kavori {

std::optional<std::string> GraphQLError::message() const {
  if (!entry_.is_object()) return std::nullopt;
  const auto it = entry_.find("message");
  if (it == entry_.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::vector<GraphQLError::PathComponent> GraphQLError::path() const {
  std::vector<PathComponent> components;
  if (!entry_.is_object()) return components;
  const auto it = entry_.find("path");
  if (it == entry_.end() || !it->is_array()) return components;
  for (const auto& component : *it) {
    if (component.is_string()) {
      components.emplace_back(component.get<std::string>());
    } else if (component.is_number_integer()) {
      // An index too large for a signed integer is no index of any list.
      if (component.is_number_unsigned() &&
          component.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) {
        continue;
      }
      components.emplace_back(component.get<std::int64_t>());
    }
  }
  return components;
}

std::optional<std::string> GraphQLError::code() const {
  if (!entry_.is_object()) return std::nullopt;
  const auto extensions = entry_.find("extensions");
  if (extensions == entry_.end() || !extensions->is_object()) return std::nullopt;
  const auto code = extensions->find("code");
  if (code == extensions->end() || !code->is_string()) return std::nullopt;
  return code->get<std::string>();
}

}  // namespace kavori
