// Drawing primitives shared by the widgets, the frame and the background scene. All lengths are
// pixels; colours are drawn exactly as given.
#pragma once

#include <imgui.h>

// One quad with a colour per corner (a, b, c, d in order around the quad). Skipped when all four
// colours are fully transparent.
void drawGradientQuad(ImDrawList* list, ImVec2 a, ImVec2 b, ImVec2 c, ImVec2 d, ImU32 colorA, ImU32 colorB,
                      ImU32 colorC, ImU32 colorD);

// A triangle fan: `inner` at the centre, `outer` on the ellipse of the given radii. Skipped
// when both colours are fully transparent or a radius is not positive.
void drawRadialGlow(ImDrawList* list, ImVec2 centre, float radiusX, float radiusY, ImU32 inner, ImU32 outer,
                    int segments);

// A slanted band of light crossing the rectangle from left to right as progress goes from 0 to 1,
// clipped to the rectangle. Draws nothing unless 0 < progress < 1 and the colour has some alpha.
void drawLightSweep(ImDrawList* list, ImVec2 min, ImVec2 max, float progress, ImU32 color);

// The busy indicator: an arc of 24 segments that turns and breathes with the GUI clock.
void drawSpinner(ImDrawList* list, ImVec2 centre, float radius, float thickness, ImU32 color);
