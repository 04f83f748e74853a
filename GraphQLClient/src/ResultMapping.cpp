#include "GraphQLClient/ResultMapping.hpp"

#include <algorithm>
#include <string>

#include "AppFoundation/Log.hpp"
#include "AppFoundation/TaskTeardown.hpp"
#include "GraphQLClient/GraphQLClientError.hpp"
#include "GraphQLClient/HTTPStatusFailure.hpp"
#include "platform/GraphQLFetchError.hpp"

namespace kavori {
namespace {

Logger logger() {
  return Log::logger("graphql");
}

}  // namespace

void checkOperationResult(bool hasData, const std::vector<GraphQLError>& errors,
                          std::string_view label, bool strict) {
  const std::size_t count = errors.size();
  if (count == 0) {
    if (hasData) return;
    logger().error("{} returned no data and no errors", {pub(label)});
    throw GraphQLClientError::missingData();
  }
  const bool atRootField = std::any_of(errors.begin(), errors.end(),
                                       [](const GraphQLError& e) { return e.path().size() == 1; });
  if (!atRootField && hasData && !strict) {
    logger().error("{} returned {} field-level error(s); returning mapped data",
                   {pub(label), pub(std::to_string(count))});
    return;
  }

  std::vector<std::string> messages;
  std::vector<std::string> codes;
  std::string joined;
  for (const GraphQLError& error : errors) {
    messages.push_back(error.message().value_or("unknown"));
    if (!joined.empty()) joined += "; ";
    joined += messages.back();
    if (auto code = error.code()) codes.push_back(std::move(*code));
  }
  logger().error("{} failed with {} error(s): {}",
                 {pub(label), pub(std::to_string(count)), priv(joined)});
  throw GraphQLClientError::graphQL(std::move(messages), std::move(codes));
}

std::exception_ptr mapTransportFailure(const std::exception_ptr& failure, std::string_view label) {
  if (isTaskTeardown(failure)) return std::make_exception_ptr(CancellationError());
  try {
    std::rethrow_exception(failure);
  } catch (const GraphQLClientError&) {
    return failure;
  } catch (const HTTPStatusFailure& status) {
    logger().error("{} HTTP {}", {pub(label), pub(std::to_string(status.status()))});
    return std::make_exception_ptr(
        GraphQLClientError::transport(std::make_exception_ptr(HTTPStatusFailure(status.status()))));
  } catch (const GraphQLFetchError& fetch) {
    if (fetch.kind() == GraphQLFetchErrorCase::noResult) {
      logger().error("{} returned no response body", {pub(label)});
      return std::make_exception_ptr(GraphQLClientError::missingData());
    }
  } catch (...) {
  }
  logger().error("{} transport failure: {}", {pub(label), pub(errorTypeName(failure))});
  return std::make_exception_ptr(GraphQLClientError::transport(failure));
}

}  // namespace kavori
