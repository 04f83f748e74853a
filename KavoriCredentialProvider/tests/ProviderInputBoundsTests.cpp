#include <gtest/gtest.h>

#include <string>

#include "KavoriCredentialProvider/ProviderFrames.hpp"
#include "KavoriCredentialProvider/ProviderMessage.hpp"
#include "KavoriCredentialProvider/ProviderProtocolError.hpp"

namespace kavori {
namespace {

using Case = ProviderProtocolErrorCase;

std::string nested(std::size_t levels) {
  return std::string(levels, '[') + std::string(levels, ']');
}

Case failureOf(const std::string& payload) {
  try {
    ProviderMessage::decode(payload);
  } catch (const ProviderProtocolError& error) {
    EXPECT_FALSE(error.description().empty());
    return error.kind();
  }
  ADD_FAILURE() << "decoded " << payload.substr(0, 64);
  return Case::ioFailed;
}

// The largest frame the program reads, and JSON nested ten thousand deep
// (where a request's members are read, where they are not, and at the top):
// each is answered as input that is no request.
TEST(ProviderInputBounds, TheLargestPayloadAndDeepNestingAreNoRequest) {
  const std::size_t largest = ProviderFrames::maximumLength;
  const std::string opening = R"({"request":"passkeyCredentialList","requestParameters":{)";
  std::string unterminated = opening + R"("relyingPartyIdentifier":")";
  unterminated.append(largest - unterminated.size(), 'a');
  EXPECT_EQ(failureOf(unterminated), Case::notJSON);
  EXPECT_EQ(failureOf(std::string(largest, '[')), Case::notJSON);
  EXPECT_EQ(failureOf(std::string(largest, '{')), Case::notJSON);

  const std::string list = R"("relyingPartyIdentifier":"login.example.com",)"
                           R"("clientDataHash":"AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8",)"
                           R"("allowedCredentials":)";
  EXPECT_EQ(failureOf(nested(10000)), Case::notJSON);
  EXPECT_EQ(failureOf(opening + list + nested(10000) + "}}"), Case::notJSON);
  EXPECT_EQ(failureOf(R"({"request":"configuration","x":)" + nested(10000) + "}"), Case::notJSON);
  // Nesting as deep as any request goes is read.
  EXPECT_NO_THROW(ProviderMessage::decode(opening + list + "[]},\"x\":" + nested(32) + "}"));
}

}  // namespace
}  // namespace kavori
