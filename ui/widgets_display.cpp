// Widgets that only show a value: the progress bar, the ring gauge and the sparkline.
#define IMGUI_DEFINE_MATH_OPERATORS
#include "ui/primitives.h"
#include "ui/theme.h"
#include "ui/widgets.h"
#include "ui/widgets_common.h"

#include <cmath>

using namespace widgets;

namespace {

constexpr float kPi = 3.14159265358979f;

float clamp01(float v) {
    return std::isnan(v) ? 0.0f : ImClamp(v, 0.0f, 1.0f);
}

// The sparkline's points, reused from frame to frame (UI thread only).
ImVector<ImVec2> sparkPoints;

} // namespace

void progressBar(const char* id, float fraction, ImVec2 size) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems) return;
    const float s = uiScale;
    const ImGuiID itemId = window->GetID(id);
    const ImVec2 itemSize = ImGui::CalcItemSize(size, ImGui::GetContentRegionAvail().x, 6 * s);
    const ImRect bb(window->DC.CursorPos, window->DC.CursorPos + itemSize);
    ImGui::ItemSize(itemSize);
    if (!ImGui::ItemAdd(bb, itemId)) return;

    const float value = animateTo(animId(itemId, "f"), clamp01(fraction), 9);
    ImDrawList* list = window->DrawList;
    const float height = bb.GetHeight(), rounding = height / 2;
    list->AddRectFilled(bb.Min, bb.Max, faded(tintColor(0.07f)), rounding);
    if (value <= 0.002f) return;
    const float end = ImMin(bb.Min.x + ImMax(value * bb.GetWidth(), height), bb.Max.x);
    list->AddRectFilled(bb.Min, ImVec2(end, bb.Max.y), faded(accentColor(1)), rounding);
    const auto sweep = static_cast<float>(std::fmod(0.7 * ImGui::GetTime(), 1.0));
    drawLightSweep(list, bb.Min, ImVec2(end, bb.Max.y), sweep, faded(tintColor(0.3f)));
    if (value < 0.999f)
        drawRadialGlow(list, ImVec2(end, (bb.Min.y + bb.Max.y) / 2), 26 * s, ImMax(10 * s, 2.5f * height),
                       faded(accentColor(0.6f)), accentColor(0), 28);
}

void ringGauge(ImVec2 centre, float radius, float thickness, float fraction) {
    ImDrawList* list = ImGui::GetWindowDrawList();
    list->AddCircle(centre, radius, faded(tintColor(0.07f)), 72, thickness);
    const float f = clamp01(fraction);
    if (f <= 0.001f) return;
    const float start = -kPi / 2, end = start + 2 * kPi * f;
    const ImU32 color = faded(accentColor(1));
    list->PathArcTo(centre, radius, start, end, 72);
    list->PathStroke(color, 0, thickness);
    const ImVec2 tail(centre.x + std::cos(start) * radius, centre.y + std::sin(start) * radius);
    const ImVec2 head(centre.x + std::cos(end) * radius, centre.y + std::sin(end) * radius);
    list->AddCircleFilled(tail, thickness / 2, color, 12);
    list->AddCircleFilled(head, thickness / 2, color, 12);
    drawRadialGlow(list, head, 3 * thickness, 3 * thickness, faded(accentColor(0.6f)), accentColor(0), 20);
}

void sparkline(ImVec2 min, ImVec2 max, const float* values, int count, float minValue, float maxValue,
               float scroll) {
    ImDrawList* list = ImGui::GetWindowDrawList();
    const float s = uiScale;
    const float width = max.x - min.x, height = max.y - min.y;
    for (int i = 0; i <= 3; ++i) {
        const float y = std::floor(min.y + height * static_cast<float>(i) / 3) + 0.5f;
        list->AddLine(ImVec2(min.x, y), ImVec2(max.x, y), faded(tintColor(0.045f)), 1.0f);
    }
    if (!values || count < 3) return;

    // The newest point sits one step right of the edge and slides in as the scroll goes to 1.
    const float step = width / static_cast<float>(count - 2);
    const float offset = scroll >= 0 ? (1 - ImMin(scroll, 1.0f)) * step : step;
    const float range = maxValue - minValue;
    sparkPoints.resize(count);
    for (int i = 0; i < count; ++i) {
        const float t = range != 0 ? clamp01((values[i] - minValue) / range) : 0.0f;
        sparkPoints[i] = ImVec2(max.x - static_cast<float>(count - 1 - i) * step + offset,
                                max.y - 2 * s - (height - 6 * s) * t);
    }

    list->PushClipRect(min, max, true);
    const ImU32 top = faded(accentColor(0.38f)), bottom = accentColor(0);
    for (int i = 0; i + 1 < count; ++i) {
        const ImVec2 a = sparkPoints[i], b = sparkPoints[i + 1];
        drawGradientQuad(list, a, b, ImVec2(b.x, max.y), ImVec2(a.x, max.y), top, top, bottom, bottom);
    }
    list->AddPolyline(sparkPoints.Data, count, faded(accentLight(1)), ImDrawFlags_None, 1.7f * s);
    list->PopClipRect();

    // Head: where the curve crosses the right edge.
    const ImVec2 a = sparkPoints[count - 2], b = sparkPoints[count - 1];
    const float t = b.x > a.x ? ImClamp((max.x - a.x) / (b.x - a.x), 0.0f, 1.0f) : 1.0f;
    const ImVec2 head = a + (b - a) * t;
    drawRadialGlow(list, head, 14 * s, 14 * s, faded(accentColor(0.7f)), accentColor(0), 20);
    list->AddCircleFilled(head, 3 * s, faded(tintColor(1)), 12);
}
