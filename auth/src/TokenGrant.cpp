/*
 * Posts a form to the token endpoint with a DPoP proof made for that request, and turns the answer
 * into tokens or an exception. A 200 body must decode in full or DecodingError is thrown; another
 * status becomes a TokenGrantRefusal, whose body is read leniently because it may not be JSON. Two
 * time sources are used: clock_ dates the proof, now_ dates the receipt of the tokens.
 */
#include "auth/TokenGrant.hpp"

#include <nlohmann/json.hpp>

#include <cmath>
#include <string>
#include <string_view>

#include "auth/AuthError.hpp"
#include "auth/DPoPProof.hpp"
#include "auth/OAuthClient.hpp"
#include "auth/TokenGrantRefusal.hpp"
#include "platform/DecodingError.hpp"
#include "platform/Error.hpp"
#include "platform/JSONDecoding.hpp"

namespace kavori {

namespace {

using Json = JSONDecoding::Json;

// No token lives longer than this; a longer "expires_in" is a broken answer,
// and its date would leave the range that dates are written in.
constexpr TimeInterval longestTokenLifetime = 10 * 365.25 * 86400;

// Decoding as the platform's JSON decoder does it: the same failures with
// the same coding paths.
class ObjectReader {
 public:
  // The root is checked here, so the readers below can look members up without asking again
  // whether they have an object.
  explicit ObjectReader(ByteView body) : json_(JSONDecoding::parse(body)) {
    JSONDecoding::object(json_, {});
  }

  std::string string(const std::string& key) const {
    return JSONDecoding::string(required(key, "String"), {key});
  }

  std::optional<std::string> optionalString(const std::string& key) const {
    return JSONDecoding::optionalString(json_, key, {});
  }

  double number(const std::string& key) const {
    return JSONDecoding::number(required(key, "Double"), {key});
  }

 private:
  // A missing member is named by its coding key's full description, as the
  // decoder names it for these answers.
  const Json& required(const std::string& key, std::string_view type) const {
    // A member that is present but null passes this check and is left to the shared helper below.
    if (!json_.contains(key)) {
      throw DecodingError::keyNotFound(key, {},
                                       "No value associated with key CodingKeys(stringValue: \"" +
                                           key + "\", intValue: nil) (\"" + key + "\").");
    }
    return JSONDecoding::required(json_, key, type, {});
  }

  Json json_;
};

struct TokenResponse {
  std::string accessToken;
  std::optional<std::string> refreshToken;
  TimeInterval expiresIn = 0;

  static TokenResponse decoded(ByteView body) {
    const ObjectReader reader(body);
    // Braced initialisers run left to right, so of several bad members the first in this order is
    // the one reported.
    TokenResponse response{reader.string("access_token"), reader.optionalString("refresh_token"),
                           reader.number("expires_in")};
    // Both ends are allowed: 0 gives a token that expires on receipt, and the upper limit is
    // 315,576,000 seconds.
    if (!std::isfinite(response.expiresIn) || response.expiresIn < 0 ||
        response.expiresIn > longestTokenLifetime) {
      throw DecodingError::dataCorrupted({"expires_in"},
                                         "The token lifetime is not between zero and ten years.");
    }
    return response;
  }
};

struct ErrorResponse {
  std::optional<std::string> error;
  std::optional<std::string> errorDescription;

  // Neither text when the body is no error object.
  static ErrorResponse decoded(ByteView body) {
    try {
      const ObjectReader reader(body);
      // The code is required and the description is not: a body with only "error_description"
      // throws here and gives neither text.
      return {reader.string("error"), reader.optionalString("error_description")};
    } catch (const DecodingError&) {
      return {};
    }
  }
};

}  // namespace

TokenGrant::TokenGrant(const URL& authBaseURL, std::shared_ptr<HTTPClient> urlSession, Now now,
                       std::shared_ptr<const Clock> clock, std::shared_ptr<RandomSource> random)
    : tokenEndpoint_(OAuthClient::tokenEndpoint(authBaseURL)),
      urlSession_(std::move(urlSession)),
      now_(std::move(now)),
      clock_(std::move(clock)),
      random_(std::move(random)) {}

asio::awaitable<GrantedTokens> TokenGrant::send(FormFields fields, SessionKey key,
                                                std::optional<TimeInterval> timeout) const {
  HTTPRequest request("POST", tokenEndpoint_);
  request.timeout = timeout.value_or(defaultTimeout);
  request.setHeader("Content-Type", "application/x-www-form-urlencoded");
  // The proof names the same method and endpoint as the request, and takes a new identifier on
  // each call. No access token is presented, hence the nullopt.
  const DPoPProof proof(key, "POST", tokenEndpoint_, std::nullopt, clock_->now(),
                        random_->uuid().uuidString());
  request.setHeader(DPoPProof::headerName, proof.jwt());
  request.body = FormBody::encoded(fields);

  std::optional<HTTPResponse> answer;
  try {
    answer = co_await urlSession_->send(std::move(request));
  } catch (const URLError& error) {
    // Only a timeout is translated; other transport errors pass on unchanged.
    if (error.code() == URLError::timedOut) throw AuthError::networkTimeout();
    throw;
  }

  if (answer->status == 200) {
    const TokenResponse tokens = TokenResponse::decoded(answer->body);
    // One reading serves both dates, so an "expires_in" of 3600 puts the expiry exactly 3600
    // seconds after the returned receipt time.
    const Date receivedAt = now_();
    co_return GrantedTokens{tokens.accessToken, tokens.refreshToken,
                            receivedAt.addingTimeInterval(tokens.expiresIn), receivedAt};
  }
  const ErrorResponse refusal = ErrorResponse::decoded(answer->body);
  throw TokenGrantRefusal(answer->status, refusal.error, refusal.errorDescription);
}

}  // namespace kavori
