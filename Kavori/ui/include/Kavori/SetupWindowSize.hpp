#pragma once

#include <optional>

namespace kavori {

// The setup window's content size in whole points, which follows its view.
struct SetupWindowSize {
  int width = 0;
  int height = 0;

  bool operator==(const SetupWindowSize&) const = default;

  // A view of `width` × `height` points, each rounded up to a whole point:
  // 420.3 × 512.5 gives 421 × 513.
  static SetupWindowSize roundedUp(double width, double height);

  // The size to give a window whose content is `current` (none: no content
  // yet) for a view of `width` × `height`; none when it has it already.
  static std::optional<SetupWindowSize> resize(std::optional<SetupWindowSize> current, double width,
                                               double height);
};

}  // namespace kavori
