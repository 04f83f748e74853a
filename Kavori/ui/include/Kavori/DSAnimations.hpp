#pragma once

#include "Kavori/AnimationCurve.hpp"

// The interface's animation curves. Every one is dropped while the desktop
// asks for reduced motion, and one that follows a click runs only when the
// click came from the pointer (DSTokens::isPointerDriven).
namespace kavori::DSAnimations {

// A button or row going into its pressed look.
inline constexpr AnimationCurve pressIn = AnimationCurve::easeOut(0.06);
// Hover washes appearing and going.
inline constexpr AnimationCurve hoverFade = AnimationCurve::easeOut(0.10);
// A pressed button returning to rest; the status chip; the list's edge fades.
inline constexpr AnimationCurve settle = AnimationCurve::easeOut(0.16);
// A list row's trailing indicator changing.
inline constexpr AnimationCurve rowChange = AnimationCurve::easeOut(0.18);
// The notice appearing or going; the settings page's own changes.
inline constexpr AnimationCurve reveal = AnimationCurve::easeOut(0.20);
// Switching the popover between its pages.
inline constexpr AnimationCurve pageSpring = AnimationCurve::spring(0.18);
// The setup mark changing to its check-mark badge.
inline constexpr AnimationCurve markSpring = AnimationCurve::spring(0.25);

}  // namespace kavori::DSAnimations
