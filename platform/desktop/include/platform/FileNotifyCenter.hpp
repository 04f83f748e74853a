#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/NotifyCenter.hpp"

namespace kavori {

// Notifications as files in one private folder (the app-group container):
// posting opens "<folder>/<name>" for writing and closes it again; a
// registration watches the folder with inotify for that name's
// close-after-write. The folder is kept 0700 and the files 0600, so only
// this user's programs can post.
//
// A post is never lost while a registration lives, but posts close together
// may make fewer deliveries: the kernel merges equal events not read yet, and
// whatever is queued when the watch reads makes one delivery, so everything
// posted while a handler runs makes a single delivery after it.
class FileNotifyCenter final : public NotifyCenter {
 public:
  explicit FileNotifyCenter(std::filesystem::path folder) : folder_(std::move(folder)) {}

  // A name is a plain file name: 1 to 255 bytes, no "/" or NUL, not "." or
  // "..". Other names are neither posted nor watched.
  static bool isValidName(std::string_view name);

  const std::filesystem::path& folder() const { return folder_; }

  void post(const std::string& name) override;
  std::unique_ptr<NotifyRegistration> registerHandler(const std::string& name,
                                                      std::function<void()> handler) override;

 private:
  std::filesystem::path folder_;
};

}  // namespace kavori
