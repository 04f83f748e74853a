#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "graphql-schema/generated/Objects.hpp"

// How the clients read the typed error entries of a mutation payload. Pure
// functions over the generated entry types: the transport maps their results
// into its own errors.
namespace kavori::GraphQLSchema {

// What one error entry says: its typename ("unknown" when it has none), its
// code when the entry's type implements Error and the document selects the
// code, and its field when it is a MalformedInputError whose field the
// document selects.
struct PayloadError {
  std::string type;
  std::optional<std::string> code;
  std::optional<std::string> field;

  // An expired challenge, told by the exact typename of the schema's object.
  bool isChallengeExpired() const { return type == Objects::ChallengeExpiredError.typeName; }
  bool operator==(const PayloadError&) const = default;
};

template <class Entry>
PayloadError readPayloadError(const Entry& entry) {
  PayloadError error{entry.typeName().value_or("unknown"), std::nullopt, std::nullopt};
  if constexpr (requires { entry.asError_Interface()->code(); }) {
    if (auto view = entry.asError_Interface()) error.code = view->code();
  }
  if constexpr (requires { entry.asMalformedInputError()->field(); }) {
    if (auto view = entry.asMalformedInputError()) error.field = view->field();
  }
  return error;
}

// The first entry decides; later entries are not reported. Nothing for an
// absent or empty list.
template <class Entry>
std::optional<PayloadError> firstPayloadError(const std::optional<std::vector<Entry>>& errors) {
  if (!errors || errors->empty()) return std::nullopt;
  return readPayloadError(errors->front());
}

// The message rule: per entry in order, its message when its type implements
// Error, else its typename, else "unknown".
template <class Entry>
std::vector<std::string> payloadErrorMessages(const std::vector<Entry>& errors) {
  std::vector<std::string> messages;
  messages.reserve(errors.size());
  for (const Entry& entry : errors) {
    if (auto view = entry.asError_Interface()) {
      messages.push_back(view->message());
    } else {
      messages.push_back(entry.typeName().value_or("unknown"));
    }
  }
  return messages;
}

// A payload that carries neither error entries nor its success field.
struct MissingPayloadData {
  bool operator==(const MissingPayloadData&) const = default;
};

// The reading of a mutation payload: its first error entry when the list has
// any (errors win over a success field in the same payload), else its
// success field, else missing data.
template <class Value>
using PayloadReading = std::variant<Value, PayloadError, MissingPayloadData>;

template <class Entry, class Value>
PayloadReading<Value> readPayload(const std::optional<std::vector<Entry>>& errors,
                                  std::optional<Value> success) {
  if (auto error = firstPayloadError(errors)) return *std::move(error);
  if (success) return *std::move(success);
  return MissingPayloadData{};
}

}  // namespace kavori::GraphQLSchema
