#include "Kavori/UpdateStaging.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>

#include <system_error>
#include <vector>

#include "platform/POSIXError.hpp"

namespace kavori {

std::string UpdateStaging::namePrefix(const std::filesystem::path& bundle) {
  return "." + bundle.filename().string() + ".update-";
}

std::filesystem::path UpdateStaging::make(const std::filesystem::path& bundle) {
  std::string path = (bundle.parent_path() / (namePrefix(bundle) + "XXXXXX")).string();
  if (!::mkdtemp(path.data())) throw POSIXError::fromErrno();
  return path;
}

FileDescriptor UpdateStaging::hold(const std::filesystem::path& folder) {
  FileDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd || ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) throw POSIXError::fromErrno();
  return fd;
}

void UpdateStaging::removeAbandoned(const std::filesystem::path& bundle) {
  const std::string prefix = namePrefix(bundle);
  std::error_code error;
  std::vector<std::filesystem::path> found;
  for (const auto& entry : std::filesystem::directory_iterator(bundle.parent_path(), error)) {
    if (entry.path().filename().string().starts_with(prefix)) found.push_back(entry.path());
  }
  for (const auto& folder : found) {
    try {
      const FileDescriptor held = hold(folder);
      std::filesystem::remove_all(folder, error);
    } catch (const POSIXError&) {
      // Held by a relauncher, or no folder: not ours to remove.
    }
  }
}

void UpdateStaging::exchange(const std::filesystem::path& first,
                             const std::filesystem::path& second) {
  if (::renameat2(AT_FDCWD, first.c_str(), AT_FDCWD, second.c_str(), RENAME_EXCHANGE) != 0) {
    throw POSIXError::fromErrno();
  }
}

}  // namespace kavori
