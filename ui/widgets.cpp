// Cards, buttons and the small text widgets.
#define IMGUI_DEFINE_MATH_OPERATORS
#include "ui/widgets.h"

#include "ui/icons.h"
#include "ui/primitives.h"
#include "ui/theme.h"
#include "ui/widgets_common.h"

#include <cmath>

ImU32 faded(ImU32 color) {
    const float alpha = ImGui::GetStyle().Alpha;
    if (alpha >= 1.0f) return color;
    const auto a = static_cast<float>((color & IM_COL32_A_MASK) >> IM_COL32_A_SHIFT) * ImMax(alpha, 0.0f);
    return (color & ~IM_COL32_A_MASK) | (static_cast<ImU32>(a + 0.5f) << IM_COL32_A_SHIFT);
}

using namespace widgets;

bool cardBegin(const char* id, float width, const char* title, const char* subtitle) {
    const float s = uiScale;
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(10 * s, 6 * s)); // popped by cardEnd
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(18 * s, 16 * s));
    const bool visible = ImGui::BeginChild(
        id, ImVec2(resolveWidth(width), 0),
        ImGuiChildFlags_AutoResizeY | ImGuiChildFlags_AlwaysUseWindowPadding,
        ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoBackground);
    ImGui::PopStyleVar(); // the padding is for the child only
    if (title && *title) labelText(fontBold, 15, 0.96f, title, 1);
    if (subtitle && *subtitle) {
        ImGui::SetCursorPosY(ImGui::GetCursorPosY() - 4 * s); // tight under the title
        labelText(fontRegular, 12.5f, 0.48f, subtitle, 1);
    }
    ImGui::Dummy(ImVec2(0, 4 * s));
    return visible;
}

void cardEnd() {
    ImGui::EndChild();
    ImGui::PopStyleVar();
    // The child has its own draw list, drawn after the parent's: this lands behind the content.
    drawCardBackground(ImGui::GetWindowDrawList(), ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
}

void drawCardBackground(ImDrawList* list, ImVec2 min, ImVec2 max, float rounding, float emphasis) {
    const float s = uiScale;
    const float r = rounding < 0 ? 14 * s : rounding;
    const float width = max.x - min.x, height = max.y - min.y;
    const float cx = (min.x + max.x) / 2;

    list->AddRectFilled(
        min, max,
        faded(ImGui::ColorConvertFloat4ToU32(ImVec4(0.075f, 0.052f, 0.125f, 0.82f + 0.06f * emphasis))), r);
    list->PushClipRect(min, max, true);
    drawRadialGlow(list, ImVec2(cx, min.y), 0.48f * width, ImMin(70 * s, 0.6f * height),
                   faded(accentColor(0.1f + 0.04f * emphasis)), accentColor(0), 40);
    list->PopClipRect();
    list->AddRect(min, max, faded(accentLight(0.12f + 0.08f * emphasis)), r, 0, hairline());

    const float t = width / 2 - r;
    if (t > 0) {
        const float bottom = min.y + hairline();
        const ImU32 edge = accentLight(0), middle = faded(accentLight(0.42f + 0.2f * emphasis));
        drawGradientQuad(list, ImVec2(cx - t, min.y), ImVec2(cx, min.y), ImVec2(cx, bottom),
                         ImVec2(cx - t, bottom), edge, middle, middle, edge);
        drawGradientQuad(list, ImVec2(cx, min.y), ImVec2(cx + t, min.y), ImVec2(cx + t, bottom),
                         ImVec2(cx, bottom), middle, edge, edge, middle);
    }
}

bool pillButton(const char* label, ImVec2 size, int style, int icon, bool busy) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems) return false;
    const float s = uiScale;
    const ImGuiID id = window->GetID(label);
    const std::string_view text = visibleLabel(label);
    const ImVec2 textSize = measureText(fontSemibold, 14, text);
    const float iconWidth = icon ? 15 * s : 0;
    const float gap = icon && !text.empty() ? 8 * s : 0;
    const ImVec2 itemSize = ImGui::CalcItemSize(size, iconWidth + gap + textSize.x + 36 * s, 38 * s);
    const ImRect bb(window->DC.CursorPos, window->DC.CursorPos + itemSize);
    ImGui::ItemSize(itemSize);
    if (!ImGui::ItemAdd(bb, id)) return false;

    bool hovered = false, held = false;
    const bool pressed = ImGui::ButtonBehavior(bb, id, &hovered, &held);
    if (hovered && !busy) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    const float h = ease(id, "h", hovered, 14);
    const float p = ease(id, "p", held, 22);

    ImDrawList* list = window->DrawList;
    const float shrink = 1.5f * p * s;
    const ImVec2 a = bb.Min + ImVec2(shrink, shrink), b = bb.Max - ImVec2(shrink, shrink);
    const float r = 10 * s;
    float level = 1;
    if (style == kPillPrimary) {
        if (h > 0) {
            for (int k = 4; k >= 1; --k) {
                const float e = 2.5f * static_cast<float>(k) * s;
                list->AddRectFilled(a - ImVec2(e, e), b + ImVec2(e, e), faded(accentColor(0.035f * h)),
                                    r + e);
            }
        }
        ImVec4 body = accentVec(1);
        body.x *= 0.81f + 0.22f * h;
        body.y *= 0.74f + 0.31f * h;
        list->AddRectFilled(a, b, faded(ImGui::ColorConvertFloat4ToU32(body)), r);
        const ImU32 bright = faded(accentLight(0.9f)), clear = accentLight(0);
        list->AddRectFilledMultiColor(ImVec2(a.x + r, a.y), ImVec2(b.x - r, a.y + hairline()), bright, clear,
                                      clear, bright);
        const auto sweep = static_cast<float>(std::fmod(0.55 * ImGui::GetTime(), 1.0));
        drawLightSweep(list, a, b, sweep, faded(tintColor(0.16f + 0.1f * h)));
    } else if (style == kPillSecondary) {
        list->AddRectFilled(a, b, faded(tintColor(0.04f + 0.04f * h)), r);
        list->AddRect(a, b, faded(tintColor(0.1f + 0.14f * h)), r, 0, hairline());
        level = 0.78f + 0.2f * h;
    } else {
        if (h > 0) list->AddRectFilled(a, b, faded(tintColor(0.05f * h)), r);
        level = 0.6f + 0.35f * h;
    }

    const ImU32 color = faded(warmText(level, 1));
    const ImVec2 c = (a + b) * 0.5f;
    if (busy) {
        drawSpinner(list, c, 8 * s, 2 * s, color);
        return false;
    }
    const float x = c.x - (iconWidth + gap + textSize.x) / 2;
    if (icon) drawIcon(list, icon, ImVec2(x + iconWidth / 2, c.y), 15 * s, color, 1.6f * s);
    drawText(list, fontSemibold, 14, ImVec2(x + iconWidth + gap, c.y - textSize.y / 2), color, text);
    return pressed;
}

