#pragma once

#include <optional>
#include <variant>

#include "MacCore/NoticeFix.hpp"

namespace kavori {

// The overall state the menu-bar icon and the popover's status show.
struct MenuBarStatus {
  // What needs the person's attention.
  enum class Attention { notSetUp, sessionEnded, providerOff };
  // The status as a word, for the icon's accessible name.
  enum class Look { ready, needsAttention };
  // How the logo is drawn.
  enum class Icon { plain, muted, updateBadge };

  struct NeedsAttention {
    Attention attention;
    bool operator==(const NeedsAttention&) const = default;
  };
  struct UpdateWaiting {
    bool operator==(const UpdateWaiting&) const = default;
  };
  struct Ready {
    bool operator==(const Ready&) const = default;
  };

  static MenuBarStatus needsAttention(Attention attention) { return {NeedsAttention{attention}}; }
  static MenuBarStatus updateWaiting() { return {UpdateWaiting{}}; }
  static MenuBarStatus ready() { return {Ready{}}; }

  std::variant<NeedsAttention, UpdateWaiting, Ready> value = Ready{};

  Look look() const;
  Icon icon() const;
  // What the notice's button does; nothing when there is no notice.
  std::optional<NoticeFix> fix() const;

  bool operator==(const MenuBarStatus&) const = default;
};

}  // namespace kavori
