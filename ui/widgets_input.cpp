// Widgets that edit a value: toggle and check rows, sliders, the segmented control, text fields.
#define IMGUI_DEFINE_MATH_OPERATORS
#include "ui/icons.h"
#include "ui/primitives.h"
#include "ui/theme.h"
#include "ui/widgets.h"
#include "ui/widgets_common.h"

#include <cmath>

using namespace widgets;

namespace {

// While the item `id` has the keyboard focus it owns Left and Right, so that they do not move the
// focus sideways off it: -1 or +1 when one of them went down (or repeats) this frame, else 0.
int arrowStep(ImGuiID id) {
    if (id == 0 || ImGui::GetCurrentContext()->NavId != id) return 0;
    ImGui::SetKeyOwner(ImGuiKey_LeftArrow, id);
    ImGui::SetKeyOwner(ImGuiKey_RightArrow, id);
    if (ImGui::IsKeyPressed(ImGuiKey_LeftArrow, ImGuiInputFlags_Repeat, id)) return -1;
    if (ImGui::IsKeyPressed(ImGuiKey_RightArrow, ImGuiInputFlags_Repeat, id)) return 1;
    return 0;
}

// Registers a clickable row of the given size that flips `value`; returns whether it flipped.
bool flipRow(ImGuiID id, const ImRect& bb, bool* value, bool* hovered) {
    ImGui::ItemSize(bb.GetSize());
    if (!ImGui::ItemAdd(bb, id)) return false;
    bool held = false;
    if (!ImGui::ButtonBehavior(bb, id, hovered, &held)) return false;
    *value = !*value;
    ImGui::MarkItemEdited(id);
    return true;
}

// The two-segment tick of a check box, drawn up to `fraction` of its length.
void drawTick(ImDrawList* list, ImVec2 boxMin, float box, float fraction, ImU32 color, float thickness) {
    if (fraction <= 0.001f) return;
    const ImVec2 p[3] = {boxMin + ImVec2(0.24f, 0.52f) * box, boxMin + ImVec2(0.43f, 0.70f) * box,
                         boxMin + ImVec2(0.77f, 0.31f) * box};
    const float first = std::sqrt(ImLengthSqr(p[1] - p[0])), second = std::sqrt(ImLengthSqr(p[2] - p[1]));
    const float drawn = (first + second) * ImMin(fraction, 1.0f);
    ImVec2 points[3] = {p[0], p[1], p[2]};
    int n = 3;
    if (drawn <= first) {
        points[1] = p[0] + (p[1] - p[0]) * (drawn / first);
        n = 2;
    } else {
        points[2] = p[1] + (p[2] - p[1]) * ((drawn - first) / second);
    }
    list->AddPolyline(points, n, color, ImDrawFlags_None, thickness);
}

} // namespace

