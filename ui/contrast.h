// Higher contrast: the mode's switch (the user's setting or the system's high-contrast theme) and
// the pass that makes every text of a finished frame readable against what lies under it.
#pragma once

#include <imgui.h>

namespace contrast {

// WCAG relative luminance of an sRGB colour (channels 0..1).
float luminance(float r, float g, float b) noexcept;
// (lighter + 0.05) / (darker + 0.05) of two luminances: 1 to 21.
float ratio(float luminanceA, float luminanceB) noexcept;

// What every text reaches in the mode; a little above the 4.5 that readable text needs, so that
// 8-bit rounding of the colours never takes a text below it.
inline constexpr float kTextRatio = 4.6f;

// The system's high-contrast theme as the settings side last read it (start-up and every
// change the system announces). UI thread only.
void setSystemHighContrast(bool on) noexcept;
bool systemHighContrast() noexcept;
// The mode is on: the user's "Higher contrast" setting or the system's theme.
bool active() noexcept;

// For every glyph of the draw data (font-atlas quads that are not the white pixel), the colour
// under its centre: `clear` with every shape drawn before it blended on, in drawing order and
// within its clip rectangle. A glyph that reaches less than `minimum` against it is redrawn
// opaque, moved towards white (or black, on a light surface) just far enough.
void raiseTextContrast(ImDrawData* data, ImVec4 clear, float minimum = kTextRatio);

} // namespace contrast
