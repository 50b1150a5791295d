#include "ui/primitives.h"

#include <cmath>

namespace {
bool transparent(ImU32 c) { return (c & IM_COL32_A_MASK) == 0; }
} // namespace

void drawRadialGlow(ImDrawList* list, ImVec2 centre, float radiusX, float radiusY, ImU32 inner, ImU32 outer,
                    int segments) {
    if ((transparent(inner) && transparent(outer)) || radiusX <= 0 || radiusY <= 0 || segments < 3) return;
    const ImVec2 uv = ImGui::GetFontTexUvWhitePixel();
    list->PrimReserve(segments * 3, segments + 1);
    const auto base = static_cast<ImDrawIdx>(list->_VtxCurrentIdx);
    list->PrimWriteVtx(centre, uv, inner);
    for (int i = 0; i < segments; ++i) {
        const float a = static_cast<float>(i) / static_cast<float>(segments) * 2.0f * 3.14159265f;
        list->PrimWriteVtx(ImVec2(centre.x + std::cos(a) * radiusX, centre.y + std::sin(a) * radiusY), uv, outer);
    }
    for (int i = 0; i < segments; ++i) {
        list->PrimWriteIdx(base);
        list->PrimWriteIdx(static_cast<ImDrawIdx>(base + 1 + i));
        list->PrimWriteIdx(static_cast<ImDrawIdx>(base + 1 + (i + 1) % segments));
    }
}
