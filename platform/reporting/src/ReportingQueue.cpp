#include "platform/ReportingQueue.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <system_error>

#include "platform/AtomicFile.hpp"
#include "platform/CheckedFile.hpp"
#include "platform/FileDescriptor.hpp"
#include "platform/Paths.hpp"

namespace kavori {
namespace {

constexpr std::string_view suffix = ".record";

// False when reading fails or the file holds more than `maximum` bytes.
bool readAll(int descriptor, std::string& out, std::size_t maximum) {
  char buffer[16384];
  for (;;) {
    const ssize_t got = ::read(descriptor, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (got == 0) return true;
    if (static_cast<std::size_t>(got) > maximum - out.size()) return false;
    out.append(buffer, static_cast<std::size_t>(got));
  }
}

}  // namespace

ReportingQueue::Claim::Claim(Claim&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)),
      path_(std::move(other.path_)),
      contents_(std::move(other.contents_)) {}

ReportingQueue::Claim::~Claim() {
  // Closing the descriptor releases the lock.
  if (descriptor_ >= 0) ::close(descriptor_);
}

void ReportingQueue::Claim::remove() {
  // Unlinked while still locked, so no other process that opened it in the
  // meantime sends it again (it finds no link once it holds the lock).
  std::error_code ignored;
  std::filesystem::remove(path_, ignored);
}

ReportingQueue::ReportingQueue(std::filesystem::path directory, std::size_t limit)
    : directory_(std::move(directory)), limit_(std::max<std::size_t>(limit, 1)) {}

bool ReportingQueue::add(std::string_view contents, Date queuedAt, std::string_view unique) {
  try {
    createPrivateDirectory(directory_, directory_.parent_path());
  } catch (const std::exception&) {
    return false;
  }
  // Fixed-width microseconds since 1970 first, so that names sort in the
  // order the records were queued in, whichever process queued them.
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%020.0f",
                std::max(0.0, std::floor(queuedAt.timeIntervalSince1970() * 1e6)));
  const std::string name = std::string(stamp) + "-" + std::string(unique) + std::string(suffix);
  // Written under a dot name first, which is not an entry: readers see the
  // record whole or not at all.
  try {
    replaceFileAtomically(directory_ / name, contents, S_IRUSR | S_IWUSR);
  } catch (const std::system_error&) {
    return false;
  }
  trim();
  return true;
}

std::vector<std::filesystem::path> ReportingQueue::entries() const {
  std::vector<std::filesystem::path> found;
  std::error_code error;
  for (std::filesystem::directory_iterator it(directory_, error), end; !error && it != end;
       it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.starts_with(".") || !name.ends_with(suffix)) continue;
    found.push_back(it->path());
  }
  std::sort(found.begin(), found.end());
  return found;
}

std::optional<ReportingQueue::Claim> ReportingQueue::claim(
    const std::filesystem::path& entry) const {
  FileDescriptor descriptor;
  try {
    // Only a record this user queued: no link, no FIFO, no other user's.
    descriptor = CheckedFile::open(entry, {maximumRecordSize, CheckedFile::Owner::person});
  } catch (const CheckedFileError&) {
    return std::nullopt;
  }
  struct stat info {};
  // Another process sends it, or sent it and removed it after we opened it.
  if (::flock(descriptor.get(), LOCK_EX | LOCK_NB) != 0 || ::fstat(descriptor.get(), &info) != 0 ||
      info.st_nlink == 0) {
    return std::nullopt;
  }
  std::string contents;
  if (!readAll(descriptor.get(), contents, maximumRecordSize)) return std::nullopt;
  return Claim(descriptor.release(), entry, std::move(contents));
}

void ReportingQueue::trim() const {
  auto all = entries();
  if (all.size() <= limit_) return;
  const std::size_t excess = all.size() - limit_;
  for (std::size_t i = 0; i < excess; ++i) {
    std::error_code ignored;
    std::filesystem::remove(all[i], ignored);
  }
}

}  // namespace kavori
