#pragma once

#include <cstddef>
#include <optional>

namespace kavori {

// The home page's list of Orbadges: how tall it stands for its rows, beyond
// which of its edges rows are hidden (those edges fade), and how far to
// scroll so that the rows keep their place when the list moves up on the
// screen (the notice above it rolling up).
struct OrbadgeListLayout {
  static constexpr double rowHeight = 44;
  // Up to this many rows the list shows them all.
  static constexpr std::size_t rowsShownWhole = 8;
  // With more, seven and a half rows show and the rest are reached by
  // scrolling, so 8 rows stand taller than 9.
  static constexpr double scrollingHeight = 330;
  // How far rows fade out toward an edge beyond which more rows lie.
  static constexpr double fadeHeight = 24;

  // The edges beyond which rows are hidden.
  struct Edges {
    bool top = false;
    bool bottom = false;
    bool operator==(const Edges&) const = default;
  };

  // What the list knows when its top moves on the screen.
  struct Move {
    // Its top before and after, in the page's coordinates.
    double oldTop = 0;
    double newTop = 0;
    // The status is ready: the notice is going, not coming.
    bool ready = false;
    // The person is not scrolling it.
    bool idle = true;
    Edges rowsBeyond;
    // The top of the visible part of the content, in content coordinates.
    double scrollTop = 0;
  };

  static double height(std::size_t rows);

  // The edges with hidden rows, for a visible part of the content from
  // `visibleTop` to `visibleBottom` (content coordinates).
  static Edges rowsBeyond(double visibleTop, double visibleBottom, double contentHeight);

  // Where to scroll (the new top of the visible part) so that the visible
  // rows stay where they were on the screen; nothing when the list is to
  // move with the page. Only a move up of an idle list scrolled into its
  // middle, while the status is ready, is made up for.
  static std::optional<double> keepInPlace(const Move& move);
};

}  // namespace kavori
