#pragma once

#include <cstdint>
#include <filesystem>

#include "platform/Bytes.hpp"

namespace kavori {

// The archive of an update: a tar archive (plain, gzip, xz or zstd) of the
// new bundle's contents ("Contents/Info.plist", "Contents/MacOS/...").
struct UpdateArchive {
  // Unpacks `archive` into `staging`, an empty folder of ours. Every entry
  // lands inside it: an absolute path, a ".." anywhere in a path, a path
  // through a link or a file, a link whose target could lead out of the
  // folder (absolute, or going up past its own folder or after a name), a
  // hard link to anything but a file unpacked before, an entry that is
  // there already, and a device, pipe or socket are each refused. Files
  // keep their permission bits (never set-id bits); folders stay
  // writable by their owner. Unpacking stops as soon as the files hold
  // more than `installedSize` bytes.
  //
  // Throws UpdaterError: archiveUnreadable (no tar archive, truncated,
  // damaged, or compressed another way), archiveEntryRefused (the entry is
  // named in its detail), archiveTooLarge; POSIXError when the folder cannot
  // be written. What was unpacked before stays: the caller removes the
  // folder.
  static void unpack(ByteView archive, const std::filesystem::path& staging,
                     std::uint64_t installedSize);
};

}  // namespace kavori
