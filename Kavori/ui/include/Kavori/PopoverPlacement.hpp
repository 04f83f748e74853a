#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>

namespace kavori {

// Where the popover's window goes, in the screen's coordinates (device-
// independent pixels).
//
// Under the tray icon when the desktop tells where it is, else under the
// pointer that clicked it, else (an opening with neither, such as a second
// start of the app) at the top right of the screen. "Under" means away from
// the panel the anchor sits in: below an icon in a top panel, above one in
// a bottom panel, beside one in a side panel; centred on the anchor along
// the panel, and kept inside the screen's free area.
struct PopoverPlacement {
  // Between the anchor and the window.
  static constexpr int gap = 4;
  // Between the window and the ends of the panel it hangs from (and the
  // corner of the screen, without an anchor).
  static constexpr int margin = 8;

  // `available`: the part of `screen` that panels leave free; the anchor
  // lies beyond it on the panel's side.
  static QPoint place(QSize popover, std::optional<QRect> anchor, QRect screen, QRect available);
};

}  // namespace kavori
