#pragma once

#include <sys/types.h>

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

// The same start, for a caller that watches the program: `passed`, a descriptor of ours (-1 for
// none), goes along as the program's descriptor 3, and the program is not reaped here: its
// process id is returned, and the caller reaps it. Throws POSIXError when it cannot be started.
pid_t startDetachedProcess(const std::filesystem::path& program,
                           const std::vector<std::string>& arguments, int passed = -1);

}  // namespace kavori
