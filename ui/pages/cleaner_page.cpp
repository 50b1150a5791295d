#define IMGUI_DEFINE_MATH_OPERATORS
#include "ui/pages/cleaner_page.h"

#include "app/shell_state.h"
#include "cleaner/cleaner.h"
#include "ui/icons.h"
#include "ui/strings.h"
#include "ui/theme.h"
#include "ui/widgets.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <string>

namespace {

using cleaner::CleanerState;

constexpr const char* kMiddleDot = "\xC2\xB7";

// The category the status line names while a run is going: the one whose row is filling in or
// draining now.
int currentCategory(float progress) {
    return std::clamp(static_cast<int>(10.0f * progress), 0, cleaner::categoryCount - 1);
}

std::string panelTitle(CleanerState state) {
    switch (state) {
    case CleanerState::Ready:
        return uiText(56);
    case CleanerState::Cleaned:
        return uiText(61);
    case CleanerState::Scanning:
    case CleanerState::ScanComplete:
    case CleanerState::Cleaning:
        break;
    }
    // The animated total: it counts up during a scan and down during a cleaning.
    return cleaner::formatMegabytes(cleaner::junkSelectedMB());
}

std::string statusLine(CleanerState state) {
    char line[128];
    const char* current = cleaner::categoryName(currentCategory(cleaner::cleanerProgress()));
    switch (state) {
    case CleanerState::Ready:
        std::snprintf(line, sizeof(line), "%s", uiText(57));
        break;
    case CleanerState::Scanning:
        std::snprintf(line, sizeof(line), "%s %s...", uiText(172), current);
        break;
    case CleanerState::ScanComplete:
        std::snprintf(line, sizeof(line), "%s %s %s", uiText(59), kMiddleDot, uiText(60));
        break;
    case CleanerState::Cleaning:
        std::snprintf(line, sizeof(line), "%s %s...", uiText(173), current);
        break;
    case CleanerState::Cleaned:
        std::snprintf(line, sizeof(line), "%s %s %s %s", cleaner::formatMegabytes(cleaner::freedMB()).c_str(),
                      uiText(63), kMiddleDot, uiText(62));
        break;
    }
    return line;
}

float barFraction(CleanerState state) {
    switch (state) {
    case CleanerState::Scanning:
    case CleanerState::Cleaning:
        return cleaner::cleanerProgress();
    case CleanerState::ScanComplete:
    case CleanerState::Cleaned:
        return 1.0f;
    case CleanerState::Ready:
        break;
    }
    return 0.0f;
}

// The size column of a category row.
std::string rowSizeText(CleanerState state, const cleaner::JunkCategory& row) {
    if (!row.selected) return uiText(174);
    if (state == CleanerState::Ready) return {};
    if (state == CleanerState::Scanning && row.foundMB <= 0.0f) return "...";
    return cleaner::formatMegabytes(row.foundMB);
}

void drawStatusPanel(float width, CleanerState state) {
    const float s = uiScale;
    const float alpha = ImGui::GetStyle().Alpha;
    const ImVec2 corner = ImGui::GetCursorScreenPos();
    ImDrawList* list = ImGui::GetWindowDrawList();
    drawCardBackground(list, corner, corner + ImVec2(width, 128 * s), -1, 0);
    drawText(list, fontBold, 28, corner + ImVec2(22 * s, 20 * s), warmText(0.97f, alpha), panelTitle(state));
    drawText(list, fontRegular, 13, corner + ImVec2(22 * s, 62 * s), warmText(0.5f, alpha),
             statusLine(state));

    const bool scanning = state == CleanerState::Scanning;
    const bool cleaning = state == CleanerState::Cleaning;

    char label[96];
    std::snprintf(label, sizeof(label), "%s###scan", uiText(state == CleanerState::Ready ? 64 : 65));
    ImGui::SetCursorScreenPos(corner + ImVec2(width - (22 + 132 + 10 + 112) * s, 24 * s));
    ImGui::BeginDisabled(cleaning);
    if (pillButton(label, ImVec2(112 * s, 40 * s), kPillSecondary, kIconSearch, scanning))
        cleaner::startScan();
    ImGui::EndDisabled();

    std::snprintf(label, sizeof(label), "%s###clean", uiText(66));
    ImGui::SetCursorScreenPos(corner + ImVec2(width - (22 + 132) * s, 24 * s));
    ImGui::BeginDisabled(!cleaning && !cleaner::canStartClean());
    if (pillButton(label, ImVec2(132 * s, 40 * s), kPillPrimary, kIconCleaner, cleaning))
        cleaner::startClean();
    ImGui::EndDisabled();

    ImGui::SetCursorScreenPos(corner + ImVec2(22 * s, 100 * s));
    progressBar("##cleanprog", barFraction(state), ImVec2(width - 44 * s, 5 * s));

    ImGui::SetCursorScreenPos(corner);
    ImGui::Dummy(ImVec2(width, 128 * s));
}

void drawCategoryList(float width, CleanerState state) {
    const float s = uiScale;
    sectionLabel(uiText(67));
    const float column = std::floor((width - 14 * s) / 2);
    ImGui::BeginDisabled(state == CleanerState::Scanning || state == CleanerState::Cleaning);
    auto& rows = cleaner::junkCategories();
    ImVec2 pairCorner = ImGui::GetCursorScreenPos();
    for (int i = 0; i < cleaner::categoryCount; ++i) {
        const bool right = i % 2 == 1;
        if (!right) pairCorner = ImGui::GetCursorScreenPos();
        ImGui::SetCursorScreenPos(pairCorner + ImVec2(right ? column + 14 * s : 0, 0));
        cleaner::JunkCategory& row = rows[static_cast<std::size_t>(i)];
        // A fixed id per category, so a row keeps its animation when the language changes.
        char label[96];
        std::snprintf(label, sizeof(label), "%s###cleancat%d", cleaner::categoryName(i), i);
        const std::string size = rowSizeText(state, row);
        checkRow(label, cleaner::categoryDescription(i), size.c_str(), &row.selected, column);
        if (right || i == cleaner::categoryCount - 1) {
            ImGui::SetCursorScreenPos(pairCorner);
            ImGui::Dummy(ImVec2(width, 64 * s));
        }
    }
    ImGui::EndDisabled();
}

} // namespace

void drawCleanerPage(float width) {
    const CleanerState state = cleaner::cleanerState();
    drawStatusPanel(width, state);
    drawCategoryList(width, state);
}
