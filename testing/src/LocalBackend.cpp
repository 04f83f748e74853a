#include "testing/LocalBackend.hpp"

#include <httplib.h>
#include <signal.h>

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace kavori::testing {
namespace {

const std::filesystem::path backendFolder = KAVORI_LOCAL_BACKEND_DIR;
const std::filesystem::path node = KAVORI_NODE;

std::string base64url(ByteView bytes) {
  return base64URLEncodeBytes(bytes, false);
}

Bytes bytesFrom(const nlohmann::json& answer, const char* member) {
  Bytes bytes;
  if (!answer.contains(member) || !answer[member].is_string() ||
      !base64URLDecodeText(answer[member].get<std::string>(), bytes)) {
    throw std::runtime_error(std::string("the phone's answer has no base64url \"") + member + "\"");
  }
  return bytes;
}

URL urlFrom(const nlohmann::json& line, const char* member) {
  const auto url = URL::parse(line.at(member).get<std::string>());
  if (!url) throw std::runtime_error(std::string("the local back end gave no URL as ") + member);
  return *url;
}

}  // namespace

LocalBackend::LocalBackend() : LocalBackend(Options{}) {}

LocalBackend::LocalBackend(Options options) {
  std::vector<std::string> arguments{(backendFolder / "server.mjs").string(),
                                     "--state",
                                     stateFolder().string(),
                                     "--port",
                                     "0",
                                     "--test-hooks"};
  if (options.rotateRefreshTokens) arguments.push_back("--rotate");
  if (options.newDeviceOnReRegistration) arguments.push_back("--new-device-on-re-registration");
  if (options.seed) {
    arguments.push_back("--seed");
    arguments.push_back(options.seed->string());
  }
  server_.emplace(node, arguments);
  // Real time only so that a server that never starts fails the test
  // instead of hanging it.
  const auto line = server_->readLine(std::chrono::seconds(60));
  if (!line) throw std::runtime_error("the local back end did not start (see its standard error)");
  const auto started = nlohmann::json::parse(*line, nullptr, false);
  if (!started.is_object())
    throw std::runtime_error("the local back end printed no JSON: " + *line);
  authBaseURL_ = urlFrom(started, "authBaseURL");
  apiBaseURL_ = urlFrom(started, "apiBaseURL");
  authDomain_ = started.at("authDomain").get<std::string>();
  port_ = started.at("port").get<int>();
}

LocalBackend::~LocalBackend() {
  if (!server_) return;
  // It stops when its input closes; the signal makes sure.
  server_->closeInput();
  ::kill(server_->pid(), SIGTERM);
  server_->wait();
}

PhoneAssertion LocalBackend::phoneAssertion(ByteView challenge) const {
  ChildProcess phone(node, {(backendFolder / "phone.mjs").string(), "--state",
                            stateFolder().string(), "--challenge", base64url(challenge)});
  phone.closeInput();
  const auto line = phone.readLine(std::chrono::seconds(60));
  const int status = phone.wait();
  if (!line || status != 0) throw std::runtime_error("the software phone did not answer");
  const auto answer = nlohmann::json::parse(*line, nullptr, false);
  return PhoneAssertion{bytesFrom(answer, "credentialId"), bytesFrom(answer, "clientDataJSON"),
                        bytesFrom(answer, "authenticatorData"), bytesFrom(answer, "signature"),
                        bytesFrom(answer, "userHandle")};
}

std::pair<int, std::string> LocalBackend::post(const std::string& path,
                                               const std::string& body) const {
  httplib::Client client("127.0.0.1", port_);
  client.set_read_timeout(60, 0);
  const auto answer = client.Post(path, body, "application/json");
  if (!answer) throw std::runtime_error("the local back end did not answer " + path);
  return {answer->status, answer->body};
}

std::string LocalBackend::relyingPartyClientData(std::string_view rpId) const {
  const auto [status, body] =
      post("/rp/challenge", nlohmann::json{{"rpId", std::string(rpId)}}.dump());
  const auto answer = nlohmann::json::parse(body, nullptr, false);
  if (status != 200 || !answer.is_object())
    throw std::runtime_error("the relying party gave no challenge");
  // Member for member as a browser writes it.
  nlohmann::ordered_json clientData;
  clientData["type"] = "webauthn.get";
  clientData["challenge"] = answer.at("challenge");
  clientData["origin"] = answer.at("origin");
  clientData["crossOrigin"] = false;
  return clientData.dump();
}

RelyingPartyVerdict LocalBackend::checkAtRelyingParty(std::string_view rpId, ByteView credentialId,
                                                      ByteView userHandle, ByteView clientDataJSON,
                                                      ByteView authenticatorData,
                                                      ByteView signature) const {
  const nlohmann::json request{{"rpId", std::string(rpId)},
                               {"credentialId", base64url(credentialId)},
                               {"userHandle", base64url(userHandle)},
                               {"clientDataJSON", base64url(clientDataJSON)},
                               {"authenticatorData", base64url(authenticatorData)},
                               {"signature", base64url(signature)}};
  const auto [status, body] = post("/rp/verify", request.dump());
  const auto answer = nlohmann::json::parse(body, nullptr, false);
  if (!answer.is_object()) throw std::runtime_error("the relying party answered no JSON");
  RelyingPartyVerdict verdict;
  verdict.verified = status == 200 && answer.value("verified", false);
  verdict.error = answer.value("error", "");
  verdict.orbadgeId = answer.value("orbadgeId", "");
  verdict.deviceId = answer.value("deviceId", "");
  return verdict;
}

int LocalBackend::hook(std::string_view name, const std::string& body) const {
  const auto [status, text] = post("/test-hooks/" + std::string(name), body);
  const auto answer = nlohmann::json::parse(text, nullptr, false);
  if (status != 200 || !answer.is_object()) {
    throw std::runtime_error("the test hook " + std::string(name) + " failed: " + text);
  }
  return answer.value("count", 0);
}

int LocalBackend::expireChallenges() const {
  return hook("expire-challenges", "{}");
}

int LocalBackend::expireAccessTokens() const {
  return hook("expire-access-tokens", "{}");
}

int LocalBackend::revokeGrants(std::optional<std::string> thumbprint) const {
  nlohmann::json body = nlohmann::json::object();
  if (thumbprint) body["thumbprint"] = *thumbprint;
  return hook("revoke-grant", body.dump());
}

int LocalBackend::forgetDevice(std::string_view deviceId) const {
  return hook("forget-device", nlohmann::json{{"deviceId", std::string(deviceId)}}.dump());
}

}  // namespace kavori::testing
