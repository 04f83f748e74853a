#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kavori {

// The small program that finishes an update once the app has quit: it
// starts the new bundle, and keeps the old one until the new app has shown
// that it started by taking "StartedByUpdate" out of the standard defaults.
// Should the new app end without doing so, the old bundle is swapped back
// and started instead.
struct UpdateRelauncher {
  // Beside the app's executable in every bundle: "Contents/MacOS/<name>".
  static constexpr std::string_view programName = "KavoriRelauncher";

  struct Plan {
    // Where the new bundle now is.
    std::filesystem::path bundle;
    // Where the old one now is: a staging folder beside it.
    std::filesystem::path previous;
    // The app's standard defaults suite, which holds "StartedByUpdate".
    std::filesystem::path defaultsFolder;
    std::string defaultsSuite;

    bool operator==(const Plan&) const = default;
  };

  // Starts the old bundle's relauncher (it lives in `plan.previous` now),
  // detached, to wait for the process `quitting` to end. Returns its process
  // id. Throws POSIXError.
  static pid_t start(const Plan& plan, pid_t quitting);

  // The program's work: `quitting` is a process descriptor (pidfd) of the
  // app that quits. Answers the exit status: 0 when the new app started,
  // 1 when the old one was put back, 2 when nothing could be done.
  static int run(const Plan& plan, int quitting);

  static std::vector<std::string> arguments(const Plan& plan);
  static std::optional<Plan> parse(const std::vector<std::string>& arguments);
};

}  // namespace kavori
