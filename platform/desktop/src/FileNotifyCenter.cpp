#include "platform/FileNotifyCenter.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <thread>

#include "platform/FileDescriptor.hpp"
#include "platform/Paths.hpp"

namespace kavori {
namespace {

// The watch of one registration. The watching thread shares the descriptors
// and the handler, so a registration may even be destroyed by its own
// handler.
class FolderWatch final : public NotifyRegistration {
 public:
  struct Shared {
    FileDescriptor inotify;
    FileDescriptor stop;
    std::string name;
    std::function<void()> handler;
  };

  explicit FolderWatch(std::shared_ptr<Shared> shared)
      : shared_(shared), thread_([shared] { watch(*shared); }) {}

  ~FolderWatch() override {
    const std::uint64_t one = 1;
    while (::write(shared_->stop.get(), &one, sizeof one) < 0 && errno == EINTR) {
    }
    if (thread_.get_id() == std::this_thread::get_id()) {
      thread_.detach();
    } else {
      thread_.join();
    }
  }

 private:
  static void watch(const Shared& shared) {
    pollfd fds[2] = {{shared.inotify.get(), POLLIN, 0}, {shared.stop.get(), POLLIN, 0}};
    alignas(inotify_event) char buffer[16 * 1024];
    for (;;) {
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (fds[1].revents != 0) return;
      if ((fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return;

      // Everything that is queued now makes one delivery at most.
      bool posted = false;
      bool folderGone = false;
      for (;;) {
        const ssize_t length = ::read(shared.inotify.get(), buffer, sizeof buffer);
        if (length < 0 && errno == EINTR) continue;
        if (length <= 0) break;  // EAGAIN: drained
        for (const char* p = buffer; p < buffer + length;) {
          const auto* event = reinterpret_cast<const inotify_event*>(p);
          if ((event->mask & IN_Q_OVERFLOW) != 0) {
            // Events were dropped; one of them may have been a post.
            posted = true;
          } else if ((event->mask & IN_IGNORED) != 0) {
            folderGone = true;
          } else if (event->len > 0 && shared.name == event->name) {
            posted = true;
          }
          p += sizeof(inotify_event) + event->len;
        }
      }
      if (posted) shared.handler();
      if (folderGone) return;
    }
  }

  std::shared_ptr<Shared> shared_;
  std::thread thread_;
};

int openRetrying(const std::filesystem::path& path, int flags, mode_t mode) {
  int fd = -1;
  do {
    fd = ::open(path.c_str(), flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

}  // namespace

bool FileNotifyCenter::isValidName(std::string_view name) {
  return !name.empty() && name.size() <= 255 && name != "." && name != ".." &&
         name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

void FileNotifyCenter::post(const std::string& name) {
  if (!isValidName(name)) return;
  try {
    createPrivateDirectory(folder_, folder_.parent_path());
  } catch (const std::exception&) {
    return;
  }
  // Closing a descriptor opened for writing is the event watchers wait for;
  // nothing is written. Non-blocking, so a FIFO in its place cannot hang us.
  const FileDescriptor fd(openRetrying(
      folder_ / name, O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0600));
}

std::unique_ptr<NotifyRegistration> FileNotifyCenter::registerHandler(
    const std::string& name, std::function<void()> handler) {
  if (!isValidName(name) || !handler) return nullptr;
  try {
    createPrivateDirectory(folder_, folder_.parent_path());
  } catch (const std::exception&) {
    return nullptr;
  }
  auto shared = std::make_shared<FolderWatch::Shared>();
  shared->inotify = FileDescriptor(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  shared->stop = FileDescriptor(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
  if (!shared->inotify || !shared->stop) return nullptr;
  // The watch exists before this returns, so a post right after is seen.
  if (::inotify_add_watch(shared->inotify.get(), folder_.c_str(), IN_CLOSE_WRITE | IN_ONLYDIR) <
      0) {
    return nullptr;
  }
  shared->name = name;
  shared->handler = std::move(handler);
  return std::make_unique<FolderWatch>(std::move(shared));
}

}  // namespace kavori
