/*
 * Provides the name, variable equality and hash of operations, comparing variables by their dumped
 * JSON text.
 */
#include "graphql-schema/Operation.hpp"

#include <functional>
#include <string>

namespace kavori::graphql {

std::string_view operationKindName(OperationKind kind) {
  return kind == OperationKind::query ? "query" : "mutation";
}

bool operationVariablesEqual(const std::optional<Variables>& a, const std::optional<Variables>& b) {
  if (a.has_value() != b.has_value()) return false;
  // Both are present or both missing here, so testing one is enough.
  return !a || a->dump() == b->dump();
}

std::size_t operationHash(OperationKind kind, std::string_view name,
                          const std::optional<Variables>& variables) {
  std::string material;
  material += operationKindName(kind);
  // The zero bytes separate kind from name and name from variables, so neighbouring parts cannot
  // run together.
  material += '\0';
  material += name;
  material += '\0';
  material += variables ? '1' : '0';
  if (variables) material += variables->dump();
  return std::hash<std::string>{}(material);
}

}  // namespace kavori::graphql
