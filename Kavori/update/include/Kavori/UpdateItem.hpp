#pragma once

#include <cstdint>
#include <string>

#include "platform/Bytes.hpp"
#include "platform/SHA256.hpp"
#include "platform/URL.hpp"

namespace kavori {

// One update as a verified feed describes it.
struct UpdateItem {
  // The new bundle's short version and build number.
  std::string version;
  std::string build;
  // Where the archive is: HTTPS (plain HTTP to loopback in test builds).
  URL archiveURL;
  // The archive's exact length in bytes.
  std::uint64_t archiveSize = 0;
  // The most bytes its files may hold once unpacked.
  std::uint64_t installedSize = 0;
  SHA256Digest archiveSHA256{};
  // The pinned key's Ed25519 signature of the whole archive.
  Bytes archiveSignature;

  bool operator==(const UpdateItem&) const = default;
};

}  // namespace kavori
