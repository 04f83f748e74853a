#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <asio/io_context.hpp>
#include <nlohmann/json.hpp>

#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

#include "KavoriCredentialProvider/ProviderAnswer.hpp"
#include "KavoriCredentialProvider/ProviderFrames.hpp"
#include "KavoriCredentialProvider/ProviderInput.hpp"
#include "KavoriCredentialProvider/ProviderMessage.hpp"
#include "KavoriCredentialProvider/ProviderProtocolError.hpp"
#include "testing/Async.hpp"
#include "testing/ManualClock.hpp"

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

// A caller on the other end of a pipe, read by the program's input on a
// core of its own, in virtual time: the caller writes when the test says,
// and keeps its end open until the test closes it.
class Caller {
 public:
  Caller() {
    if (::pipe2(fds_, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    input.emplace(io.get_executor(), fds_[0], std::shared_ptr<Clock>(&clock, [](Clock*) {}));
  }
  ~Caller() {
    input->stop();
    testing::drain(io);
    input.reset();
    testing::drain(io);
    close();
    ::close(fds_[0]);
  }

  // Writes all of `bytes`; more than the pipe holds only from another
  // thread than the one reading.
  void write(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t wrote = ::write(fds_[1], bytes.data() + done, bytes.size() - done);
      if (wrote <= 0) break;
      done += static_cast<std::size_t>(wrote);
    }
  }
  void close() {
    if (fds_[1] >= 0) ::close(std::exchange(fds_[1], -1));
  }

  Task<std::string> startReading() {
    ProviderInput* const reader = &*input;
    auto read = [reader]() -> asio::awaitable<std::string> {
      co_return co_await reader->readRequest();
    };
    Task<std::string> task = Task<std::string>::spawn(io.get_executor(), std::move(read));
    clock.drain();
    return task;
  }
  Task<bool> startWatching() {
    ProviderInput* const reader = &*input;
    auto watch = [reader]() -> asio::awaitable<bool> { co_return co_await reader->ended(); };
    Task<bool> task = Task<bool>::spawn(io.get_executor(), std::move(watch));
    clock.drain();
    return task;
  }
  // The finished task's outcome.
  template <class T>
  T outcome(const Task<T>& task) {
    return testing::runAsync(io, task.value());
  }

  asio::io_context io;
  testing::ManualClock clock{io};
  std::optional<ProviderInput> input;

 private:
  int fds_[2] = {-1, -1};
};

// What the reader makes of `input` arriving on a pipe that then ends. Large
// inputs are written while they are read.
std::string readFrom(const std::string& input) {
  Caller caller;
  const Task<std::string> reading = caller.startReading();
  std::thread writer([&caller, &input] {
    caller.write(input);
    caller.close();
  });
  struct Join {
    std::thread& writer;
    ~Join() { writer.join(); }
  } const join{writer};
  return caller.outcome(reading);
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

// The caller may take as long as it likes to begin, but once a frame's
// first byte has come the rest has five seconds: a caller that stopped in
// the middle and kept its end open used to hold the program for ever.
TEST(ProviderInput, AFrameMustBeWholeWithinFiveSecondsOfItsFirstByte) {
  {
    SCOPED_TRACE("no byte yet: waited for however long");
    Caller caller;
    const Task<std::string> reading = caller.startReading();
    caller.clock.advance(3600);
    EXPECT_FALSE(reading.isFinished());
    EXPECT_EQ(caller.clock.sleeperCount(), 0u) << "nothing is timed yet";
    caller.write(header(2) + "{}");
    caller.clock.drain();
    EXPECT_EQ(caller.outcome(reading), "{}");
  }
  {
    SCOPED_TRACE("the rest just in time");
    Caller caller;
    const Task<std::string> reading = caller.startReading();
    caller.write(header(9) + "{\"a\"");
    caller.clock.advance(4.999);
    caller.write(":123}");
    caller.clock.drain();
    EXPECT_EQ(caller.outcome(reading), "{\"a\":123}");
    caller.clock.advance(10);
  }
  struct Row {
    const char* what;
    std::string sent;
    const char* says;
  };
  const Row rows[] = {
      {"cut short in its payload", header(10) + "{\"a\"", "8 of 14 bytes came"},
      {"cut short in its header", std::string("\x0a\x00", 2), "2 of its bytes came"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Caller caller;
    const Task<std::string> reading = caller.startReading();
    caller.write(row.sent);
    caller.clock.advance(4.999);
    EXPECT_FALSE(reading.isFinished());
    caller.clock.advance(0.001);
    ASSERT_TRUE(reading.isFinished());
    try {
      caller.outcome(reading);
      ADD_FAILURE() << "read";
    } catch (const ProviderProtocolError& e) {
      EXPECT_EQ(e.kind(), Case::frameTimedOut);
      EXPECT_NE(e.description().find("within 5 seconds of its first byte"), std::string::npos)
          << e.description();
      EXPECT_NE(e.description().find(row.says), std::string::npos) << e.description();
    }
  }
}

// After its request the caller may write what it likes: it is dropped. When
// the caller closes its end, it has gone; a plain file cannot go.
TEST(ProviderInput, TheCallerClosingItsEndIsSeenWhateverItWroteBefore) {
  {
    Caller caller;
    const Task<std::string> reading = caller.startReading();
    caller.write(header(2) + "{}");
    caller.clock.drain();
    EXPECT_EQ(caller.outcome(reading), "{}");
    const Task<bool> watching = caller.startWatching();
    caller.write(std::string(4096, 'x'));
    caller.clock.drain();
    EXPECT_FALSE(watching.isFinished());
    caller.close();
    caller.clock.drain();
    ASSERT_TRUE(watching.isFinished());
    EXPECT_TRUE(caller.outcome(watching));
  }
  {
    SCOPED_TRACE("stopped: the watch ends without the caller going");
    Caller caller;
    const Task<bool> watching = caller.startWatching();
    caller.input->stop();
    caller.clock.drain();
    ASSERT_TRUE(watching.isFinished());
    EXPECT_FALSE(caller.outcome(watching));
  }
  {
    SCOPED_TRACE("a plain file");
    asio::io_context io;
    testing::ManualClock clock(io);
    const int file = ::memfd_create("request", MFD_CLOEXEC);
    const std::string frame = header(2) + "{}";
    ASSERT_EQ(::write(file, frame.data(), frame.size()), static_cast<ssize_t>(frame.size()));
    ::lseek(file, 0, SEEK_SET);
    ProviderInput input(io.get_executor(), file, std::shared_ptr<Clock>(&clock, [](Clock*) {}));
    EXPECT_EQ(testing::runAsync(io, input.readRequest()), "{}");
    EXPECT_FALSE(testing::runAsync(io, input.ended()));
    testing::drain(io);
    ::close(file);
  }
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
