#define IMGUI_DEFINE_MATH_OPERATORS
#include "ui/pages/cleaner_page.h"

#include "cleaner/cleaner.h"
#include "support/size_text.h"
#include "ui/cleaner_texts.h"
#include "ui/icons.h"
#include "ui/shell_state.h"
#include "ui/strings.h"
#include "ui/text_ids.h"
#include "ui/theme.h"
#include "ui/widgets.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>

namespace {

using cleaner::CleanerState;
using cleanerui::categoryDescription;
using cleanerui::categoryName;

// Ids of the page's texts in the string table.
constexpr int readyTitleText = txt::CleanerReadyToScan;
constexpr int readyStatusText = txt::CleanerReadyStatus;
constexpr int junkFoundText = txt::CleanerJunkFound;
constexpr int readyToCleanText = txt::CleanerReadyToClean;
constexpr int allCleanText = txt::CleanerAllClean;
constexpr int spotlessText = txt::CleanerYourSystemIsSpotless;
constexpr int freedText = txt::CleanerFreed;
constexpr int scanText = txt::CleanerScan;
constexpr int rescanText = txt::CleanerRescan;
constexpr int cleanNowText = txt::CleanerCleanNow;
constexpr int categoriesText = txt::CleanerCategories;
constexpr int scanningText = txt::CleanerScanning;
constexpr int cleaningText = txt::CleanerCleaning;
constexpr int skippedText = txt::CleanerSkipped;

constexpr const char* kMiddleDot = "\xC2\xB7";

// The category the status line names while a run is going: the one whose row is filling in or
// draining now.
int currentCategory(float progress) {
    return std::clamp(static_cast<int>(10.0f * progress), 0, cleaner::categoryCount - 1);
}

std::string panelTitle(const cleaner::Model& model, CleanerState state) {
    switch (state) {
    case CleanerState::Ready:
        return uiText(readyTitleText);
    case CleanerState::Cleaned:
        return uiText(allCleanText);
    case CleanerState::Scanning:
    case CleanerState::ScanComplete:
    case CleanerState::Cleaning:
        break;
    }
    // The animated total: it counts up during a scan and down during a cleaning.
    return sizetext::formatMegabytes(model.junkSelectedMB());
}

std::string statusLine(const cleaner::Model& model, CleanerState state) {
    char line[128];
    const char* current = categoryName(currentCategory(model.progress()));
    switch (state) {
    case CleanerState::Ready:
        std::snprintf(line, sizeof(line), "%s", uiText(readyStatusText));
        break;
    case CleanerState::Scanning:
        std::snprintf(line, sizeof(line), "%s %s...", uiText(scanningText), current);
        break;
    case CleanerState::ScanComplete:
        std::snprintf(line, sizeof(line), "%s %s %s", uiText(junkFoundText), kMiddleDot,
                      uiText(readyToCleanText));
        break;
    case CleanerState::Cleaning:
        std::snprintf(line, sizeof(line), "%s %s...", uiText(cleaningText), current);
        break;
    case CleanerState::Cleaned:
        std::snprintf(line, sizeof(line), "%s %s %s %s", sizetext::formatMegabytes(model.freedMB()).c_str(),
                      uiText(freedText), kMiddleDot, uiText(spotlessText));
        break;
    }
    return line;
}

float barFraction(const cleaner::Model& model, CleanerState state) {
    switch (state) {
    case CleanerState::Scanning:
    case CleanerState::Cleaning:
        return model.progress();
    case CleanerState::ScanComplete:
    case CleanerState::Cleaned:
        return 1.0f;
    case CleanerState::Ready:
        break;
    }
    return 0.0f;
}

// The size column of a category row. A ticked category whose folders the scan had to leave alone
// (protected places) and that found nothing elsewhere shows as skipped too.
std::string rowSizeText(CleanerState state, const cleaner::JunkCategory& row) {
    if (!row.selected) return uiText(skippedText);
    if (state == CleanerState::Ready) return {};
    if (state == CleanerState::Scanning && row.foundMB <= 0.0f) return "...";
    if (state != CleanerState::Scanning && row.refused && row.targetMB <= 0.0f) return uiText(skippedText);
    return sizetext::formatMegabytes(row.foundMB);
}

void drawStatusPanel(cleaner::Model& model, float width, CleanerState state) {
    const float s = uiScale;
    const float alpha = ImGui::GetStyle().Alpha;
    const ImVec2 corner = ImGui::GetCursorScreenPos();
    ImDrawList* list = ImGui::GetWindowDrawList();
    drawCardBackground(list, corner, corner + ImVec2(width, 128 * s), -1, 0);
    drawText(list, fontBold, 28, corner + ImVec2(22 * s, 20 * s), warmText(0.97f, alpha),
             panelTitle(model, state));
    drawText(list, fontRegular, 13, corner + ImVec2(22 * s, 62 * s), warmText(0.5f, alpha),
             statusLine(model, state));

    const bool scanning = state == CleanerState::Scanning;
    const bool cleaning = state == CleanerState::Cleaning;

    char label[96];
    std::snprintf(label, sizeof(label), "%s###scan",
                  uiText(state == CleanerState::Ready ? scanText : rescanText));
    ImGui::SetCursorScreenPos(corner + ImVec2(width - (22 + 132 + 10 + 112) * s, 24 * s));
    ImGui::BeginDisabled(cleaning);
    if (pillButton(label, ImVec2(112 * s, 40 * s), kPillSecondary, kIconSearch, scanning)) model.startScan();
    ImGui::EndDisabled();

    std::snprintf(label, sizeof(label), "%s###clean", uiText(cleanNowText));
    ImGui::SetCursorScreenPos(corner + ImVec2(width - (22 + 132) * s, 24 * s));
    ImGui::BeginDisabled(!cleaning && !model.canStartClean());
    if (pillButton(label, ImVec2(132 * s, 40 * s), kPillPrimary, kIconCleaner, cleaning)) model.startClean();
    ImGui::EndDisabled();

    ImGui::SetCursorScreenPos(corner + ImVec2(22 * s, 100 * s));
    progressBar("##cleanprog", barFraction(model, state), ImVec2(width - 44 * s, 5 * s));

    ImGui::SetCursorScreenPos(corner);
    ImGui::Dummy(ImVec2(width, 128 * s));
}

void drawCategoryList(cleaner::Model& model, float width, CleanerState state) {
    const float s = uiScale;
    sectionLabel(uiText(categoriesText));
    const float column = std::floor((width - 14 * s) / 2);
    ImGui::BeginDisabled(state == CleanerState::Scanning || state == CleanerState::Cleaning);
    auto& rows = model.rows();
    ImVec2 pairCorner = ImGui::GetCursorScreenPos();
    for (int i = 0; i < cleaner::categoryCount; ++i) {
        const bool right = i % 2 == 1;
        if (!right) pairCorner = ImGui::GetCursorScreenPos();
        ImGui::SetCursorScreenPos(pairCorner + ImVec2(right ? column + 14 * s : 0, 0));
        cleaner::JunkCategory& row = rows[static_cast<std::size_t>(i)];
        // A fixed id per category, so a row keeps its animation when the language changes.
        char label[96];
        std::snprintf(label, sizeof(label), "%s###cleancat%d", categoryName(i), i);
        const std::string size = rowSizeText(state, row);
        checkRow(label, categoryDescription(i), size.c_str(), &row.selected, column);
        if (right || i == cleaner::categoryCount - 1) {
            ImGui::SetCursorScreenPos(pairCorner);
            ImGui::Dummy(ImVec2(width, 64 * s));
        }
    }
    ImGui::EndDisabled();
}

} // namespace

void drawCleanerPage(cleaner::Model& model, float width) {
    const CleanerState state = model.state();
    drawStatusPanel(model, width, state);
    drawCategoryList(model, width, state);
}

void tickCleanerPage(cleaner::Model& model, double now) {
    if (const std::optional<cleaner::Completion> done = model.tick(now))
        cleanerui::postCompletionToast(*done);
}
