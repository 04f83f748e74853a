#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Date.hpp"

namespace kavori {

// Records waiting to be sent: one file each in a folder only the user can
// enter (0700; files 0600), named so that their order is the order they were
// queued in. Several processes may share the folder: a file is sent by the
// one process that holds its lock. Safe to use from one thread at a time.
class ReportingQueue {
 public:
  // A queued file, locked for this process until it is released.
  class Claim {
   public:
    Claim(Claim&& other) noexcept;
    Claim& operator=(Claim&&) = delete;
    ~Claim();

    const std::string& contents() const { return contents_; }
    // Removes the file from the queue.
    void remove();

   private:
    friend class ReportingQueue;
    Claim(int descriptor, std::filesystem::path path, std::string contents)
        : descriptor_(descriptor), path_(std::move(path)), contents_(std::move(contents)) {}

    int descriptor_;
    std::filesystem::path path_;
    std::string contents_;
  };

  // The longest record read: an event with its breadcrumbs and attachments
  // takes kilobytes.
  static constexpr std::size_t maximumRecordSize = 8 * 1024 * 1024;

  // `limit`: how many files the queue keeps at most.
  ReportingQueue(std::filesystem::path directory, std::size_t limit);

  const std::filesystem::path& directory() const { return directory_; }

  // Queues one record and drops the oldest beyond the limit. `queuedAt` and
  // `unique` make the name (`unique` tells apart files of one instant). False
  // when nothing could be written.
  bool add(std::string_view contents, Date queuedAt, std::string_view unique);
  // The queued files, oldest first.
  std::vector<std::filesystem::path> entries() const;
  // Locks a queued file for this process and reads it; nothing when it is
  // gone or another process holds it, and for anything but this user's own
  // plain file of at most `maximumRecordSize` bytes, not writable by the
  // group or others (CheckedFile.hpp).
  std::optional<Claim> claim(const std::filesystem::path& entry) const;

 private:
  void trim() const;

  std::filesystem::path directory_;
  std::size_t limit_;
};

}  // namespace kavori
