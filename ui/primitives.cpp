#include "ui/primitives.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kPi = 3.14159265358979f;

bool transparent(ImU32 c) {
    return (c & IM_COL32_A_MASK) == 0;
}

ImU32 withoutAlpha(ImU32 c) {
    return c & ~IM_COL32_A_MASK;
}

} // namespace

void drawGradientQuad(ImDrawList* list, ImVec2 a, ImVec2 b, ImVec2 c, ImVec2 d, ImU32 colorA, ImU32 colorB,
                      ImU32 colorC, ImU32 colorD) {
    if (transparent(colorA) && transparent(colorB) && transparent(colorC) && transparent(colorD)) return;
    const ImVec2 uv = ImGui::GetFontTexUvWhitePixel();
    list->PrimReserve(6, 4);
    const auto base = static_cast<ImDrawIdx>(list->_VtxCurrentIdx);
    list->PrimWriteVtx(a, uv, colorA);
    list->PrimWriteVtx(b, uv, colorB);
    list->PrimWriteVtx(c, uv, colorC);
    list->PrimWriteVtx(d, uv, colorD);
    const ImDrawIdx order[6] = {0, 1, 2, 0, 2, 3};
    for (ImDrawIdx i : order) list->PrimWriteIdx(static_cast<ImDrawIdx>(base + i));
}

void drawRadialGlow(ImDrawList* list, ImVec2 centre, float radiusX, float radiusY, ImU32 inner, ImU32 outer,
                    int segments) {
    if ((transparent(inner) && transparent(outer)) || radiusX <= 0 || radiusY <= 0 || segments < 3) return;
    const ImVec2 uv = ImGui::GetFontTexUvWhitePixel();
    list->PrimReserve(segments * 3, segments + 1);
    const auto base = static_cast<ImDrawIdx>(list->_VtxCurrentIdx);
    list->PrimWriteVtx(centre, uv, inner);
    for (int i = 0; i < segments; ++i) {
        const float a = static_cast<float>(i) / static_cast<float>(segments) * 2.0f * kPi;
        list->PrimWriteVtx(ImVec2(centre.x + std::cos(a) * radiusX, centre.y + std::sin(a) * radiusY), uv,
                           outer);
    }
    for (int i = 0; i < segments; ++i) {
        list->PrimWriteIdx(base);
        list->PrimWriteIdx(static_cast<ImDrawIdx>(base + 1 + i));
        list->PrimWriteIdx(static_cast<ImDrawIdx>(base + 1 + (i + 1) % segments));
    }
}

void drawLightSweep(ImDrawList* list, ImVec2 min, ImVec2 max, float progress, ImU32 color) {
    if (!(progress > 0.0f && progress < 1.0f) || transparent(color)) return;
    const float height = max.y - min.y;
    const float band = std::max(1.1f * height, 36.0f);
    const float slant = 0.6f * height;
    const float start = min.x - band;
    const float x = start + ((max.x + slant) - start) * progress;
    const float mid = x + band / 2;
    const float end = x + band;
    const ImU32 clear = withoutAlpha(color);

    list->PushClipRect(min, max, true);
    drawGradientQuad(list, ImVec2(x, min.y), ImVec2(mid, min.y), ImVec2(mid - slant, max.y),
                     ImVec2(x - slant, max.y), clear, color, color, clear);
    drawGradientQuad(list, ImVec2(mid, min.y), ImVec2(end, min.y), ImVec2(end - slant, max.y),
                     ImVec2(mid - slant, max.y), color, clear, clear, color);
    list->PopClipRect();
}

void drawSpinner(ImDrawList* list, ImVec2 centre, float radius, float thickness, ImU32 color) {
    const double now = ImGui::GetTime();
    const auto start = static_cast<float>(std::fmod(6.0 * now, 2.0 * kPi));
    const auto span = static_cast<float>((0.9 + 0.5 * std::sin(2.2 * now)) * kPi);
    list->PathArcTo(centre, radius, start, start + span, 24);
    list->PathStroke(color, 0, thickness);
}
