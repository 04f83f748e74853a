#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Error.hpp"

namespace kavori {

// Why the updater did not start, or why a cycle ended without an install.
// The codes are the updater's own, in its error domain; 1001 is the one code
// the silent driver does not record as a failure.
enum class UpdaterErrorCase : std::int64_t {
  // The cycle ended with nothing to install, and nothing failed: no newer
  // version, or the cycle was cancelled.
  noUpdate = 1001,

  // Starting: the feed address is no HTTPS address.
  insecureFeedURL = 2001,
  // Starting: the bundle pins no usable public key.
  noPublicKey = 2002,
  // Starting: the running bundle's identifier or version cannot be read.
  unreadableBundle = 2003,
  // Starting: the person cannot write the bundle's folder (a system package).
  bundleNotWritable = 2004,

  // The feed could not be fetched (an HTTP status other than 200).
  feedUnavailable = 3001,
  // The feed is no signed feed document, or its facts are not what they must be.
  feedUnreadable = 3002,
  // The feed's signature is not the pinned key's.
  feedSignatureInvalid = 3003,

  // The archive could not be fetched (an HTTP status other than 200).
  archiveUnavailable = 4001,
  // The archive's length is not the one the feed gives.
  archiveSizeMismatch = 4002,
  // The archive's SHA-256 is not the one the feed gives.
  archiveDigestMismatch = 4003,
  // The archive's signature is not the pinned key's.
  archiveSignatureInvalid = 4004,
  // The archive cannot be read to its end (truncated, or not a tar archive).
  archiveUnreadable = 4005,
  // An entry would land outside the staging folder, or is of a kind a
  // bundle holds none of (a device, a pipe, a socket).
  archiveEntryRefused = 4006,
  // The unpacked files hold more than the feed says.
  archiveTooLarge = 4007,
  // The unpacked bundle is not the app at the feed's version.
  bundleMismatch = 4008,

  // The bundle could not be swapped or the relaunch not be started.
  installFailed = 5001,
};

class UpdaterError final : public CaseError<UpdaterError, UpdaterErrorCase> {
 public:
  static constexpr const char* domain = "org.kavori.updater";

  // `detail` says which entry, field or call; kept out of the description,
  // which is logged in the clear.
  explicit UpdaterError(UpdaterErrorCase c, std::string detail = {})
      : CaseError(c), detail_(std::move(detail)) {}

  static std::string_view caseName(UpdaterErrorCase c);
  std::int64_t code() const { return static_cast<std::int64_t>(kind()); }
  const std::string& detail() const { return detail_; }

  std::string typeName() const override { return "UpdaterError"; }
  std::optional<ErrorObject> errorObject() const override { return ErrorObject{domain, code()}; }
  // A sentence the person could be shown; names no path, address or value.
  std::string description() const override;

 private:
  std::string detail_;
};

}  // namespace kavori
