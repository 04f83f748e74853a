#pragma once

#include <QPixmap>
#include <QWidget>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "ProviderStepView/ProviderStepState.hpp"

namespace kavori {

// The extension's sheet: one window that shows the screen of the latest
// state, or is hidden while there is none. It keeps no state of its own;
// every button hands its press, with the serial of the state it was drawn
// from, to `Actions`. Lives on the toolkit's thread.
class ProviderStepView {
 public:
  struct Actions {
    std::function<void(std::uint64_t serial, std::size_t index)> choose;
    std::function<void(std::uint64_t serial)> setUp;
    // Cancel, OK, or the window closed by the person.
    std::function<void(std::uint64_t serial)> dismiss;
  };

  // Screen widths; the height follows the content.
  static constexpr int choiceWidth = 340;
  static constexpr int stepWidth = 260;
  static constexpr int iconSize = 56;
  static constexpr int listHeight = 240;

  // `icon` is the product's mark (productMark); a null pixmap leaves its
  // place blank.
  ProviderStepView(Actions actions, QPixmap icon);
  ~ProviderStepView();
  ProviderStepView(const ProviderStepView&) = delete;
  ProviderStepView& operator=(const ProviderStepView&) = delete;

  void show(const ProviderStepState& state);

  ProviderStepScreen screen() const { return screen_; }
  // The sheet's window ("providerStepSheet"), also while hidden. Its
  // children carry object names
  // ("headline", "body", "identity-<n>" with "organization", "jobTitle" and
  // "email" inside, "list", "setUp", "cancel", "ok") for tests and tools.
  QWidget* window() const;

 private:
  class Window;

  void rebuild(const ProviderStepState& state, ProviderStepScreen screen);

  Actions actions_;
  QPixmap icon_;
  std::unique_ptr<Window> window_;
  ProviderStepScreen screen_ = ProviderStepScreen::none;
  // What the shown screen was drawn from, less its serial and openingSetup.
  ProviderStepState drawn_;
  std::uint64_t serial_ = 0;
};

}  // namespace kavori
