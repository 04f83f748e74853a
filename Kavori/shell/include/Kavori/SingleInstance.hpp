#pragma once

#include <asio/awaitable.hpp>

#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>

#include "MacCore/AppStart.hpp"
#include "platform/Async.hpp"
#include "platform/FileDescriptor.hpp"
#include "platform/Paths.hpp"

namespace kavori {

// Why a start could neither become the person's app nor hand over to it.
class SingleInstanceError final : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One app per person. The app that runs holds an exclusive lock on a file in
// the person's runtime folder and listens on a socket beside it; a later start
// of the app (by the person, at login, or by the extension with --background
// or --activate) finds the lock taken, hands its start kind over the socket
// and exits, and the app that runs takes it as a reopen. The kernel lets go of
// the lock when its holder ends however it ends, so a socket left behind by a
// killed app is recognised as stale and replaced by the next start.
//
// Only the person's own processes take part: the folder is 0700, the socket
// 0600, and each side checks the other's user id.
class SingleInstance {
 public:
  static constexpr const char* lockName = "app.lock";
  static constexpr const char* socketName = "app.socket";

  // The start kind went to the app that runs.
  struct HandedOver {};

  // The app's folder in the person's runtime folder ($XDG_RUNTIME_DIR, when
  // the session names an absolute one), else beside the app's data.
  static std::filesystem::path folderIn(const UserDirectories& directories,
                                        const char* runtimeDirectory);

  // Becomes the person's app (returns the instance, already listening) or
  // hands `start` to the app that runs. While the lock is held by an app that
  // does not answer yet (it is starting, or ending), tries again for a few
  // seconds of real time. Throws SingleInstanceError when neither works out
  // (a folder that cannot be made, a path too long for a socket, an app that
  // never answers).
  static std::variant<SingleInstance, HandedOver> claim(const std::filesystem::path& folder,
                                                        AppStart start);

  SingleInstance(SingleInstance&&) = default;
  SingleInstance& operator=(SingleInstance&&) = default;

  const std::filesystem::path& socketPath() const { return socket_; }

  // Answers hand-overs until its task is cancelled: each start kind handed
  // over is passed to `reopen`, on `core`, after the starting process was
  // told that the app took it. Connections of other users and messages that
  // are not a hand-over are dropped. Call once; the socket closes and goes
  // when the loop ends, and a start after that waits for the lock.
  asio::awaitable<void> serve(Executor core, std::function<void(AppStart)> reopen);

 private:
  SingleInstance(FileDescriptor lock, FileDescriptor listening, std::filesystem::path socket)
      : lock_(std::move(lock)), listening_(std::move(listening)), socket_(std::move(socket)) {}

  FileDescriptor lock_;
  FileDescriptor listening_;
  std::filesystem::path socket_;
};

}  // namespace kavori
