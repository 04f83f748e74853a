#pragma once

#include <optional>
#include <string_view>

#include "MacCore/SetupScreen.hpp"

namespace kavori {

// The small badge on the setup mark's tile, which follows the setup
// screen: the only place where the screen changes what the mark shows.
struct SetupBadge {
  enum class Fill { warning, waiting, success };

  // Shown as it stands (no translation). A badge of another text is
  // another badge: the old one goes and the new one comes in.
  std::string_view text;
  Fill fill = Fill::warning;

  bool operator==(const SetupBadge&) const = default;

  // The badge for `screen`, or none.
  static std::optional<SetupBadge> of(const SetupScreen& screen, bool menuHelp);
};

// How the mark follows a change of the screen: with the mark's spring when
// the new badge is the check mark, else with the short settle; nothing
// moves under reduce motion.
enum class SetupMarkAnimation { none, settle, markSpring };

SetupMarkAnimation setupMarkAnimation(const SetupScreen& now, bool menuHelp, bool reduceMotion);

}  // namespace kavori