bool toggleRow(const char* label, const char* description, bool* value, float width, bool cardStyle) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems) return false;
    const float s = uiScale;
    const ImGuiID id = window->GetID(label);
    const bool hasDescription = description && *description;
    const ImVec2 pos = window->DC.CursorPos;
    const ImRect bb(pos, pos + ImVec2(resolveWidth(width), (hasDescription ? 64 : 44) * s));
    bool hovered = false;
    const bool flipped = flipRow(id, bb, value, &hovered);
    if (!ImGui::IsItemVisible()) return flipped;
    const float h = ease(id, "h", hovered, 14);
    const float o = ease(id, "on", *value, 14);

    ImDrawList* list = window->DrawList;
    const float inset = cardStyle ? 16 * s : 0;
    if (cardStyle) {
        const float r = 11 * s;
        list->AddRectFilled(bb.Min, bb.Max, faded(rowColor()), r);
        list->AddRectFilled(bb.Min, bb.Max, faded(accentColor(0.06f * o + 0.03f * h)), r);
        list->AddRect(bb.Min, bb.Max, faded(accentLight(0.1f + 0.08f * h + 0.22f * o)), r, 0, hairline());
    } else if (h > 0) {
        list->AddRectFilled(bb.Min - ImVec2(8 * s, 0), bb.Max + ImVec2(8 * s, 0),
                            faded(tintColor(0.025f * h)), 9 * s);
    }

    const float cy = (bb.Min.y + bb.Max.y) / 2;
    const ImVec2 trackMin(bb.Max.x - inset - 38 * s, cy - 10.5f * s);
    const ImVec2 trackMax = trackMin + ImVec2(38 * s, 21 * s);
    const float trackRounding = 10.5f * s;
    if (o > 0.01f)
        drawRadialGlow(list, (trackMin + trackMax) * 0.5f, 34.2f * s, 23.1f * s, faded(accentColor(0.3f * o)),
                       accentColor(0), 28);
    const float base = 0.1f + 0.06f * h;
    list->AddRectFilled(trackMin, trackMax, faded(accentColor(base + (1 - base) * o)), trackRounding);
    if (o < 0.99f)
        list->AddRect(trackMin, trackMax, faded(tintColor((0.1f + 0.08f * h) * (1 - o))), trackRounding, 0,
                      hairline());
    const float knob = 0.72f + 0.15f * h;
    list->AddCircleFilled(ImVec2(trackMin.x + (10.5f + 17 * o) * s, cy), 7.5f * s,
                          faded(warmText(knob + (1 - knob) * o, 1)), 24);

    const std::string_view text = visibleLabel(label);
    const ImU32 labelColor = faded(warmText(0.8f + 0.18f * ImMax(o, h), 1));
    list->PushClipRect(bb.Min, ImVec2(trackMin.x - 10 * s, bb.Max.y), true);
    if (hasDescription) {
        drawText(list, fontSemibold, 14, ImVec2(bb.Min.x + inset, bb.Min.y + 12 * s), labelColor, text);
        drawText(list, fontRegular, 12.5f, ImVec2(bb.Min.x + inset, bb.Min.y + 33 * s),
                 faded(warmText(0.48f, 1)), description);
    } else {
        const float textHeight = measureText(fontSemibold, 14, text).y;
        drawText(list, fontSemibold, 14, ImVec2(bb.Min.x + inset, cy - textHeight / 2), labelColor, text);
    }
    list->PopClipRect();
    return flipped;
}

bool checkRow(const char* label, const char* description, const char* rightText, bool* value, float width) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems) return false;
    const float s = uiScale;
    const ImGuiID id = window->GetID(label);
    const ImVec2 pos = window->DC.CursorPos;
    const ImRect bb(pos, pos + ImVec2(resolveWidth(width), 64 * s));
    bool hovered = false;
    const bool flipped = flipRow(id, bb, value, &hovered);
    if (!ImGui::IsItemVisible()) return flipped;
    const float h = ease(id, "h", hovered, 14);
    const float o = ease(id, "on", *value, 16);

    ImDrawList* list = window->DrawList;
    const float r = 11 * s;
    list->AddRectFilled(bb.Min, bb.Max, faded(rowColor()), r);
    list->AddRectFilled(bb.Min, bb.Max, faded(tintColor(0.018f * h)), r);
    list->AddRect(bb.Min, bb.Max, faded(accentLight(0.1f + 0.08f * h + 0.25f * o)), r, 0, hairline());

    const float cy = (bb.Min.y + bb.Max.y) / 2;
    const float box = 18 * s;
    const ImVec2 boxMin(bb.Min.x + 16 * s, cy - box / 2), boxMax = boxMin + ImVec2(box, box);
    if (o > 0.01f)
        drawRadialGlow(list, (boxMin + boxMax) * 0.5f, 21.6f * s, 21.6f * s, faded(accentColor(0.35f * o)),
                       accentColor(0), 20);
    list->AddRectFilled(boxMin, boxMax, faded(accentColor(0.05f + 0.95f * o)), 5 * s);
    list->AddRect(boxMin, boxMax, faded(tintColor((0.2f + 0.12f * h) * (1 - o))), 5 * s, 0,
                  ImMax(1.0f, 1.2f * s));
    drawTick(list, boxMin, box, o, faded(warmText(1, o)), 1.8f * s);

    float textRight = bb.Max.x - 16 * s;
    if (rightText && *rightText) {
        const ImVec2 size = measureText(fontSemibold, 13.5f, rightText);
        const float x = bb.Max.x - 16 * s - size.x;
        drawText(list, fontSemibold, 13.5f, ImVec2(x, cy - size.y / 2), faded(warmText(0.55f + 0.4f * h, 1)),
                 rightText);
        textRight = x - 12 * s;
    }
    list->PushClipRect(bb.Min, ImVec2(textRight, bb.Max.y), true);
    drawText(list, fontSemibold, 14, ImVec2(bb.Min.x + 48 * s, bb.Min.y + 12 * s),
             faded(warmText(0.78f + 0.2f * ImMax(o, h), 1)), visibleLabel(label));
    if (description)
        drawText(list, fontRegular, 12.5f, ImVec2(bb.Min.x + 48 * s, bb.Min.y + 33 * s),
                 faded(warmText(0.46f, 1)), description);
    list->PopClipRect();
    return flipped;
}

