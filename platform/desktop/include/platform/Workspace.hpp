#pragma once

#include <asio/awaitable.hpp>

#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/Async.hpp"

namespace kavori {

// How an application is to be opened.
struct OpenConfiguration {
  // Whether the application comes to the front.
  bool activates = true;
};

// The one argument an application started by the workspace receives: it
// says whether the application is to come to the front. A running instance
// of the application takes over such a launch.
struct LaunchArgument {
  static constexpr std::string_view background = "--background";
  static constexpr std::string_view activate = "--activate";
  // Started by the desktop session when the person logged in (the app's
  // autostart entry), not by the workspace.
  static constexpr std::string_view loginItem = "--login-item";
};

// Opening other applications of the desktop.
class Workspace {
 public:
  virtual ~Workspace() = default;

  // Starts the application of the bundle at `bundle`
  // ("<bundle>/Contents/Info.plist" names its executable in
  // "<bundle>/Contents/MacOS/"). True once it has started; false when the
  // bundle or its executable is missing or cannot be run. Never throws.
  virtual asio::awaitable<bool> openApplication(std::filesystem::path bundle,
                                                OpenConfiguration configuration) = 0;
};

// Starts applications as processes of their own: detached (a new session,
// reaped in the background), with nothing of this process's but its
// environment: no descriptors (standard input, output and error are
// /dev/null), the signal mask cleared and every signal at its default, the
// root folder as working folder. The start runs on the worker pool.
class SystemWorkspace final : public Workspace {
 public:
  // The pool must outlive the workspace.
  explicit SystemWorkspace(WorkerPool& pool) : pool_(pool) {}

  asio::awaitable<bool> openApplication(std::filesystem::path bundle,
                                        OpenConfiguration configuration) override;

  // The executable of the bundle at `bundle`, from its information property
  // list; nothing when it names none that is a plain file name.
  static std::optional<std::filesystem::path> executable(const std::filesystem::path& bundle);

 private:
  WorkerPool& pool_;
};

}  // namespace kavori
