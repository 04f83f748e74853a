#pragma once

#include <optional>
#include <string_view>

#include "MacCore/EmptyList.hpp"
#include "MacCore/MenuBarStatus.hpp"

namespace kavori {

// The texts of the menu-bar icon and the popover's home page that follow
// the model's values. Each is the source-language text, which is also its
// key in the app's string table.
struct PopoverTexts {
  // The notice's message and the label of its button.
  struct Notice {
    std::string_view message;
    std::string_view button;
    bool operator==(const Notice&) const = default;
  };

  // The status chip's text, and the status word of the icon's accessible
  // name: an update waiting reads "Ready".
  static std::string_view statusWord(MenuBarStatus::Look look);
  // The icon's accessible name, with one placeholder for the status word.
  static constexpr std::string_view iconName = "Kavori: %1";

  static std::string_view emptyTitle(EmptyList reason);
  static std::string_view emptyBody(EmptyList reason);

  // Nothing for a ready status: there is no notice.
  static std::optional<Notice> notice(MenuBarStatus status);
};

}  // namespace kavori
