/*
 * Paints a glow, then on top of it either the bordered logo image or, while logoTexture is 0, a
 * diamond outline around a spinning filled square. The logoTexture handle lives here, while the
 * platform loaders assign it. Sizes scale with size, and alpha fades only the glow.
 */
#include "ui/logo_mark.h"

#include "ui/shell_state.h"
#include "ui/logo_texture.h"
#include "ui/primitives.h"
#include "ui/theme.h"

#include <algorithm>
#include <cmath>

ImTextureID logoTexture = 0;

void drawLogoMark(ImDrawList* list, ImVec2 c, float size, float alpha, double now) {
    drawRadialGlow(list, c, 1.5f * size, 1.5f * size, accentColor(0.38f * alpha), accentColor(0), 40);
    const float line = std::max(1.0f, uiScale);
    if (logoTexture) {
        const float side = 1.55f * size;
        const ImVec2 a(c.x - side / 2, c.y - side / 2), b(c.x + side / 2, c.y + side / 2);
        list->AddImageRounded(ImTextureRef(logoTexture), a, b, ImVec2(0, 0), ImVec2(1, 1), IM_COL32_WHITE,
                              0.22f * side);
        list->AddRect(a, b, accentLight(0.4f), 0.22f * side, 0, line);
        return;
    }
    const float h = size / 2;
    const ImVec2 diamond[4] = {{c.x, c.y - h}, {c.x + h, c.y}, {c.x, c.y + h}, {c.x - h, c.y}};
    list->AddPolyline(diamond, 4, accentLight(1), ImDrawFlags_Closed, std::max(1.5f, 0.06f * size));
    ImVec2 square[4];
    for (int i = 0; i < 4; ++i) {
        // Corners stand 90 degrees apart, and 0.8 radians per unit of now makes a full turn in
        // about 7.85 units.
        const float angle = static_cast<float>(i) * 3.14159265f / 2 + 0.8f * static_cast<float>(now);
        square[i] = ImVec2(c.x + std::cos(angle) * 0.2f * size, c.y + std::sin(angle) * 0.2f * size);
    }
    list->AddConvexPolyFilled(square, 4, accentColor(1));
}