bool slider(const char* label, float* value, float min, float max, const char* format, float width) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems) return false;
    const float s = uiScale;
    const ImGuiID id = window->GetID(label);
    const ImVec2 pos = window->DC.CursorPos;
    const ImRect bb(pos, pos + ImVec2(resolveWidth(width), 46 * s));
    ImGui::ItemSize(bb.GetSize());
    if (!ImGui::ItemAdd(bb, id)) return false;

    bool hovered = false, held = false;
    ImGui::ButtonBehavior(bb, id, &hovered, &held, ImGuiButtonFlags_PressedOnClick);
    const float trackLeft = bb.Min.x + 7 * s, trackRight = bb.Max.x - 7 * s;
    const float trackWidth = ImMax(trackRight - trackLeft, 1.0f);
    bool changed = false;
    // Left and Right step the value of the focused slider by one unit of its last shown digit
    // (Up and Down still move the focus).
    const int dir = arrowStep(id);
    if (dir != 0 && max > min) {
        const float step =
            ImMin(std::pow(10.0f, -static_cast<float>(ImParseFormatPrecision(format, 2))), max - min);
        const float next = ImClamp(std::round(*value / step + static_cast<float>(dir)) * step, min, max);
        if (next != *value) {
            *value = next;
            changed = true;
            ImGui::MarkItemEdited(id);
        }
    }
    // Only the mouse drags the grab: a slider pressed from the keyboard keeps its value.
    if (held && ImGui::GetCurrentContext()->ActiveIdSource == ImGuiInputSource_Mouse) {
        const float t = ImClamp((ImGui::GetIO().MousePos.x - trackLeft) / trackWidth, 0.0f, 1.0f);
        const float next = min + (max - min) * t;
        if (next != *value) {
            *value = next;
            changed = true;
            ImGui::MarkItemEdited(id);
        }
    }
    const float h = ease(id, "h", hovered || held, 14);
    const float a = ease(id, "a", held, 16);
    const float target = max != min ? ImClamp((*value - min) / (max - min), 0.0f, 1.0f) : 0.0f;
    const float fraction = animateTo(animId(id, "v"), std::isnan(target) ? 0.0f : target, 20);

    ImDrawList* list = window->DrawList;
    drawText(list, fontRegular, 13.5f, bb.Min, faded(warmText(0.75f + 0.15f * h, 1)), visibleLabel(label));
    char text[64];
    ImFormatString(text, sizeof text, format ? format : "%.2f", *value);
    const float textWidth = measureText(fontSemibold, 13.5f, text).x;
    drawText(list, fontSemibold, 13.5f, ImVec2(bb.Max.x - textWidth, bb.Min.y), faded(warmText(0.95f, 1)),
             text);

    const float top = bb.Min.y + 32 * s, bottom = bb.Min.y + 36 * s, cy = (top + bottom) / 2;
    list->AddRectFilled(ImVec2(trackLeft, top), ImVec2(trackRight, bottom), faded(tintColor(0.08f)), 2 * s);
    const float x = trackLeft + trackWidth * fraction;
    if (x > trackLeft)
        list->AddRectFilled(ImVec2(trackLeft, top), ImVec2(x, bottom), faded(accentColor(1)), 2 * s);
    const float glow = (14 + 5 * a) * s;
    drawRadialGlow(list, ImVec2(x, cy), glow, glow, faded(accentColor(0.25f + 0.25f * h)), accentColor(0),
                   24);
    list->AddCircleFilled(ImVec2(x, cy), (6.5f + 1.5f * h) * s, faded(tintColor(1)), 24);
    list->AddCircleFilled(ImVec2(x, cy), 2.2f * s, faded(accentColor(1)), 12);
    return changed;
}

