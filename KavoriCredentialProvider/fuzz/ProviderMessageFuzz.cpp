// One frame's payload as the caller sends it: a request of the protocol, or
// a ProviderProtocolError whose description the failed answer carries.
#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "KavoriCredentialProvider/ProviderAnswer.hpp"
#include "KavoriCredentialProvider/ProviderFrames.hpp"
#include "KavoriCredentialProvider/ProviderMessage.hpp"
#include "KavoriCredentialProvider/ProviderProtocolError.hpp"
#include "fuzz/Check.hpp"

namespace {

using namespace kavori;

using kavori::fuzz::check;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view payload(reinterpret_cast<const char*>(data), size);
  try {
    const ProviderMessage message = ProviderMessage::decode(payload);
    check(ProviderMessage::decode(payload) == message);
  } catch (const ProviderProtocolError& error) {
    check(error.kind() == ProviderProtocolErrorCase::notJSON ||
          error.kind() == ProviderProtocolErrorCase::badRequest);
    const std::string answer = ProviderAnswer::encode(
        ProviderRequestEnd::cancelled(ProviderRequestEnd::Reason::failed), error.description());
    const auto parsed = nlohmann::json::parse(answer, nullptr, false);
    check(parsed.is_object() && parsed.value("reason", "") == "failed");
    check(ProviderFrames::encode(answer).size() == answer.size() + 4);
  }
  return 0;
}
