// Drawing primitives shared by the widgets and the frame.
#pragma once

#include <imgui.h>

// A triangle fan: `inner` at the centre, `outer` on the ellipse of the given radii. Skipped
// when both colours are fully transparent or a radius is not positive.
void drawRadialGlow(ImDrawList* list, ImVec2 centre, float radiusX, float radiusY, ImU32 inner, ImU32 outer,
                    int segments);
