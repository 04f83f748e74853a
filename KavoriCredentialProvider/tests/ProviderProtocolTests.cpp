#include <gtest/gtest.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include <cstring>
#include <string>
#include <thread>

#include "KavoriCredentialProvider/ProviderAnswer.hpp"
#include "KavoriCredentialProvider/ProviderFrames.hpp"
#include "KavoriCredentialProvider/ProviderMessage.hpp"
#include "KavoriCredentialProvider/ProviderProtocolError.hpp"

namespace kavori {
namespace {

using Case = ProviderProtocolErrorCase;
using Reason = ProviderRequestEnd::Reason;
using nlohmann::json;

std::string header(std::uint32_t length) {
  std::string bytes(4, '\0');
  std::memcpy(bytes.data(), &length, 4);
  return bytes;
}

// What the reader makes of `input` arriving on a pipe that then ends.
std::string readFrom(const std::string& input) {
  int fds[2];
  if (::pipe(fds) != 0) throw std::runtime_error("pipe");
  std::thread writer([&input, fd = fds[1]] {
    std::size_t done = 0;
    while (done < input.size()) {
      const ssize_t wrote = ::write(fd, input.data() + done, input.size() - done);
      if (wrote <= 0) break;
      done += static_cast<std::size_t>(wrote);
    }
    ::close(fd);
  });
  struct Closer {
    int fd;
    std::thread& writer;
    ~Closer() {
      ::close(fd);
      writer.join();
    }
  } closer{fds[0], writer};
  return ProviderFrames::read(fds[0]);
}

Case readFailure(const std::string& input) {
  try {
    readFrom(input);
  } catch (const ProviderProtocolError& e) {
    EXPECT_FALSE(e.description().empty());
    return e.kind();
  }
  ADD_FAILURE() << "read a frame";
  return Case::ioFailed;
}

TEST(ProviderFrames, ReadsTheFrameItsHeaderAnnouncesAndNoMore) {
  EXPECT_EQ(readFrom(header(2) + "{}" + "trailing"), "{}");
  EXPECT_EQ(readFrom(header(0)), "");
  const std::string big(ProviderFrames::maximumLength, 'x');
  EXPECT_EQ(readFrom(header(ProviderFrames::maximumLength) + big), big);
}

TEST(ProviderFrames, EveryTruncatedOrOversizedInputIsItsOwnFailure) {
  struct Row {
    const char* what;
    std::string input;
    Case expected;
  };
  const Row rows[] = {
      {"nothing", "", Case::noRequest},
      {"part of a header", std::string("\x05\x00", 2), Case::noRequest},
      {"a header and part of its payload", header(10) + "{\"a\"", Case::shortFrame},
      {"a header alone", header(1), Case::shortFrame},
      {"one byte over the maximum", header(ProviderFrames::maximumLength + 1), Case::frameTooLong},
      {"the largest header", header(0xFFFFFFFF), Case::frameTooLong},
  };
  for (const Row& row : rows) EXPECT_EQ(readFailure(row.input), row.expected) << row.what;
}

TEST(ProviderFrames, EncodesInNativeByteOrderAndRefusesOversizedAnswers) {
  EXPECT_EQ(ProviderFrames::encode("{}"), header(2) + "{}");
  EXPECT_THROW(ProviderFrames::encode(std::string(ProviderFrames::maximumLength + 1, ' ')),
               ProviderProtocolError);
}

// A SHA-256 digest's 32 bytes: 0, 1, 2, ... 31.
const std::string hash32 = "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8";
Bytes hashBytes() {
  Bytes bytes(32);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i);
  return bytes;
}

// The request parameters of a relying party, as a caller sends them.
json listRequest() {
  return {{"request", "passkeyCredentialList"},
          {"requestParameters",
           {{"relyingPartyIdentifier", "login.example.com"},
            {"clientDataHash", hash32},
            {"allowedCredentials", {"AQ", "Ag"}}}}};
}

json pickRequest() {
  return {{"request", "provideCredential"},
          {"clientDataHash", hash32},
          {"credentialIdentity",
           {{"type", "passkey"},
            {"relyingPartyIdentifier", "login.example.com"},
            {"credentialID", "AQID"},
            {"userHandle", "BAU"},
            {"recordIdentifier", "ob-1"}}}};
}

TEST(ProviderMessage, DecodesEveryEntryPoint) {
  using M = ProviderMessage;
  EXPECT_EQ(M::decode(listRequest().dump()),
            (M{M::PasskeyCredentialList{
                PasskeyAssertionRequest{"login.example.com", hashBytes(),
                                        PasskeyAssertionRequest::AnyOf{{Bytes{1}, Bytes{2}}}}}}));
  EXPECT_EQ(M::decode(pickRequest().dump()),
            (M{M::ProvideCredential{PasskeyAssertionRequest{
                "login.example.com", hashBytes(),
                PasskeyAssertionRequest::Picked{"ob-1", Bytes{1, 2, 3}, Bytes{4, 5}}}}}));

  json noRecord = pickRequest();
  noRecord["credentialIdentity"].erase("recordIdentifier");
  const auto picked = M::decode(noRecord.dump());
  const auto& passkey = std::get<M::ProvideCredential>(picked.value).passkey;
  ASSERT_TRUE(passkey);
  EXPECT_EQ(std::get<PasskeyAssertionRequest::Picked>(passkey->passkey).recordIdentifier,
            std::nullopt);

  json password = pickRequest();
  password["credentialIdentity"] = {{"type", "password"}, {"user", "ada"}};
  EXPECT_EQ(M::decode(password.dump()), (M{M::ProvideCredential{std::nullopt}}));

  EXPECT_EQ(M::decode(R"({"request":"credentialList","serviceIdentifiers":[]})"),
            (M{M::CredentialList{}}));
  EXPECT_EQ(M::decode(R"({"request":"passkeyRegistration"})"), (M{M::PasskeyRegistration{}}));
  EXPECT_EQ(M::decode(R"({"request":"configuration"})"), (M{M::Configuration{}}));
  EXPECT_EQ(M::decode(R"({"request":"provideWithoutUserInteraction","credentialRequest":{}})"),
            (M{M::WithoutUserInteraction{}}));
}

TEST(ProviderMessage, BadInputNamesWhatIsWrong) {
  struct Row {
    std::string payload;
    Case expected;
    std::string mentions;
  };
  json noHash = listRequest();
  noHash["requestParameters"].erase("clientDataHash");
  json numberRp = listRequest();
  numberRp["requestParameters"]["relyingPartyIdentifier"] = 7;
  json notBase64 = listRequest();
  notBase64["requestParameters"]["allowedCredentials"][1] = "not base64!";
  json allowedNotArray = listRequest();
  allowedNotArray["requestParameters"]["allowedCredentials"] = "AQ";
  // A hash is signed as given, so only a digest's length is a request.
  json shortListHash = listRequest();
  shortListHash["requestParameters"]["clientDataHash"] = "AAECAw";
  json longPickHash = pickRequest();
  longPickHash["clientDataHash"] = "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8g";
  json emptyPickHash = pickRequest();
  emptyPickHash["clientDataHash"] = "";
  json nullIdentity = pickRequest();
  nullIdentity["credentialIdentity"] = nullptr;
  json noHandle = pickRequest();
  noHandle["credentialIdentity"].erase("userHandle");
  const Row rows[] = {
      {"", Case::notJSON, "JSON"},
      {"{\"request\":", Case::notJSON, "JSON"},
      {"\"request\":\"configuration\"", Case::notJSON, "JSON"},
      {std::string("{\"request\":\"\xff\"}"), Case::notJSON, "JSON"},
      {"[]", Case::badRequest, "object"},
      {"{}", Case::badRequest, "\"request\""},
      {R"({"request":5})", Case::badRequest, "\"request\""},
      {R"({"request":"sign"})", Case::badRequest, "\"request\""},
      {noHash.dump(), Case::badRequest, "requestParameters.clientDataHash"},
      {numberRp.dump(), Case::badRequest, "requestParameters.relyingPartyIdentifier"},
      {notBase64.dump(), Case::badRequest, "allowedCredentials[1]"},
      {allowedNotArray.dump(), Case::badRequest, "allowedCredentials"},
      {R"({"request":"passkeyCredentialList"})", Case::badRequest, "requestParameters"},
      {shortListHash.dump(), Case::badRequest,
       "\"requestParameters.clientDataHash\" holds 4 bytes"},
      {longPickHash.dump(), Case::badRequest, "\"clientDataHash\" holds 33 bytes, not 32"},
      {emptyPickHash.dump(), Case::badRequest, "\"clientDataHash\" holds 0 bytes"},
      {nullIdentity.dump(), Case::badRequest, "credentialIdentity"},
      {noHandle.dump(), Case::badRequest, "credentialIdentity.userHandle"},
  };
  for (const Row& row : rows) {
    try {
      ProviderMessage::decode(row.payload);
      ADD_FAILURE() << "decoded " << row.payload;
    } catch (const ProviderProtocolError& e) {
      EXPECT_EQ(e.kind(), row.expected) << row.payload;
      EXPECT_NE(e.description().find(row.mentions), std::string::npos)
          << row.payload << ": " << e.description();
    }
  }
}

TEST(ProviderAnswer, CompletedCarriesTheAssertionAsBase64URL) {
  const auto end = ProviderRequestEnd::completed(PasskeyAssertion{
      Bytes{0xFB, 0xFF}, Bytes{1}, "login.example.com", Bytes{2}, Bytes{3}, Bytes{4}});
  EXPECT_EQ(json::parse(ProviderAnswer::encode(end)),
            json::parse(R"({"end":"completed","credential":{"credentialID":"-_8",
              "userHandle":"AQ","relyingParty":"login.example.com","signature":"BA",
              "clientDataHash":"Ag","authenticatorData":"Aw"}})"));
}

TEST(ProviderAnswer, CancellationsCarryThePlatformCodes) {
  const std::pair<Reason, int> rows[] = {{Reason::userCanceled, 1},
                                         {Reason::failed, 0},
                                         {Reason::credentialIdentityNotFound, 101},
                                         {Reason::userInteractionRequired, 100}};
  for (const auto& [reason, code] : rows) {
    const json answer = json::parse(ProviderAnswer::encode(ProviderRequestEnd::cancelled(reason)));
    EXPECT_EQ(answer["end"], "cancelled");
    EXPECT_EQ(answer["error"], (json{{"domain", "ASExtensionErrorDomain"}, {"code", code}}));
    EXPECT_EQ(answer["reason"], ProviderAnswer::reasonName(reason));
    EXPECT_FALSE(answer.contains("message"));
  }
  const json failed = json::parse(ProviderAnswer::encode(
      ProviderRequestEnd::cancelled(Reason::failed), std::string("bad \xff byte")));
  EXPECT_EQ(failed["error"]["code"], 0);
  EXPECT_TRUE(failed["message"].is_string());
}

}  // namespace
}  // namespace kavori
