#pragma once

#include "Kavori/DynamicColor.hpp"
#include "Kavori/SRGBColor.hpp"

// The interface's colours. Views never name a colour of their own: each
// takes one of these through DSTokens, which resolves the two-variant ones
// by the desktop's appearance.
namespace kavori::DSColors {

// Two variants: light, dark.
inline constexpr DynamicColor windowBackground{rgb(250, 251, 255), rgb(29, 32, 39)};
inline constexpr DynamicColor setupText{rgb(18, 26, 41), white};
inline constexpr DynamicColor setupBodyText{rgb(48, 64, 87), rgb(205, 210, 222)};
inline constexpr DynamicColor setupLink{rgb(26, 82, 184), rgb(134, 190, 255)};
inline constexpr DynamicColor gridInk{black, white};
inline constexpr DynamicColor textPrimary{rgb(15, 23, 42), rgb(241, 245, 249)};
inline constexpr DynamicColor textSecondary{rgb(51, 65, 85), rgb(203, 213, 225)};
inline constexpr DynamicColor iconMuted{rgb(75, 85, 99), rgb(156, 163, 175)};
inline constexpr DynamicColor link{rgb(35, 74, 151), rgb(138, 180, 255)};
inline constexpr DynamicColor accentGlyph{rgb(44, 92, 188), rgb(138, 180, 255)};
inline constexpr DynamicColor avatarFill{rgb(201, 218, 252), rgb(42, 74, 134)};
inline constexpr DynamicColor avatarText{rgb(29, 70, 153), white};
inline constexpr DynamicColor raisedFill{white.opacity(0.6), white.opacity(0.08)};
inline constexpr DynamicColor recessedFill{black.opacity(0.04), black.opacity(0.12)};
inline constexpr DynamicColor previewFill{rgb(241, 245, 249), white.opacity(0.08)};
inline constexpr DynamicColor separator{black.opacity(0.1), white.opacity(0.12)};
inline constexpr DynamicColor controlBorder{black.opacity(0.2), white.opacity(0.16)};
inline constexpr DynamicColor controlShadow{rgb(16, 24, 40).opacity(0.05), black.opacity(0.2)};
inline constexpr DynamicColor primaryShadow{rgb(16, 24, 40).opacity(0.05), clear};
inline constexpr DynamicColor hoverTint{black.opacity(0.06), white.opacity(0.08)};
inline constexpr DynamicColor pressedTint{black.opacity(0.11), white.opacity(0.14)};
inline constexpr DynamicColor destructiveText{rgb(144, 36, 45), rgb(255, 138, 141)};
inline constexpr DynamicColor attentionChipFill{rgb(255, 248, 238), rgb(242, 129, 9).opacity(0.2)};
inline constexpr DynamicColor attentionChipText{rgb(147, 61, 11), rgb(253, 186, 116)};
inline constexpr DynamicColor readyChipFill{rgb(237, 253, 243), rgb(28, 189, 118).opacity(0.2)};
inline constexpr DynamicColor readyChipText{rgb(3, 102, 67), rgb(108, 233, 166)};

// The same in both appearances.
inline constexpr SRGBColor brand = rgb(59, 123, 251);
inline constexpr SRGBColor accent = rgb(53, 111, 226);
inline constexpr SRGBColor destructive = rgb(209, 56, 61);
inline constexpr SRGBColor primaryHoverTint = black.opacity(0.08);
inline constexpr SRGBColor primaryPressedTint = black.opacity(0.18);
inline constexpr SRGBColor markGlow = rgb(25, 118, 255).opacity(0.45);
inline constexpr SRGBColor markBadgeInk = rgb(18, 36, 57);
inline constexpr SRGBColor markBadgeWaiting = rgb(195, 222, 255);
inline constexpr SRGBColor markBadgeSuccess = rgb(54, 204, 141);
inline constexpr SRGBColor markBadgeWarning = rgb(255, 188, 98);
inline constexpr SRGBColor codeCard = rgb(15, 23, 42);

// The switch's own drawing (its track when off, its knob and the knob's
// shadow), which the desktop would otherwise supply; the track is `accent`
// when on.
inline constexpr DynamicColor switchTrack{black.opacity(0.09), white.opacity(0.16)};
inline constexpr DynamicColor switchKnob{white, rgb(226, 230, 236)};
inline constexpr DynamicColor switchKnobShadow{black.opacity(0.3), black.opacity(0.5)};

// The popover's window, which the desktop's popover material would
// otherwise supply: the ground under its pages, and what the home list's
// edges fade into.
inline constexpr DynamicColor popoverBackground{rgb(243, 245, 249), rgb(32, 35, 43)};

}  // namespace kavori::DSColors
