#pragma once

#include <gtest/gtest.h>

#include <asio/io_context.hpp>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <deque>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AppFoundation/Base64URL.hpp"
#include "GraphQLClient/KavoriGraphQL.hpp"
#include "auth/RequestAuthorization.hpp"
#include "auth/SessionKey.hpp"
#include "platform/CurlHTTPClient.hpp"
#include "platform/HostInfo.hpp"
#include "platform/Log.hpp"
#include "testing/Async.hpp"
#include "testing/CaptureLogSink.hpp"
#include "testing/FixedRandom.hpp"
#include "testing/JWT.hpp"
#include "testing/ManualClock.hpp"
#include "testing/RecordingHTTPClient.hpp"
#include "testing/TempDir.hpp"
#include "testing/TestHTTPServer.hpp"

namespace kavori {

using testing::jwtPart;

// The session owner as a script: token outcomes handed out in turn (the
// last one again once the script runs out), with every call counted.
class ScriptedAuthorization final : public RequestAuthorization {
 public:
  explicit ScriptedAuthorization(SessionKey key) : key_(std::move(key)) {}

  const SessionKey& key() const { return key_; }
  TokenOutcome token(std::string accessToken) const {
    return TokenOutcome::token(std::move(accessToken), key_);
  }

  // What tokenOutcome() answers, in turn; "access-1" until told otherwise.
  void answerTokens(std::vector<TokenOutcome> outcomes) {
    std::lock_guard lock(mutex_);
    tokens_.assign(outcomes.begin(), outcomes.end());
  }
  // What tokenAfterForcedRefresh() answers; a refresh also makes its token
  // the one tokenOutcome() hands out from then on.
  void answerRefreshes(std::vector<TokenOutcome> outcomes) {
    std::lock_guard lock(mutex_);
    refreshes_.assign(outcomes.begin(), outcomes.end());
  }

  asio::awaitable<TokenOutcome> tokenOutcome() override {
    std::lock_guard lock(mutex_);
    ++tokenCalls;
    co_return next(tokens_);
  }
  asio::awaitable<TokenOutcome> tokenAfterForcedRefresh() override {
    std::lock_guard lock(mutex_);
    ++refreshCalls;
    TokenOutcome outcome = next(refreshes_);
    if (outcome.kind() == TokenOutcome::Case::token) tokens_ = {outcome};
    co_return outcome;
  }
  asio::awaitable<void> rejectSession() override {
    std::lock_guard lock(mutex_);
    ++rejections;
    co_return;
  }

  int tokenCalls = 0;
  int refreshCalls = 0;
  int rejections = 0;

 private:
  static TokenOutcome next(std::deque<TokenOutcome>& script) {
    TokenOutcome outcome = script.front();
    if (script.size() > 1) script.pop_front();
    return outcome;
  }

  std::mutex mutex_;
  SessionKey key_;
  std::deque<TokenOutcome> tokens_{token("access-1")};
  std::deque<TokenOutcome> refreshes_{token("access-2")};
};

// The facade over a scripted session owner, against the loopback server
// (the real URL session) or a recording double, with virtual time for the
// proofs and numbered UUIDs for their identifiers.
class GraphQLTest : public ::testing::Test {
 protected:
  template <class T>
  T run(asio::awaitable<T> call) {
    return testing::runAsync(io, std::move(call));
  }

  KavoriGraphQL facade(std::shared_ptr<HTTPClient> session, const URL& apiBase) {
    return KavoriGraphQL(KavoriGraphQL::endpoint(apiBase), authorization, cache,
                         {std::move(session), clock, random, host});
  }

  // Checks request bodies against the schema with the generator's
  // validator; "" when all are valid, else what it said.
  static std::string schemaErrors(const std::vector<std::string>& bodies) {
    const testing::TempDir dir;
    std::string command = std::string(KAVORI_NODE) + " " + KAVORI_GRAPHQL_VALIDATOR;
    for (std::size_t i = 0; i < bodies.size(); ++i) {
      const auto path = dir.path() / ("body" + std::to_string(i) + ".json");
      std::ofstream(path) << bodies[i];
      command += " " + path.string();
    }
    command += " 2>&1";
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return "the validator did not start";
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
    const int status = ::pclose(pipe);
    return status == 0 ? "" : output.empty() ? "the validator failed" : output;
  }

  // An answer with a JSON body, for the recording session.
  static HTTPResponse jsonAnswer(const nlohmann::json& body, std::int64_t status = 200) {
    return HTTPResponse{status, {{"Content-Type", "application/json"}}, bytesOf(body.dump())};
  }
  // The variables of a captured body.
  static nlohmann::json variablesOf(const HTTPRequest& request) {
    return nlohmann::json::parse(textOf(request.body)).value("variables", nlohmann::json());
  }

  // The "graphql" log lines, each as level and redacted text.
  std::vector<std::pair<LogLevel, std::string>> graphQLLines() {
    std::vector<std::pair<LogLevel, std::string>> lines;
    for (const auto& record : logs.sink().records("graphql")) {
      lines.emplace_back(record.level, record.redacted());
    }
    return lines;
  }

  testing::ScopedLogCapture logs;
  asio::io_context io;
  std::optional<WorkerPool> pool{std::in_place, 2};
  std::shared_ptr<CurlHTTPClient> curl = std::make_shared<CurlHTTPClient>(*pool);
  std::shared_ptr<testing::RecordingHTTPClient> recorder =
      std::make_shared<testing::RecordingHTTPClient>();
  testing::TestHTTPServer server;
  std::shared_ptr<testing::ManualClock> clock = std::make_shared<testing::ManualClock>(io);
  std::shared_ptr<testing::FixedRandom> random = std::make_shared<testing::FixedRandom>();
  std::shared_ptr<FixedHostInfo> host = std::make_shared<FixedHostInfo>();
  std::shared_ptr<ScriptedAuthorization> authorization =
      std::make_shared<ScriptedAuthorization>(SessionKey::mint(false));
  std::shared_ptr<GraphQLOfflineCache> cache = GraphQLOfflineCache::inMemory(clock);
  KavoriGraphQL graphQL = facade(curl, server.url("/api/"));
  KavoriGraphQL recorded = facade(recorder, *URL::parse("https://api.kavori.test/v1"));
};

}  // namespace kavori
