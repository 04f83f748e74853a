#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace kavori::fuzz {

// One private folder for the whole run of a fuzz program (made on first use,
// removed at exit), for readers of files: each input is written there and read
// back as production reads it. In memory (/dev/shm) where there is one: the
// stores flush every write to disk, which would otherwise bound a run to a
// few dozen inputs a second. Header only, so a fuzz program need not link the
// test library.
inline const std::filesystem::path& scratchFolder() {
  struct Folder {
    std::filesystem::path path;
    Folder() {
      std::error_code ec;
      const std::filesystem::path base = std::filesystem::is_directory("/dev/shm", ec)
                                             ? std::filesystem::path("/dev/shm")
                                             : std::filesystem::temp_directory_path();
      std::string pattern = (base / "kavori-fuzz-XXXXXX").string();
      if (::mkdtemp(pattern.data()) == nullptr) ::abort();
      path = pattern;
    }
    ~Folder() {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  };
  static const Folder folder;
  return folder.path;
}

// Empties the scratch folder, so each input starts from nothing.
inline void clearScratchFolder() {
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(scratchFolder(), ignored)) {
    std::filesystem::remove_all(entry.path(), ignored);
  }
}

}  // namespace kavori::fuzz
