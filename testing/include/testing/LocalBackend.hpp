#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Bytes.hpp"
#include "platform/URL.hpp"
#include "testing/ChildProcess.hpp"
#include "testing/TempDir.hpp"

namespace kavori::testing {

// The software phone's answer to a sign-in challenge: the raw bytes a
// passkey sheet hands over.
struct PhoneAssertion {
  Bytes credentialId;
  Bytes clientDataJSON;
  Bytes authenticatorData;
  Bytes signature;
  Bytes userHandle;
};

// What the back end's relying party said of an assertion.
struct RelyingPartyVerdict {
  bool verified = false;
  // Why it refused; empty when verified.
  std::string error;
  // The passkey's Orbadge and device, when verified.
  std::string orbadgeId;
  std::string deviceId;
};

// The local back end (testing/backend/server.mjs) for one test: the token
// endpoint, the GraphQL API and a relying party, on a free port of
// 127.0.0.1, over a fresh state folder made from the seed, with its test
// hooks. Started by the constructor, which returns once it listens; stopped
// and its folder removed when the object goes.
//
//   LocalBackend backend;
//   AuthOverHTTP auth(backend.authBaseURL(), ...);
//   auto assertion = backend.phoneAssertion(challenge);   // the person's phone
//
// The calls below block the calling thread; none may run on a core
// executor that the server's answers depend on.
class LocalBackend {
 public:
  struct Options {
    // A refresh answers a new refresh token and the one it used stops
    // working (by default a refresh token stays good until revoked).
    bool rotateRefreshTokens = false;
    // The same install id registered again gets a new device (by default
    // it keeps its device id and passkeys).
    bool newDeviceOnReRegistration = false;
    // Another seed than testing/backend/seed.json.
    std::optional<std::filesystem::path> seed;
  };

  // Throws std::runtime_error when the server does not start (its own
  // message is on standard error).
  LocalBackend();
  explicit LocalBackend(Options options);
  ~LocalBackend();
  LocalBackend(const LocalBackend&) = delete;
  LocalBackend& operator=(const LocalBackend&) = delete;

  const URL& authBaseURL() const { return authBaseURL_; }
  const URL& apiBaseURL() const { return apiBaseURL_; }
  // The sign-in's relying party: the auth domain the app must be
  // configured with for the phone's assertions to count.
  const std::string& authDomain() const { return authDomain_; }
  int port() const { return port_; }
  // The folder the server keeps its state in, which the software phone reads
  // its passkey from.
  std::filesystem::path stateFolder() const { return state_.path() / "backend"; }

  // The seeded phone passkey's assertion for a sign-in challenge.
  PhoneAssertion phoneAssertion(ByteView challenge) const;

  // The client data a browser writes for a sign-in at `rpId`, around a
  // challenge that the back end's relying party has just issued:
  // {"type":"webauthn.get","challenge":…,"origin":"https://<rpId>","crossOrigin":false}.
  // Its SHA-256 is the client-data hash an assertion request carries.
  std::string relyingPartyClientData(std::string_view rpId) const;
  // Checks a device passkey's assertion at `rpId` as a site would.
  RelyingPartyVerdict checkAtRelyingParty(std::string_view rpId, ByteView credentialId,
                                          ByteView userHandle, ByteView clientDataJSON,
                                          ByteView authenticatorData, ByteView signature) const;

  // Test hooks; each answers how many things it changed.
  // Every open challenge (sign-in, registration, relying party) expires.
  int expireChallenges() const;
  // Every access token issued so far expires.
  int expireAccessTokens() const;
  // Revokes the grants of the session key with this thumbprint (every grant
  // without one), with their refresh and access tokens.
  int revokeGrants(std::optional<std::string> thumbprint = std::nullopt) const;
  // Forgets a device with its passkeys.
  int forgetDevice(std::string_view deviceId) const;

 private:
  // POSTs a JSON body to a path of the server; its answer's status and body.
  std::pair<int, std::string> post(const std::string& path, const std::string& body) const;
  int hook(std::string_view name, const std::string& body) const;

  TempDir state_;
  std::optional<ChildProcess> server_;
  URL authBaseURL_;
  URL apiBaseURL_;
  std::string authDomain_;
  int port_ = 0;
};

}  // namespace kavori::testing
