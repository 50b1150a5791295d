#define IMGUI_DEFINE_MATH_OPERATORS
#include "ui/pages/ram_panel.h"

#include "tweaks/ram_profile.h"
#include "ui/animation.h"
#include "ui/icons.h"
#include "ui/shell_state.h"
#include "ui/strings.h"
#include "ui/text_ids.h"
#include "ui/theme.h"
#include "ui/widgets.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr float kPanelHeight = 238;
constexpr float kTileHeight = 38;
constexpr float kTileGap = 8;

void drawBadge(ImDrawList* list, ImVec2 corner, float width, int memory) {
    const float s = uiScale;
    char text[96];
    std::snprintf(text, sizeof(text), "%s \xC2\xB7 %d GB", uiText(txt::RamInstalledMemory), memory);
    const ImVec2 size = measureText(fontSemibold, 12, text);
    const ImVec2 min(corner.x + width - 18 * s - size.x - 20 * s, corner.y + 18 * s);
    const ImVec2 max(min.x + size.x + 20 * s, corner.y + 42 * s);
    list->AddRectFilled(min, max, faded(tintColor(0.06f)), 7 * s);
    list->AddRect(min, max, faded(tintColor(0.12f)), 7 * s, 0, std::max(1.0f, s));
    drawText(list, fontSemibold, 12, ImVec2(min.x + 10 * s, (min.y + max.y - size.y) / 2),
             faded(warmText(0.8f, 1)), text);
}

void drawTile(tweaks::Model& model, ImDrawList* list, int i, ImVec2 min, ImVec2 size, int memory) {
    const float s = uiScale;
    char id[16];
    std::snprintf(id, sizeof(id), "##ram%d", i);
    ImGui::SetCursorScreenPos(min);
    if (ImGui::InvisibleButton(id, size, ImGuiButtonFlags_EnableNav)) model.selectRamProfile(i);
    const ImGuiID itemId = ImGui::GetItemID();
    const bool selected = model.ramSelection() == i;
    const bool matching = ramProfileSizeGB(i) == memory && memory > 0;
    const float h = animateTo(animId(itemId, "h"), ImGui::IsItemHovered() ? 1.0f : 0.0f, 14);
    const float sel = animateTo(animId(itemId, "s"), selected ? 1.0f : 0.0f, 14);
    const ImVec2 max = min + size;
    const float r = 9 * s;
    list->AddRectFilled(min, max, faded(mixColors(tintColor(0.05f + 0.05f * h), accentColor(1), sel)), r);
    const float outline = selected ? 0.0f : matching ? 0.55f : 0.14f;
    list->AddRect(min, max, faded(accentLight(outline)), r, 0, std::max(1.0f, s));
    const char* label = ramProfileLabel(i);
    ImFont* font = selected ? fontBold : fontSemibold;
    const ImVec2 textSize = measureText(font, 12.5f, label);
    const float level = selected ? 1.0f : matching ? 0.92f : 0.6f;
    drawText(list, font, 12.5f, ImVec2((min.x + max.x - textSize.x) / 2, (min.y + max.y - textSize.y) / 2),
             faded(warmText(level, 1)), label);
    if (matching && !selected)
        list->AddCircleFilled(ImVec2(max.x - 8 * s, min.y + 8 * s), 2.5f * s, faded(accentLight(1)), 10);
}

} // namespace

void drawRamPanel(tweaks::Model& model, float width) {
    const float s = uiScale;
    const ImVec2 corner = ImGui::GetCursorScreenPos();
    ImDrawList* list = ImGui::GetWindowDrawList();
    const int memory = model.installedMemoryGB();
    const int current = model.ramProfile();

    drawCardBackground(list, corner, corner + ImVec2(width, kPanelHeight * s), -1, 0);
    drawText(list, fontBold, 15, corner + ImVec2(18 * s, 16 * s), faded(warmText(0.96f, 1)),
             uiText(txt::RamTitle));
    drawText(list, fontRegular, 12.5f, corner + ImVec2(18 * s, 38 * s), faded(warmText(0.45f, 1)),
             uiText(txt::RamDescription));
    drawBadge(list, corner, width, memory);

    const float tileWidth = std::floor((width - 84 * s) / 7);
    for (int i = 0; i < ramProfileCount; ++i) {
        const ImVec2 min = corner + ImVec2(18 * s + static_cast<float>(i % 7) * (tileWidth + kTileGap * s),
                                           74 * s + static_cast<float>(i / 7) * (kTileHeight + kTileGap) * s);
        drawTile(model, list, i, min, ImVec2(tileWidth, kTileHeight * s), memory);
    }

    list->AddLine(corner + ImVec2(1, 188 * s), corner + ImVec2(width - 1, 188 * s), faded(tintColor(0.06f)),
                  1);

    char line[96];
    std::snprintf(line, sizeof(line), "%s: %s", uiText(txt::RamCurrentProfile),
                  current == ramProfileCustom ? uiText(txt::RamCustom) : ramProfileLabel(current));
    drawText(list, fontRegular, 12, corner + ImVec2(18 * s, 207 * s), faded(warmText(0.5f, 1)), line);

    char label[96];
    std::snprintf(label, sizeof(label), "%s###ramapply", uiText(txt::RamApplyProfile));
    ImGui::SetCursorScreenPos(corner + ImVec2(width - 168 * s, 198 * s));
    const int selection = model.ramSelection();
    ImGui::BeginDisabled(selection < 0 || selection == current || model.ramApplyRunning());
    if (pillButton(label, ImVec2(150 * s, 32 * s), kPillPrimary, kIconMemory)) model.startRamApply();
    ImGui::EndDisabled();

    ImGui::SetCursorScreenPos(corner);
    ImGui::Dummy(ImVec2(width, kPanelHeight * s));
}
