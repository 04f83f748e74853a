#include "auth/TokenRevocation.hpp"

#include <exception>
#include <optional>

#include "AppFoundation/Log.hpp"
#include "AppFoundation/TaskTeardown.hpp"
#include "auth/FormBody.hpp"
#include "platform/Error.hpp"

namespace kavori {

namespace {

const Logger& logger() {
  static const Logger instance = Log::logger("TokenRevocation");
  return instance;
}

std::string typeNameOf(const std::exception& error) {
  if (const auto* ours = dynamic_cast<const Error*>(&error)) return ours->typeName();
  return shortTypeName(typeid(error));
}

}  // namespace

TokenRevocation::TokenRevocation(URL endpoint, std::string clientId,
                                 std::shared_ptr<HTTPClient> urlSession)
    : endpoint_(std::move(endpoint)),
      clientId_(std::move(clientId)),
      urlSession_(std::move(urlSession)) {}

asio::awaitable<void> TokenRevocation::revoke(std::string refreshToken) {
  HTTPRequest request("POST", endpoint_);
  request.timeout = timeout;
  request.setHeader("Content-Type", "application/x-www-form-urlencoded");
  request.body = FormBody::encoded({{"token", std::move(refreshToken)},
                                    {"token_type_hint", "refresh_token"},
                                    {"client_id", clientId_}});

  std::optional<std::int64_t> status;
  try {
    const HTTPResponse answer = co_await urlSession_->send(std::move(request));
    status = answer.status;
  } catch (const std::exception& error) {
    if (!isTaskTeardown(error)) logger().error("Revocation failed: {}", {pub(typeNameOf(error))});
  } catch (...) {
    logger().error("Revocation failed: {}", {pub("unknown")});
  }
  if (status && (*status < 200 || *status > 299)) {
    logger().error("Revocation rejected: HTTP {}", {pub(std::to_string(*status))});
  }
}

}  // namespace kavori
