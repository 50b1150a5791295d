// Small helpers shared by the widget files.
#pragma once

// Include first in the widget files: the library's vector operators must be defined before imgui.h.
#ifndef IMGUI_DEFINE_MATH_OPERATORS
#define IMGUI_DEFINE_MATH_OPERATORS
#endif

#include "ui/animation.h"
#include "ui/shell_state.h"
#include "ui/widgets.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <string_view>

namespace widgets {

// The row and field backgrounds.
inline ImU32 rowColor() {
    return ImGui::ColorConvertFloat4ToU32(ImVec4(0.08f, 0.056f, 0.13f, 0.72f));
}
inline ImU32 fieldColor() {
    return ImGui::ColorConvertFloat4ToU32(ImVec4(0.09f, 0.066f, 0.15f, 0.85f));
}

using ::faded;

// The visible part of a label: everything before a "##" marker.
inline std::string_view visibleLabel(const char* label) {
    if (!label) return {};
    return std::string_view(label, static_cast<size_t>(ImGui::FindRenderedTextEnd(label) - label));
}

// A width of 0 or less means the available content width.
inline float resolveWidth(float width) {
    return width > 0 ? width : ImGui::GetContentRegionAvail().x;
}

// Hairline thickness: one pixel, growing with the interface scale.
inline float hairline() {
    return ImMax(1.0f, uiScale);
}

// An eased 0/1 flag of an item: `suffix` names the sub-value ("h" hover, "p" press, ...).
inline float ease(ImGuiID item, const char* suffix, bool on, float speed) {
    return animateTo(animId(item, suffix), on ? 1.0f : 0.0f, speed);
}

} // namespace widgets
