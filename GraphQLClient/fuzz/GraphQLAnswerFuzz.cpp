// The server's answers to every operation the app sends, through the
// executor and each client's reading of its data: a value, or one of the
// failures the clients name, and nothing else.
//
// Input: one byte choosing the operation, then the body of every answer.
#include <asio/io_context.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>

#include "GraphQLClient/GraphQLAppMetadataClient.hpp"
#include "GraphQLClient/GraphQLClientError.hpp"
#include "GraphQLClient/GraphQLDeviceClient.hpp"
#include "GraphQLClient/GraphQLOfflineCache.hpp"
#include "GraphQLClient/GraphQLPasskeyRegistrationClient.hpp"
#include "GraphQLClient/GraphQLPersonClient.hpp"
#include "GraphQLClient/GraphQLPersonalPasskeyClient.hpp"
#include "GraphQLClient/KavoriGraphQL.hpp"
#include "Passkeys/PasskeyRegistrationError.hpp"
#include "auth/RequestAuthorization.hpp"
#include "device/MarkDeviceSeenError.hpp"
#include "fuzz/DroppingLogSink.hpp"
#include "platform/HostInfo.hpp"
#include "platform/Log.hpp"
#include "testing/Async.hpp"
#include "testing/FixedRandom.hpp"
#include "testing/ManualClock.hpp"
#include "testing/RecordingHTTPClient.hpp"

namespace {

using namespace kavori;

// A session that always has a token.
class SignedIn final : public RequestAuthorization {
 public:
  explicit SignedIn(SessionKey key) : key_(std::move(key)) {}
  asio::awaitable<TokenOutcome> tokenOutcome() override {
    co_return TokenOutcome::token("access", key_);
  }
  asio::awaitable<TokenOutcome> tokenAfterForcedRefresh() override {
    co_return TokenOutcome::token("access", key_);
  }
  asio::awaitable<void> rejectSession() override { co_return; }

 private:
  SessionKey key_;
};

struct Rig {
  Rig() { UnifiedLog::install(std::make_shared<fuzz::DroppingLogSink>()); }
  asio::io_context io;
  std::shared_ptr<testing::ManualClock> clock = std::make_shared<testing::ManualClock>(io);
  std::shared_ptr<testing::FixedRandom> random = std::make_shared<testing::FixedRandom>();
  std::shared_ptr<SignedIn> authorization = std::make_shared<SignedIn>(SessionKey::mint(false));
  std::shared_ptr<FixedHostInfo> host = std::make_shared<FixedHostInfo>();
};

template <class T>
asio::awaitable<void> readToTheEnd(AsyncStream<T> stream) {
  for (;;) {
    const auto next = co_await stream.next();
    if (!next) break;
  }
}

PasskeyRegistrationMaterial material() {
  return {std::string(103, 'k'), std::string(43, 'c'),
          PasskeyRegistrationMaterial::AppAttestation{"key-id", "object"}};
}

// The operations, by the first byte.
asio::awaitable<void> operation(std::uint8_t which, const KavoriGraphQL& graphQL,
                                const Executor& core) {
  switch (which % 10) {
    case 0: {
      GraphQLAppMetadataClient client(graphQL);
      (void)co_await client.publishedPageOverrides();
      break;
    }
    case 1: {
      GraphQLDeviceClient client(graphQL);
      DeviceMetadata metadata;
      (void)co_await client.registerDevice("install-1", std::move(metadata));
      break;
    }
    case 2: {
      GraphQLDeviceClient client(graphQL);
      co_await client.markSeen("device-1", true);
      break;
    }
    case 3: {
      GraphQLPasskeyRegistrationClient client(
          graphQL, GraphQLPasskeyRegistrationClient::AppleAttestationMethod::macApp);
      (void)co_await client.requestPasskeyChallenge("device-1", "orbadge-1", "acme.test");
      break;
    }
    case 4: {
      GraphQLPasskeyRegistrationClient client(
          graphQL, GraphQLPasskeyRegistrationClient::AppleAttestationMethod::macApp);
      CreatePasskeyCredentialRequest request{"orbadge-1", "device-1", "acme.test", "challenge",
                                             material()};
      (void)co_await client.createPasskeyCredential(std::move(request));
      break;
    }
    case 5: {
      GraphQLPersonalPasskeyClient client(graphQL);
      (void)co_await client.requestPersonalPasskeyChallenge("device-1");
      break;
    }
    case 6: {
      GraphQLPersonalPasskeyClient client(graphQL);
      RegisterPersonalPasskeyRequest request{"device-1", "challenge", material()};
      (void)co_await client.registerPersonalPasskey(std::move(request));
      break;
    }
    case 7: {
      GraphQLPersonClient client(graphQL, core);
      co_await readToTheEnd(client.me());
      break;
    }
    case 8: {
      GraphQLPersonClient client(graphQL, core);
      co_await readToTheEnd(client.devicePasskeys("device-1"));
      break;
    }
    default: {
      GraphQLPersonClient client(graphQL, core);
      (void)co_await client.personAndListing("device-1");
      break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static Rig rig;
  auto transport = std::make_shared<testing::RecordingHTTPClient>();
  // A call sends at most two requests without a refusal.
  for (int i = 0; i < 2; ++i) {
    transport->enqueue(
        HTTPResponse{200, {{"Content-Type", "application/json"}}, Bytes(data + 1, data + size)});
  }
  const KavoriGraphQL graphQL(*URL::parse("https://api.kavori.test/v1/graphql/"), rig.authorization,
                              GraphQLOfflineCache::inMemory(rig.clock),
                              {transport, rig.clock, rig.random, rig.host});
  try {
    testing::runAsync(rig.io, operation(data[0], graphQL, rig.io.get_executor()));
  } catch (const GraphQLClientError& error) {
    (void)error.description();
  } catch (const PasskeyRegistrationError& error) {
    (void)error.description();
  } catch (const MarkDeviceSeenError& error) {
    (void)error.description();
  }
  return 0;
}
