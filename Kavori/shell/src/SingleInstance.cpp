#include "Kavori/SingleInstance.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <asio/local/stream_protocol.hpp>
#include <asio/read_until.hpp>
#include <asio/streambuf.hpp>
#include <asio/write.hpp>

#include <cerrno>
#include <cstring>
#include <exception>
#include <string_view>

#include "Kavori/AppLog.hpp"
#include "Kavori/LaunchKind.hpp"

namespace kavori {
namespace {

// "start <kind>\n" one way, "ok\n" the other.
constexpr std::string_view messagePrefix = "start ";
constexpr std::string_view accepted = "ok\n";
// Longer than any hand-over: a line that does not end within it is none.
constexpr std::size_t longestMessage = 64;

// How long a start waits for the app that holds the lock, in real time: the
// other process's own progress, not a rule of ours.
constexpr int answerMilliseconds = 5000;
constexpr int retryMilliseconds = 100;
constexpr int attempts = 50;

sockaddr_un addressOf(const std::filesystem::path& socket) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string& path = socket.native();
  if (path.size() >= sizeof address.sun_path) {
    throw SingleInstanceError("the app's socket path is too long: " + path);
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return address;
}

std::string systemError(const std::string& what, int code = errno) {
  return what + ": " + std::strerror(code);
}

bool peerIsThisUser(int fd) {
  ucred peer{};
  socklen_t length = sizeof peer;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && peer.uid == ::geteuid();
}

// Hands `start` to the app listening on `socket`: true once it said it took
// it; false when nobody listens there (yet, or any more), or it went away or
// stayed silent.
bool handOver(const std::filesystem::path& socket, AppStart start) {
  const sockaddr_un address = addressOf(socket);
  const FileDescriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd) throw SingleInstanceError(systemError("socket"));
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    return false;
  }
  if (!peerIsThisUser(fd.get())) {
    throw SingleInstanceError("the app's socket belongs to another user: " + socket.string());
  }
  const std::string message =
      std::string(messagePrefix) + std::string(LaunchKind::name(start)) + "\n";
  if (::send(fd.get(), message.data(), message.size(), MSG_NOSIGNAL) !=
      static_cast<ssize_t>(message.size())) {
    return false;
  }
  std::string reply;
  char buffer[16];
  while (reply.size() < accepted.size()) {
    pollfd watch{fd.get(), POLLIN, 0};
    if (::poll(&watch, 1, answerMilliseconds) <= 0) return false;
    const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    if (got <= 0) return false;
    reply.append(buffer, static_cast<std::size_t>(got));
  }
  return reply == accepted;
}

FileDescriptor openLock(const std::filesystem::path& file) {
  FileDescriptor fd(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd) throw SingleInstanceError(systemError("the app's lock " + file.string()));
  return fd;
}

FileDescriptor listenOn(const std::filesystem::path& socket) {
  const sockaddr_un address = addressOf(socket);
  // Whatever is there was left by an app that no longer holds the lock.
  if (::unlink(socket.c_str()) != 0 && errno != ENOENT) {
    throw SingleInstanceError(systemError("the app's old socket " + socket.string()));
  }
  FileDescriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd) throw SingleInstanceError(systemError("socket"));
  if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    throw SingleInstanceError(systemError("the app's socket " + socket.string()));
  }
  // The folder is private already; the socket is too, whatever the umask.
  if (::chmod(socket.c_str(), 0600) != 0 || ::listen(fd.get(), 8) != 0) {
    throw SingleInstanceError(systemError("the app's socket " + socket.string()));
  }
  return fd;
}

}  // namespace

std::filesystem::path SingleInstance::folderIn(const UserDirectories& directories,
                                               const char* runtimeDirectory) {
  if (runtimeDirectory != nullptr && runtimeDirectory[0] == '/') {
    return std::filesystem::path(runtimeDirectory) / "kavori";
  }
  return directories.kavoriData() / "run";
}

std::variant<SingleInstance, SingleInstance::HandedOver> SingleInstance::claim(
    const std::filesystem::path& folder, AppStart start) {
  try {
    // The runtime folder (or our data folder) holding it is taken as it is.
    createPrivateDirectory(folder, folder.parent_path());
  } catch (const std::exception& e) {
    throw SingleInstanceError(std::string("the app's runtime folder: ") + e.what());
  }
  const std::filesystem::path socket = folder / socketName;
  // A path too long for a socket is refused before anything is claimed.
  (void)addressOf(socket);
  for (int attempt = 0; attempt < attempts; ++attempt) {
    FileDescriptor lock = openLock(folder / lockName);
    if (::flock(lock.get(), LOCK_EX | LOCK_NB) == 0) {
      FileDescriptor listening = listenOn(socket);
      return SingleInstance(std::move(lock), std::move(listening), socket);
    }
    if (errno != EWOULDBLOCK) throw SingleInstanceError(systemError("the app's lock"));
    if (handOver(socket, start)) return HandedOver{};
    // The app that holds the lock has no socket yet, or has closed it and is
    // ending: its lock goes with it.
    ::poll(nullptr, 0, retryMilliseconds);
  }
  throw SingleInstanceError("the running app does not answer on " + socket.string());
}

asio::awaitable<void> SingleInstance::serve(Executor core, std::function<void(AppStart)> reopen) {
  using Protocol = asio::local::stream_protocol;
  const Logger logger = AppLog::logger("SingleInstance");
  // The acceptor takes a descriptor of its own; ours goes at once, so that
  // the listening socket closes with the acceptor.
  Protocol::acceptor acceptor(core, Protocol(), ::fcntl(listening_.get(), F_DUPFD_CLOEXEC, 0));
  listening_.reset();
  for (;;) {
    Protocol::socket connection(core);
    try {
      connection = co_await acceptor.async_accept(asio::use_awaitable);
    } catch (const std::system_error& e) {
      if (e.code() == asio::error::operation_aborted) break;
      logger.error("A start could not be taken: {}", {pub(e.what())});
      continue;
    }
    if (!peerIsThisUser(connection.native_handle())) {
      logger.error("A connection of another user was refused");
      continue;
    }
    // One connection at a time: the only peers are this person's own
    // starts, which write their line as soon as they connect.
    std::string line;
    try {
      auto buffer = asio::dynamic_buffer(line, longestMessage);
      const std::size_t length =
          co_await asio::async_read_until(connection, buffer, '\n', asio::use_awaitable);
      line.resize(length - 1);
    } catch (const std::system_error& e) {
      if (e.code() == asio::error::operation_aborted) break;
      logger.error("A start handed no start kind over");
      continue;
    }
    const std::string_view text(line);
    const std::optional<AppStart> start = text.substr(0, messagePrefix.size()) == messagePrefix
                                              ? LaunchKind::named(text.substr(messagePrefix.size()))
                                              : std::nullopt;
    if (!start) {
      logger.error("A start handed something else over");
      continue;
    }
    std::error_code ignored;
    asio::write(connection, asio::buffer(accepted.data(), accepted.size()), ignored);
    logger.info("Opened again: {}", {pub(LaunchKind::name(*start))});
    reopen(*start);
  }
  // The lock stays until the app ends; with the socket gone, a start from
  // now on finds nobody to hand over to and waits for the lock instead. Only
  // the lock's holder makes or removes the socket, so this one is ours.
  std::error_code ignored;
  acceptor.close(ignored);
  ::unlink(socket_.c_str());
}

}  // namespace kavori
