#include "Kavori/UpdateArchive.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "Kavori/UpdaterError.hpp"
#include "platform/FileDescriptor.hpp"
#include "platform/POSIXError.hpp"

namespace kavori {
namespace {

using Components = std::vector<std::string>;

struct ArchiveFree {
  void operator()(archive* reader) const { archive_read_free(reader); }
};

[[noreturn]] void refused(const std::string& entry, const std::string& why) {
  throw UpdaterError(UpdaterErrorCase::archiveEntryRefused, entry + ": " + why);
}

[[noreturn]] void unreadable(archive* reader) {
  const char* text = archive_error_string(reader);
  throw UpdaterError(UpdaterErrorCase::archiveUnreadable, text ? text : "unreadable");
}

// The names of a path inside the archive, "." and empty ones dropped.
Components components(const std::string& path, const std::string& entry) {
  if (path.empty()) refused(entry, "no name");
  if (path.front() == '/') refused(entry, "an absolute path");
  Components out;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t slash = std::min(path.find('/', start), path.size());
    std::string name = path.substr(start, slash - start);
    if (name == "..") refused(entry, "a path with ..");
    if (!name.empty() && name != ".") out.push_back(std::move(name));
    start = slash + 1;
  }
  return out;
}

// A link's target may go up only before its first name, and no further than
// the link's own folder lies below the staging folder. Every folder on the
// way is a real one (nothing is unpacked through a link), so no chain of
// such links can lead out either.
void checkLinkTarget(const std::string& target, std::size_t depth, const std::string& entry) {
  if (target.empty()) refused(entry, "a link to nothing");
  if (target.front() == '/') refused(entry, "a link to an absolute path");
  bool named = false;
  std::size_t start = 0;
  while (start <= target.size()) {
    const std::size_t slash = std::min(target.find('/', start), target.size());
    const std::string name = target.substr(start, slash - start);
    if (name == "..") {
      if (named || depth == 0) refused(entry, "a link out of the staging folder");
      --depth;
    } else if (!name.empty() && name != ".") {
      named = true;
    }
    start = slash + 1;
  }
}

class Unpacker {
 public:
  Unpacker(const std::filesystem::path& staging, std::uint64_t installedSize)
      : root_(::open(staging.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)),
        remaining_(installedSize) {
    if (!root_) throw POSIXError::fromErrno();
  }

  void take(archive* reader, archive_entry* entry) {
    const char* pathname = archive_entry_pathname(entry);
    if (!pathname) refused("an entry", "a name that cannot be read");
    const std::string name = pathname;
    Components path = components(name, name);
    const char* hardlink = archive_entry_hardlink(entry);
    const auto type = archive_entry_filetype(entry);
    if (path.empty()) {
      // The staging folder itself ("./").
      if (type == AE_IFDIR && !hardlink) return;
      refused(name, "not a folder");
    }
    const std::string leaf = path.back();
    path.pop_back();
    const FileDescriptor parent = folder(path, true, name);
    if (hardlink) return link(parent, leaf, hardlink, name);
    switch (type) {
      case AE_IFREG:
        return file(reader, entry, parent, leaf, name);
      case AE_IFDIR:
        return directory(entry, parent, leaf, path, name);
      case AE_IFLNK:
        return symlink(entry, parent, leaf, path.size(), name);
      default:
        refused(name, "a device, pipe or socket");
    }
  }

