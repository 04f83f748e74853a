#include "platform/AtomicFile.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "platform/FileDescriptor.hpp"

namespace kavori {

namespace {

// A fresh file beside `file` holding `contents` on the disk, with `mode`;
// its name. Nothing is left behind when this throws.
std::string writtenBeside(const std::filesystem::path& file, std::string_view contents,
                          mode_t mode) {
  // A dot name of its own: a reader listing the folder never takes the
  // temporary file for the real one, and two writers never share one.
  std::string temporary =
      (file.parent_path() / ("." + file.filename().string() + ".XXXXXX")).string();
  FileDescriptor descriptor(::mkostemp(temporary.data(), O_CLOEXEC));
  if (!descriptor) throw std::system_error(errno, std::generic_category(), "mkostemp " + temporary);
  const auto fail = [&temporary](const char* what) {
    const int error = errno;
    ::unlink(temporary.c_str());
    throw std::system_error(error, std::generic_category(), std::string(what) + " " + temporary);
  };
  if (::fchmod(descriptor.get(), mode) != 0) fail("fchmod");
  std::size_t written = 0;
  while (written < contents.size()) {
    const auto n = ::write(descriptor.get(), contents.data() + written, contents.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail("write");
    }
    written += static_cast<std::size_t>(n);
  }
  // The data reaches the disk before the name does, so a crash leaves the old
  // file or the new one, never an empty one.
  if (::fsync(descriptor.get()) != 0) fail("fsync");
  if (!descriptor.close()) fail("close");
  return temporary;
}

}  // namespace

void replaceFileAtomically(const std::filesystem::path& file, std::string_view contents,
                           mode_t mode) {
  const std::string temporary = writtenBeside(file, contents, mode);
  if (::rename(temporary.c_str(), file.c_str()) != 0) {
    const int error = errno;
    ::unlink(temporary.c_str());
    throw std::system_error(error, std::generic_category(), "rename " + temporary);
  }
}

bool createFileAtomically(const std::filesystem::path& file, std::string_view contents,
                          mode_t mode) {
  const std::string temporary = writtenBeside(file, contents, mode);
  // link() never replaces: a file that is there already stays.
  const bool linked = ::link(temporary.c_str(), file.c_str()) == 0;
  const int error = errno;
  ::unlink(temporary.c_str());
  if (!linked && error == EEXIST) return false;
  if (!linked) throw std::system_error(error, std::generic_category(), "link " + file.string());
  const FileDescriptor folder(
      ::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder) ::fsync(folder.get());
  return true;
}

}  // namespace kavori
