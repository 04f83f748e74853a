#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace kavori {

// Starts `program` (a path, run as it stands: no shell, no PATH search) with `arguments` as a
// process of its own: detached (a new session, reaped in the background), with nothing of this
// process's but its environment: no descriptors (standard input, output and error are /dev/null),
// the signal mask cleared and every signal at its default, the root folder as working folder. True
// once it runs; false when it cannot be started. Never throws; blocks only for the start itself.
bool startDetached(const std::filesystem::path& program, const std::vector<std::string>& arguments);

}  // namespace kavori