  // Folders get their modes last, so that each stays writable while it fills.
  void finish() {
    for (const auto& [path, mode] : folderModes_) {
      Components parentPath = path;
      const std::string leaf = parentPath.back();
      parentPath.pop_back();
      const FileDescriptor parent = folder(parentPath, false, leaf);
      const FileDescriptor fd(
          ::openat(parent.get(), leaf.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (!fd || ::fchmod(fd.get(), mode) != 0) throw POSIXError::fromErrno();
    }
  }

 private:
  // The folder at `path`, made where missing (0755 unless an entry says
  // otherwise), never reached through a link.
  FileDescriptor folder(const Components& path, bool create, const std::string& entry) {
    FileDescriptor current(::openat(root_.get(), ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!current) throw POSIXError::fromErrno();
    Components reached;
    for (const auto& name : path) {
      reached.push_back(name);
      if (create) {
        if (::mkdirat(current.get(), name.c_str(), 0700) == 0) {
          folderModes_.emplace_back(reached, 0755);
        } else if (errno != EEXIST) {
          throw POSIXError::fromErrno();
        }
      }
      FileDescriptor next(
          ::openat(current.get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (!next) {
        if (errno == ENOTDIR || errno == ELOOP || errno == ENOENT) {
          refused(entry, "a path through a link or a file");
        }
        throw POSIXError::fromErrno();
      }
      current = std::move(next);
    }
    return current;
  }

  void file(archive* reader, archive_entry* entry, const FileDescriptor& parent,
            const std::string& leaf, const std::string& name) {
    if (archive_entry_size_is_set(entry) && static_cast<std::uint64_t>(std::max<la_int64_t>(
                                                archive_entry_size(entry), 0)) > remaining_) {
      throw UpdaterError(UpdaterErrorCase::archiveTooLarge, name);
    }
    FileDescriptor out(::openat(parent.get(), leaf.c_str(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!out) {
      if (errno == EEXIST) refused(name, "there already");
      throw POSIXError::fromErrno();
    }
    std::array<char, 64 * 1024> buffer;
    for (;;) {
      const la_ssize_t read = archive_read_data(reader, buffer.data(), buffer.size());
      if (read < 0) unreadable(reader);
      if (read == 0) break;
      const auto length = static_cast<std::uint64_t>(read);
      if (length > remaining_) throw UpdaterError(UpdaterErrorCase::archiveTooLarge, name);
      remaining_ -= length;
      for (la_ssize_t done = 0; done < read;) {
        const ssize_t wrote = ::write(out.get(), buffer.data() + done, read - done);
        if (wrote < 0) {
          if (errno == EINTR) continue;
          throw POSIXError::fromErrno();
        }
        done += wrote;
      }
    }
    if (::fchmod(out.get(), archive_entry_perm(entry) & 0777) != 0 || !out.close()) {
      throw POSIXError::fromErrno();
    }
  }

  void directory(archive_entry* entry, const FileDescriptor& parent, const std::string& leaf,
                 Components path, const std::string& name) {
    if (::mkdirat(parent.get(), leaf.c_str(), 0700) != 0) {
      if (errno != EEXIST) throw POSIXError::fromErrno();
      struct stat status {};
      if (::fstatat(parent.get(), leaf.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
          !S_ISDIR(status.st_mode)) {
        refused(name, "there already");
      }
    }
    path.push_back(leaf);
    folderModes_.emplace_back(std::move(path), (archive_entry_perm(entry) & 0777) | 0700);
  }

  void symlink(archive_entry* entry, const FileDescriptor& parent, const std::string& leaf,
               std::size_t depth, const std::string& name) {
    const char* target = archive_entry_symlink(entry);
    checkLinkTarget(target ? target : "", depth, name);
    if (::symlinkat(target, parent.get(), leaf.c_str()) != 0) {
      if (errno == EEXIST) refused(name, "there already");
      throw POSIXError::fromErrno();
    }
  }

  void link(const FileDescriptor& parent, const std::string& leaf, const std::string& target,
            const std::string& name) {
    Components targetPath = components(target, name);
    if (targetPath.empty()) refused(name, "a hard link to a folder");
    const std::string targetLeaf = targetPath.back();
    targetPath.pop_back();
    const FileDescriptor targetParent = folder(targetPath, false, name);
    // A hard link to a symbolic link would be that link at another depth.
    struct stat status {};
    if (::fstatat(targetParent.get(), targetLeaf.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(status.st_mode)) {
      refused(name, "a hard link to something other than a file");
    }
    if (::linkat(targetParent.get(), targetLeaf.c_str(), parent.get(), leaf.c_str(), 0) != 0) {
      if (errno == EEXIST) refused(name, "there already");
      throw POSIXError::fromErrno();
    }
  }

  FileDescriptor root_;
  std::uint64_t remaining_;
  std::vector<std::pair<Components, mode_t>> folderModes_;
};

}  // namespace

void UpdateArchive::unpack(ByteView bytes, const std::filesystem::path& staging,
                           std::uint64_t installedSize) {
  const std::unique_ptr<archive, ArchiveFree> reader(archive_read_new());
  if (!reader) throw std::bad_alloc();
  // Only what libarchive decodes itself: a filter it would hand to an outside
  // program is refused, as is every format but tar.
  if (archive_read_support_filter_gzip(reader.get()) != ARCHIVE_OK ||
      archive_read_support_filter_xz(reader.get()) != ARCHIVE_OK ||
      archive_read_support_filter_zstd(reader.get()) != ARCHIVE_OK ||
      archive_read_support_format_tar(reader.get()) != ARCHIVE_OK ||
      archive_read_open_memory(reader.get(), bytes.data(), bytes.size()) != ARCHIVE_OK) {
    unreadable(reader.get());
  }
  Unpacker unpacker(staging, installedSize);
  for (;;) {
    archive_entry* entry = nullptr;
    const int status = archive_read_next_header(reader.get(), &entry);
    if (status == ARCHIVE_EOF) break;
    if (status < ARCHIVE_WARN) unreadable(reader.get());
    unpacker.take(reader.get(), entry);
  }
  unpacker.finish();
}

}  // namespace kavori