bool intSlider(const char* label, int* value, int min, int max, float width) {
    auto f = static_cast<float>(*value);
    if (!slider(label, &f, static_cast<float>(min), static_cast<float>(max), "%.0f", width)) return false;
    const int rounded = static_cast<int>(std::lround(f));
    if (rounded == *value) return false;
    *value = rounded;
    return true;
}

bool segmented(const char* id, const char* const* labels, int count, int* selected, float width) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems || count <= 0) return false;
    const float s = uiScale;
    const ImGuiID controlId = window->GetID(id);
    const ImVec2 pos = window->DC.CursorPos;
    const ImRect bb(pos, pos + ImVec2(resolveWidth(width), 38 * s));
    ImGui::ItemSize(bb.GetSize());
    if (!ImGui::ItemAdd(bb, 0)) return false;

    // Each segment is its own item; the outer ones reach the control's edges.
    const float d = (bb.GetWidth() - 8 * s) / static_cast<float>(count);
    bool changed = false;
    int hoveredIndex = -1;
    ImGui::PushOverrideID(controlId);
    // Left and Right on a focused segment select its neighbour and take the focus along.
    int moveTo = -1;
    for (int i = 0; i < count; ++i) {
        const int dir = arrowStep(window->GetID(i));
        if (dir != 0) moveTo = ImClamp(i + dir, 0, count - 1);
    }
    for (int i = 0; i < count; ++i) {
        const ImGuiID segmentId = window->GetID(i);
        const float left = i == 0 ? bb.Min.x : bb.Min.x + 4 * s + d * static_cast<float>(i);
        const float right = i == count - 1 ? bb.Max.x : bb.Min.x + 4 * s + d * static_cast<float>(i + 1);
        const ImRect segment(ImVec2(left, bb.Min.y), ImVec2(right, bb.Max.y));
        ImGui::ItemAdd(segment, segmentId);
        bool hovered = false, held = false;
        const bool pressed = ImGui::ButtonBehavior(segment, segmentId, &hovered, &held);
        if (i == moveTo) ImGui::SetFocusID(segmentId, window);
        if ((pressed || i == moveTo) && i != *selected) {
            *selected = i;
            changed = true;
            ImGui::MarkItemEdited(segmentId);
        }
        if (hovered) hoveredIndex = i;
    }
    ImGui::PopID();

    const float position =
        animateTo(animId(controlId, "pos"), static_cast<float>(ImClamp(*selected, 0, count - 1)), 14);
    ImDrawList* list = window->DrawList;
    list->AddRectFilled(bb.Min, bb.Max, faded(fieldColor()), 11 * s);
    list->AddRect(bb.Min, bb.Max, faded(accentLight(0.14f)), 11 * s, 0, hairline());
    const ImVec2 pillMin(bb.Min.x + 4 * s + position * d, bb.Min.y + 4 * s);
    const ImVec2 pillMax(pillMin.x + d, bb.Min.y + 34 * s);
    drawRadialGlow(list, (pillMin + pillMax) * 0.5f, 0.7f * d, 38 * s, faded(accentColor(0.3f)),
                   accentColor(0), 32);
    list->AddRectFilled(pillMin, pillMax, faded(accentColor(1)), 8 * s);

    ImGui::PushOverrideID(controlId);
    for (int i = 0; i < count; ++i) {
        const float hover = ease(window->GetID(i), "h", i == hoveredIndex, 14);
        const float c = 0.55f + 0.3f * hover;
        const float near = ImClamp(1 - std::fabs(position - static_cast<float>(i)), 0.0f, 1.0f);
        const std::string_view text = visibleLabel(labels[i]);
        const ImVec2 size = measureText(fontSemibold, 13.5f, text);
        const float cx = bb.Min.x + 4 * s + d * (static_cast<float>(i) + 0.5f);
        drawText(list, fontSemibold, 13.5f, ImVec2(cx - size.x / 2, (bb.Min.y + bb.Max.y - size.y) / 2),
                 faded(warmText(c + (1 - c) * near, 1)), text);
    }
    ImGui::PopID();
    return changed;
}

