#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "Kavori/Composition.hpp"
#include "MacCore/Setup.hpp"

namespace kavori {

// The setup windows on the GUI thread, as the app delegate drives them from
// the core. Every call comes on the GUI thread. A window is made for one
// setup flow and shown once that flow has chosen its first screen; the view
// it hosts reaches the flow only through the core bridge (observing
// `Setup::screen`, posting its actions).
class SetupWindowHost {
 public:
  using Window = std::uint64_t;
  // Tells the app that a window closed; callable on the GUI thread, once per
  // window.
  using Closed = std::function<void(Window)>;

  virtual ~SetupWindowHost() = default;

  // Where the host reports closed windows; set once, before the first window.
  virtual void onClosed(Closed closed) = 0;
  // A new window for a new flow, not shown yet.
  virtual Window makeWindow() = 0;
  // What the flow's passkey sheet attaches to: the window while it exists.
  virtual SetupAnchor anchor(Window window) = 0;
  // Hosts the flow's setup view in the window, sizes it to the view, centres
  // it and brings it to the front.
  virtual void show(Window window, std::shared_ptr<Setup> setup) = 0;
  // Brings a window that is shown to the front.
  virtual void bringForward(Window window) = 0;
  // Opens the menu-bar popover, as a click on the tray icon would.
  virtual void openPopover() = 0;
};

}  // namespace kavori
