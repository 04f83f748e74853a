#pragma once

#include <exception>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/GraphQLError.hpp"

namespace kavori {

// Whether an answer with `hasData` and `errors` may be used, under `strict`
// or not; throws GraphQLClientError (graphQL or missingData) when not, and
// logs under "graphql" what it decides, naming the operation by `label`.
void checkOperationResult(bool hasData, const std::vector<GraphQLError>& errors,
                          std::string_view label, bool strict);

// The data of an answer, or the GraphQLClientError it stands for. An error at
// a root field always fails; errors below the root only under `strict` (else
// they are logged and the data, with those fields missing, is used).
template <class Data>
Data mapOperationResult(std::optional<Data> data, const std::vector<GraphQLError>& errors,
                        std::string_view label, bool strict) {
  checkOperationResult(data.has_value(), errors, label, strict);
  return std::move(*data);
}

// The final form of a failure to send an operation or to map its answer,
// logged under `label` (a cancellation and a GraphQLClientError are not):
// a cancellation of any kind becomes CancellationError, a GraphQLClientError
// stays as it is, an HTTPStatusFailure and every other failure become
// transport, and an answer without a body missingData. Never throws.
std::exception_ptr mapTransportFailure(const std::exception_ptr& failure, std::string_view label);

}  // namespace kavori
