#include "auth/TokenRevocation.hpp"

#include <exception>
#include <optional>

#include "AppFoundation/Log.hpp"
#include "AppFoundation/TaskTeardown.hpp"
#include "auth/FormBody.hpp"
#include "platform/Error.hpp"

namespace kavori {
namespace {

// One logger for every revocation in the process, made when the first one
// logs (several threads may get there at once).
const Logger& revocationLogger() {
  static const Logger logger = Log::logger("TokenRevocation");
  return logger;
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
    if (!isTaskTeardown(error))
      revocationLogger().error("Revocation failed: {}", {pub(errorTypeName(error))});
  } catch (...) {
    revocationLogger().error("Revocation failed: {}", {pub("unknown")});
  }
  // A status of 0 is an answer that is not HTTP: taken silently, like a 2xx.
  if (status && *status != 0 && (*status < 200 || *status > 299)) {
    revocationLogger().error("Revocation rejected: HTTP {}", {pub(std::to_string(*status))});
  }
}

}  // namespace kavori