bool iconButton(const char* id, int icon, ImVec2 size, float iconSize, bool danger) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems) return false;
    const float s = uiScale;
    const ImGuiID itemId = window->GetID(id);
    const ImVec2 itemSize = ImGui::CalcItemSize(size, 30 * s, 30 * s);
    const ImRect bb(window->DC.CursorPos, window->DC.CursorPos + itemSize);
    ImGui::ItemSize(itemSize);
    if (!ImGui::ItemAdd(bb, itemId)) return false;

    bool hovered = false, held = false;
    const bool pressed = ImGui::ButtonBehavior(bb, itemId, &hovered, &held);
    const float h = ease(itemId, "h", hovered, 16);

    ImDrawList* list = window->DrawList;
    const float r = 7 * s;
    float level;
    if (danger) {
        if (h > 0)
            list->AddRectFilled(bb.Min, bb.Max,
                                faded(ImGui::ColorConvertFloat4ToU32(ImVec4(0.92f, 0.28f, 0.52f, 0.92f * h))),
                                r);
        level = 0.6f + 0.4f * h;
    } else {
        if (h > 0) list->AddRectFilled(bb.Min, bb.Max, faded(tintColor(0.07f * h)), r);
        level = 0.55f + 0.4f * h;
    }
    drawIcon(list, icon, bb.GetCenter(), iconSize, faded(warmText(level, 1)), 1.5f * s);
    return pressed;
}

void keyValueRow(const char* name, const char* value, float width, bool separator) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems) return;
    const float s = uiScale;
    const ImVec2 itemSize(resolveWidth(width), 30 * s);
    const ImRect bb(window->DC.CursorPos, window->DC.CursorPos + itemSize);
    ImGui::ItemSize(itemSize);
    if (!ImGui::ItemAdd(bb, 0)) return;

    ImDrawList* list = window->DrawList;
    const float cy = (bb.Min.y + bb.Max.y) / 2;
    const std::string_view nameText = name ? name : "", valueText = value ? value : "";
    const ImVec2 nameSize = measureText(fontRegular, 13, nameText);
    const ImVec2 valueSize = measureText(fontSemibold, 13, valueText);
    drawText(list, fontRegular, 13, ImVec2(bb.Min.x, cy - nameSize.y / 2), faded(warmText(0.5f, 1)),
             nameText);
    drawText(list, fontSemibold, 13, ImVec2(bb.Max.x - valueSize.x, cy - valueSize.y / 2),
             faded(warmText(0.92f, 1)), valueText);
    if (separator) {
        const float y = bb.Max.y + 3 * s;
        list->AddLine(ImVec2(bb.Min.x, y), ImVec2(bb.Max.x, y), faded(tintColor(0.05f)), hairline());
    }
}

void sectionLabel(const char* text) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems || !text) return;
    const ImVec2 itemSize(spacedTextWidth(fontSemibold, 10.5f, text, 1.6f),
                          measureText(fontSemibold, 10.5f, text).y);
    const ImRect bb(window->DC.CursorPos, window->DC.CursorPos + itemSize);
    ImGui::ItemSize(itemSize);
    if (!ImGui::ItemAdd(bb, 0)) return;
    drawSpacedText(window->DrawList, fontSemibold, 10.5f, bb.Min, faded(warmText(0.4f, 1)), text, 1.6f);
}

void centredText(ImFont* font, float size, float centreX, float y, ImU32 color, const char* text) {
    if (!text || !*text) return;
    const float width = measureText(font, size, text).x;
    drawText(ImGui::GetWindowDrawList(), font, size, ImVec2(centreX - width / 2, y), color, text);
}
