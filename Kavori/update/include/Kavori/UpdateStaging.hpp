#pragma once

#include <filesystem>
#include <string>

#include "platform/FileDescriptor.hpp"

namespace kavori {

// The folders an update passes through beside the bundle, in the bundle's
// own folder (so one rename moves them): ".<bundle name>.update-XXXXXX".
// The new bundle is unpacked into one; after the swap the old bundle lives
// there until the new one has started.
struct UpdateStaging {
  // A new, empty staging folder (0700) beside `bundle`. Throws POSIXError.
  static std::filesystem::path make(const std::filesystem::path& bundle);
  // Removes the staging folders beside `bundle` that nobody holds: those
  // left by an update that was given up or a relauncher that has ended.
  // Never fails: what cannot be removed stays.
  static void removeAbandoned(const std::filesystem::path& bundle);
  // Holds `folder` for as long as the descriptor lives, so that
  // removeAbandoned leaves it alone. Throws POSIXError.
  static FileDescriptor hold(const std::filesystem::path& folder);
  // Swaps two folders of the same parent in one step: each then has the
  // other's name, and no moment exists at which either name is missing.
  // Throws POSIXError.
  static void exchange(const std::filesystem::path& first, const std::filesystem::path& second);

  static std::string namePrefix(const std::filesystem::path& bundle);
};

}  // namespace kavori
