#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

#include "platform/CheckedFileError.hpp"
#include "platform/FileDescriptor.hpp"

namespace kavori {

// Reading a file that another program, or another person, may have
// replaced: a link to somewhere else, a FIFO that waits for a writer for
// ever, a device that never ends, a file of a gigabyte, a file another user
// left for us to trust. The last component of the path is never followed
// when it is a link, opening never blocks, what was opened is checked right
// after (through the descriptor, so what is checked is what is read), and
// no more than the reader's bound is ever read.
struct CheckedFile {
  // Who besides the person may have a hand in the file.
  enum class Owner {
    // Anyone: only the kind of file and its size are checked (a file of the
    // desktop's that tools of any origin write).
    anyone,
    // The person's data: the file belongs to this process's user and is not
    // writable by the group or others.
    person,
    // The person's secret, as ssh demands of a private key: it belongs to
    // this process's user, and the group and others can neither read nor
    // write it (0600, or stricter).
    personOnly,
  };

  struct Rules {
    // The most bytes read: a small multiple of the largest real file.
    std::size_t maximumSize;
    Owner owner = Owner::person;
  };

  CheckedFile() = delete;

  // Opens `file` for reading. Throws CheckedFileError: notFound when there is
  // no such file, notRegularFile for a link or anything but a plain file,
  // otherOwner or tooOpen against the owner rule, tooLarge for a file
  // already larger than the bound, failed when the system refuses.
  static FileDescriptor open(const std::filesystem::path& file, const Rules& rules);
  // The checks of `open` on a descriptor opened another way (to create or
  // write the file); `file` only names it in errors.
  static void check(int descriptor, const std::filesystem::path& file, const Rules& rules);
  // Opens `file` and reads it whole. Also tooLarge when it grew past the
  // bound while it was read.
  static std::string read(const std::filesystem::path& file, const Rules& rules);
};

}  // namespace kavori
