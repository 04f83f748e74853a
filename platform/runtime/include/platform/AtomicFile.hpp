#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string_view>

namespace kavori {

// Replaces `file` with `contents` so that a reader opening it at any moment
// finds the old contents or the new, whole, never a part: the bytes go to a
// fresh file beside it (same folder, so the same file system), reach the disk,
// and only then is that file renamed over `file`. The new file has `mode`
// whatever the umask. Throws std::system_error; `file` is then as it was and
// no temporary file is left behind. The folder must exist.
void replaceFileAtomically(const std::filesystem::path& file, std::string_view contents,
                           mode_t mode = 0600);

// Puts `contents` at `file` only where no file of that name exists, written
// whole beside it first as `replaceFileAtomically` writes, then linked into
// place, and the folder synced. False, and `file` left as it is, when one is
// there already (another writer's, perhaps a moment earlier). Throws
// std::system_error as `replaceFileAtomically` does.
bool createFileAtomically(const std::filesystem::path& file, std::string_view contents,
                          mode_t mode = 0600);

}  // namespace kavori
