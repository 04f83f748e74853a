#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Passkeys/PasskeyRow.hpp"
#include "platform/DecodingError.hpp"

namespace kavori {

// The passkey rows with the session under which they were written, as the app
// group holds them: {"session": <thumbprint>, "credentials": [<row>, ...]},
// "session" left out when absent.
struct PasskeyRows {
  // The thumbprint of the key of the session that wrote the rows.
  std::optional<std::string> session;
  // In the order the writer gave them.
  std::vector<PasskeyRow> credentials;

  // No session and no rows.
  [[nodiscard]] static PasskeyRows empty() { return {}; }

  // Whether the rows count under the session `sessionId`: they name none, or
  // that one. Rows of an earlier session never count.
  bool countsUnder(std::string_view sessionId) const { return !session || *session == sessionId; }

  bool operator==(const PasskeyRows&) const = default;

  // Throws EncodingError.
  nlohmann::ordered_json toJSON() const;
  // Throws DecodingError.
  static PasskeyRows fromJSON(const nlohmann::ordered_json& json);
};

}  // namespace kavori
