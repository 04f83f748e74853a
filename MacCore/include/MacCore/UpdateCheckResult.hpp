#pragma once

#include "platform/Date.hpp"

namespace kavori {

// The newest answer of the update feed, and when it arrived.
struct UpdateCheckResult {
  enum class Answer {
    // No newer version.
    upToDate,
    // A newer version was found and is being downloaded.
    found,
    // The check, the download or the install failed.
    failed,
  };

  Answer answer = Answer::upToDate;
  Date heardAt;

  bool operator==(const UpdateCheckResult&) const = default;
};

}  // namespace kavori
