#pragma once

#include <nlohmann/json.hpp>

#include "graphql-schema/DataDict.hpp"
#include "graphql-schema/Operation.hpp"
#include "graphql-schema/SelectionSetType.hpp"

namespace kavori::graphql {

// Executes the "data" object of an answer against a root selection set and
// returns the root's data dictionary. Type conditions are decided through the
// schema's typename table; a typename it does not hold stands for an object
// type that implements nothing.
//
// An answer that does not match the selections fails as a whole, before any
// typed value exists, with a DecodingError: keyNotFound for a non-null field
// that is missing, valueNotFound for one that is null, typeMismatch for a
// value of another kind than the field's type allows. Its coding path leads
// from the root to the offending value.
DataDict execute(const SelectionSetType& root, const nlohmann::json& data);

// The typed root value of an operation's answer.
template <GraphQLOperation Operation>
typename Operation::Data executeAnswer(const nlohmann::json& data) {
  return typename Operation::Data(execute(Operation::Data::selectionSet, data));
}

}  // namespace kavori::graphql
