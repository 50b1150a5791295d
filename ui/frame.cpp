#include "ui/frame.h"

#include "app/shell_state.h"
#include "ui/logo_mark.h"
#include "ui/theme.h"

#include <algorithm>

namespace {

constexpr float kSidebarWidth = 212.0f;

// The fixed parts of the main screen: sidebar backdrop with its lit edge, the brand and the
// header rule.
void drawMainScreen(ImDrawList* list, ImVec2 size, double now) {
    const float s = uiScale;
    const float line = std::max(1.0f, s);
    const float side = kSidebarWidth * s;

    list->AddRectFilled(ImVec2(0, 0), ImVec2(side, size.y),
                        ImGui::ColorConvertFloat4ToU32(ImVec4(0.045f, 0.03f, 0.08f, 0.82f)));
    list->AddRectFilledMultiColor(ImVec2(side - line, 0), ImVec2(side, size.y), accentLight(0.3f),
                                  accentLight(0.3f), accentLight(0.04f), accentLight(0.04f));

    drawLogoMark(list, ImVec2(34 * s, 39 * s), 24 * s, 0.8f, now);
    const char* brand = "VARNHOLD";
    drawSpacedText(list, fontBold, 19, ImVec2(58 * s, 24 * s), warmText(0.97f, 1), brand, 3);
    const float brandWidth = spacedTextWidth(fontBold, 19, brand, 3);
    drawSpacedText(list, fontSemibold, 9.5f, ImVec2(58 * s + brandWidth + 8 * s, 31 * s), accentLight(1),
                   "DUDUDIVIZ", 2.2f);

    list->AddRectFilledMultiColor(ImVec2(side, 80 * s), ImVec2(size.x, 80 * s + line), tintColor(0.07f),
                                  tintColor(0), tintColor(0), tintColor(0.07f));
}

} // namespace

void drawFrame() {
    const ImGuiIO& io = ImGui::GetIO();
    if (io.DisplaySize.x <= 0 || io.DisplaySize.y <= 0) return;
    const double now = ImGui::GetTime();
    const float fade = 1.0f;

    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(io.DisplaySize);
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                   ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoScrollbar |
                                   ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoCollapse |
                                   ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoSavedSettings |
                                   ImGuiWindowFlags_NoBringToFrontOnFocus;
    ImGui::PushStyleVar(ImGuiStyleVar_Alpha, fade);
    if (ImGui::Begin("##root", nullptr, flags)) drawMainScreen(ImGui::GetWindowDrawList(), io.DisplaySize, now);
    ImGui::End();
    ImGui::PopStyleVar();

    // Window outline, on top of everything.
    const auto outlineAlpha = static_cast<int>(fade * 60.0f);
    ImGui::GetForegroundDrawList()->AddRect(ImVec2(0.5f, 0.5f),
                                            ImVec2(io.DisplaySize.x - 0.5f, io.DisplaySize.y - 0.5f),
                                            IM_COL32(0xB0, 0x8C, 0xFF, outlineAlpha), cornerRadius, 0, 1.0f);
}
