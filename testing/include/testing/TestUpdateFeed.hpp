#pragma once

// Header-only: for the tests of libraries that link MacCore.

#include <optional>

#include "MacCore/UpdateFeed.hpp"
#include "platform/Observed.hpp"

namespace kavori::testing {

// The update feed as the test scripts it: a check started in the background
// only counts (the test gives the answer through `checking` and `answer`),
// unless the feed is set to decline.
class TestUpdateFeed final : public UpdateFeed {
 public:
  bool isChecking() const override { return checking.get(); }
  std::optional<UpdateCheckResult> latest() const override { return answer.get(); }
  void checkInBackground() override {
    ++checksAsked;
    if (!declines) checking.set(true);
  }

  // Ends the running check with `result`.
  void hear(UpdateCheckResult result) {
    answer.set(result);
    checking.set(false);
  }

  // Observed, as the framework's own are: change them on the core executor.
  Observed<bool> checking{false};
  Observed<std::optional<UpdateCheckResult>> answer{std::nullopt};
  bool declines = false;
  int checksAsked = 0;
};

}  // namespace kavori::testing
