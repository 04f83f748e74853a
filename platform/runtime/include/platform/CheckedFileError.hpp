#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/Error.hpp"

namespace kavori {

enum class CheckedFileErrorCase {
  // No file of that name.
  notFound,
  // A symbolic link, a FIFO, a device, a socket or a folder where a plain
  // file was expected.
  notRegularFile,
  // The file belongs to another user.
  otherOwner,
  // The file's mode lets the group or others further in than its rules allow.
  tooOpen,
  // The file holds more bytes than its reader takes.
  tooLarge,
  // Opening, examining or reading the file failed (the system's reason).
  failed,
};

// Why a file was not read. `reason()` says what is wrong without naming the
// file (so it may be logged in the clear); the description adds the path.
class CheckedFileError final : public CaseError<CheckedFileError, CheckedFileErrorCase> {
 public:
  CheckedFileError(CheckedFileErrorCase c, std::filesystem::path file, std::string reason)
      : CaseError(c), file_(std::move(file)), reason_(std::move(reason)) {}

  static std::string_view caseName(CheckedFileErrorCase c);

  const std::filesystem::path& file() const { return file_; }
  const std::string& reason() const { return reason_; }
  std::string description() const override { return file_.string() + " " + reason_; }

 private:
  std::filesystem::path file_;
  std::string reason_;
};

}  // namespace kavori
