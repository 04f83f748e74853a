#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace kavori {

// The program called `name` as a shell would find it on `searchPath` (a PATH
// value), but safer: only a plain name is looked up, only absolute folders
// are searched (relative and empty entries are passed over, so the working
// folder never counts), and only an executable regular file is taken.
std::optional<std::filesystem::path> findProgram(std::string_view name,
                                                 std::string_view searchPath);

// The same on the process's PATH (the system's usual folders when it has
// none).
std::optional<std::filesystem::path> findProgram(std::string_view name);

}  // namespace kavori
