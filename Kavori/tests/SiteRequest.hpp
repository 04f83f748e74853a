#pragma once

// A site's request for a passkey, as the tests that run the app against the
// local back end make it: sent to the extension program, and its answer
// checked by the back end's relying party as the site would.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include "AppFoundation/Base64URL.hpp"
#include "Passkeys/PasskeyRow.hpp"
#include "ProviderComputer.hpp"
#include "platform/SHA256.hpp"
#include "testing/LocalBackend.hpp"

namespace kavori::testing {

struct SiteAnswer {
  // The extension's answer; null when it wrote none.
  nlohmann::json answer;
  RelyingPartyVerdict verdict;
};

// The relying party of `row` asks `extension` for that passkey, allowing
// only it, over client data of the back end's; the verdict is the relying
// party's check of the assertion answered.
inline SiteAnswer askAsASite(const std::filesystem::path& extension, const LocalBackend& backend,
                             const PasskeyRow& row) {
  using json = nlohmann::json;
  const std::string clientData = backend.relyingPartyClientData(row.rpId);
  const SHA256Digest hash = sha256(bytesOf(clientData));
  const std::string body =
      json{{"request", "passkeyCredentialList"},
           {"requestParameters",
            {{"relyingPartyIdentifier", row.rpId},
             {"clientDataHash", base64URLEncode(Bytes(hash.begin(), hash.end()))},
             {"allowedCredentials", json::array({row.credentialId})}}}}
          .dump();
  std::string frame(4, '\0');
  const auto length = static_cast<std::uint32_t>(body.size());
  std::memcpy(frame.data(), &length, 4);
  const ProgramRun run = runProgram(extension, frame + body);
  EXPECT_EQ(run.status, 0);
  SiteAnswer site;
  if (!holdsAFrame(run.output)) {
    site.verdict.error = "the extension wrote no answer";
    return site;
  }
  std::uint32_t answered = 0;
  std::memcpy(&answered, run.output.data(), 4);
  site.answer = json::parse(run.output.substr(4, answered));
  if (site.answer["end"] != "completed") {
    site.verdict.error = "the extension answered " + site.answer.dump();
    return site;
  }
  const json& credential = site.answer["credential"];
  const auto decoded = [](const json& value) {
    return base64URLDecode(value.get<std::string>()).value();
  };
  site.verdict = backend.checkAtRelyingParty(row.rpId, decoded(credential["credentialID"]),
                                             decoded(credential["userHandle"]), bytesOf(clientData),
                                             decoded(credential["authenticatorData"]),
                                             decoded(credential["signature"]));
  return site;
}

}  // namespace kavori::testing