bool textField(const char* id, const char* placeholder, char* buffer, size_t capacity, int icon, bool* reveal,
               float width, ImGuiInputTextFlags flags) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems) return false;
    const float s = uiScale;
    const ImGuiID fieldId = window->GetID(id);
    const ImVec2 pos = window->DC.CursorPos;
    const ImRect bb(pos, pos + ImVec2(resolveWidth(width), 46 * s));
    const float cy = (bb.Min.y + bb.Max.y) / 2;

    ImGui::BeginGroup();
    ImGui::ItemSize(bb.GetSize());
    if (!ImGui::ItemAdd(bb, 0)) {
        ImGui::EndGroup();
        return false;
    }

    // Focus eases towards whether the input was active in the previous frame.
    ImGuiStorage* focusMap = ImGui::GetStateStorage();
    const bool wasActive = focusMap->GetBool(fieldId, false);
    const bool hovered = (ImGui::GetCurrentContext()->CurrentItemFlags & ImGuiItemFlags_Disabled) == 0 &&
                         ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem) &&
                         ImGui::IsMouseHoveringRect(bb.Min, bb.Max);
    const float f = ease(fieldId, "f", wasActive, 12);
    const float h = ease(fieldId, "h", hovered, 12);

    ImDrawList* list = window->DrawList;
    const float r = 11 * s;
    if (f > 0.01f) {
        const ImVec2 out(3 * s, 3 * s);
        list->AddRect(bb.Min - out, bb.Max + out, faded(accentColor(0.25f * f)), 14 * s, 0, 3 * s);
    }
    list->AddRectFilled(bb.Min, bb.Max, faded(fieldColor()), r);
    list->AddRectFilled(bb.Min, bb.Max, faded(tintColor(0.012f * h + 0.02f * f)), r);
    list->AddRect(bb.Min, bb.Max, faded(mixColors(accentLight(0.14f + 0.08f * h), accentColor(0.95f), f)), r,
                  0, hairline());
    if (icon)
        drawIcon(list, icon, ImVec2(bb.Min.x + 22 * s, cy), 16 * s,
                 faded(mixColors(warmText(0.4f, 1), accentLight(1), f)), 1.5f * s);

    const float textLeft = bb.Min.x + (icon ? 42 : 16) * s;
    const float textRight = bb.Max.x - (reveal ? 44 : 14) * s;
    ImGui::PushFont(fontSemibold, 14.5f);
    const float fontSize = ImGui::GetFontSize();
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(0, ImMax(0.0f, (bb.GetHeight() - fontSize) / 2)));
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0.0f);
    for (ImGuiCol c : {ImGuiCol_FrameBg, ImGuiCol_FrameBgHovered, ImGuiCol_FrameBgActive})
        ImGui::PushStyleColor(c, IM_COL32(0, 0, 0, 0));
    ImGui::SetCursorScreenPos(ImVec2(textLeft, bb.Min.y));
    ImGui::SetNextItemWidth(ImMax(textRight - textLeft, 1.0f));
    if (reveal && !*reveal) flags |= ImGuiInputTextFlags_Password;
    ImGui::PushOverrideID(fieldId);
    const bool changed = ImGui::InputText("##text", buffer, capacity, flags);
    focusMap->SetBool(fieldId, ImGui::IsItemActive());
    ImGui::PopStyleColor(3);
    ImGui::PopStyleVar(2);
    ImGui::PopFont();

    if (buffer[0] == '\0' && placeholder && *placeholder) {
        const float height = measureText(fontSemibold, 14.5f, placeholder).y;
        drawText(list, fontSemibold, 14.5f, ImVec2(textLeft, cy - height / 2),
                 faded(warmText(0.32f + 0.06f * f, 1)), placeholder);
    }
    if (reveal) {
        ImGui::SetCursorScreenPos(ImVec2(bb.Max.x - 38 * s, cy - 15 * s));
        if (iconButton("##reveal", *reveal ? kIconEyeShown : kIconEyeHidden, ImVec2(30 * s, 30 * s), 16 * s))
            *reveal = !*reveal;
    }
    ImGui::PopID();
    ImGui::EndGroup();
    return changed;
}
