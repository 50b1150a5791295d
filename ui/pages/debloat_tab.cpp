#define IMGUI_DEFINE_MATH_OPERATORS
#include "ui/pages/debloat_tab.h"

#include "tools/debloat.h"
#include "ui/shell_state.h"
#include "ui/strings.h"
#include "ui/theme.h"
#include "ui/toasts.h"
#include "ui/widgets.h"

#include <imgui.h>

#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr float removeWidth = 190;
constexpr float refreshWidth = 130;
constexpr float buttonHeight = 38;
constexpr float buttonGap = 10;

// A 13-point line that wraps at the tab's right edge.
void wrappedText(const char* text, float width, float grey) {
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width);
    labelText(fontRegular, 13, grey, text, ImGui::GetStyle().Alpha);
    ImGui::PopTextWrapPos();
}

// The buttons, right-aligned: Refresh, then Remove selected with the selection count. Both wait
// while a job runs; Remove also waits for a selection, and spins while a job runs.
void drawButtons(tools::DebloatModel& model, float width) {
    const float s = uiScale;
    const ImVec2 corner = ImGui::GetCursorScreenPos();
    const bool running = model.running();
    const int count = model.selectionCount();

    ImGui::SetCursorScreenPos(corner + ImVec2(width - (removeWidth + buttonGap + refreshWidth) * s, 0));
    ImGui::BeginDisabled(running);
    if (pillButton(uiTextPair("Refresh###dbref", "Actualiser###dbref"),
                   ImVec2(refreshWidth * s, buttonHeight * s), kPillSecondary))
        model.startPackageRefresh();
    ImGui::EndDisabled();

    char label[96];
    std::snprintf(label, sizeof(label), "%s (%d)###dbrm",
                  uiTextPair("Remove selected", "Supprimer la s\xC3\xA9lection"), count);
    ImGui::SetCursorScreenPos(corner + ImVec2(width - removeWidth * s, 0));
    ImGui::BeginDisabled(count == 0 || running);
    if (pillButton(label, ImVec2(removeWidth * s, buttonHeight * s), kPillPrimary, 0, running))
        model.startPackageRemoval(model.selectedShownRows());
    ImGui::EndDisabled();

    ImGui::SetCursorScreenPos(corner);
    ImGui::Dummy(ImVec2(width, buttonHeight * s));
}

// The installed rows as check rows, row i of the list in column i mod 2.
void drawRows(tools::DebloatModel& model, const std::vector<int>& rows, float width) {
    const float s = uiScale;
    const float column = std::floor((width - 14 * s) / 2);
    ImVec2 pairCorner = ImGui::GetCursorScreenPos();
    for (std::size_t j = 0; j < rows.size(); ++j) {
        const bool right = j % 2 == 1;
        if (!right) pairCorner = ImGui::GetCursorScreenPos();
        ImGui::SetCursorScreenPos(pairCorner + ImVec2(right ? column + 14 * s : 0, 0));
        const int row = rows[j];
        const tools::DebloatPackage& package = tools::debloatPackage(row);
        char label[96];
        std::snprintf(label, sizeof(label), "%s##db%d", package.displayName, row);
        checkRow(label, package.name, nullptr, model.selection(row), column);
        if (right || j + 1 == rows.size()) {
            ImGui::SetCursorScreenPos(pairCorner);
            ImGui::Dummy(ImVec2(width, 64 * s));
        }
    }
}

} // namespace

void drawDebloatTab(tools::DebloatModel& model, float width) {
    model.refreshOnce();
    wrappedText(uiTextPair("Removes preinstalled Store apps for your account. You can reinstall any of them "
                           "from the Microsoft Store.",
                           "Supprime des applications Store pr\xC3\xA9install\xC3\xA9"
                           "es pour votre compte. "
                           "Vous pouvez les r\xC3\xA9installer depuis le Microsoft Store."),
                width, 0.55f);
    const std::vector<int> rows = model.shownRows();
    drawButtons(model, width);
    if (rows.empty()) {
        wrappedText(model.running()
                        ? uiTextPair("Scanning installed apps...", "Analyse des applications install\xC3\xA9"
                                                                   "es...")
                        : uiTextPair("Nothing left to remove.", "Plus rien \xC3\xA0 supprimer."),
                    width, 0.5f);
        return;
    }
    drawRows(model, rows, width);
}

void tickDebloatTab(tools::DebloatModel& model, double /*now*/) {
    if (model.tick())
        pushToast(toastSuccess, uiTextPair("Debloat", "Debloat"),
                  uiTextPair("Selected apps removed", "Applications s\xC3\xA9lectionn\xC3\xA9"
                                                      "es supprim\xC3\xA9"
                                                      "es"),
                  toastSeconds);
}
