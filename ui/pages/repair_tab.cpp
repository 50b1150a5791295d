#define IMGUI_DEFINE_MATH_OPERATORS
#include "ui/pages/repair_tab.h"

#include "tools/repair.h"
#include "ui/shell_state.h"
#include "ui/strings.h"
#include "ui/theme.h"
#include "ui/toasts.h"
#include "ui/widgets.h"

#include <imgui.h>

#include <cstdio>
#include <optional>

namespace {

constexpr float cardHeight = 64;
constexpr float cardPadding = 18;
constexpr float runWidth = 120;
constexpr float runHeight = 32;

// A 13-point line that wraps at the tab's right edge.
void wrappedText(const char* text, float width, float grey) {
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width);
    labelText(fontRegular, 13, grey, text, ImGui::GetStyle().Alpha);
    ImGui::PopTextWrapPos();
}

// One tool's card: title and description on the left, Run on the right. While a tool runs, its
// own button spins and the other two wait.
void drawToolCard(tools::RepairModel& model, int tool, float width) {
    const float s = uiScale;
    const float alpha = ImGui::GetStyle().Alpha;
    const tools::RepairTool& row = tools::repairTool(tool);
    const ImVec2 corner = ImGui::GetCursorScreenPos();
    ImDrawList* list = ImGui::GetWindowDrawList();
    drawCardBackground(list, corner, corner + ImVec2(width, cardHeight * s), -1, 0);
    drawText(list, fontSemibold, 14, corner + ImVec2(cardPadding * s, 12 * s), warmText(0.95f, alpha),
             uiTextPair(row.titleEn, row.titleFr));
    drawText(list, fontRegular, 12.5f, corner + ImVec2(cardPadding * s, 35 * s), warmText(0.5f, alpha),
             uiTextPair(row.descriptionEn, row.descriptionFr));

    const bool running = model.repairRunning();
    const bool thisOne = running && model.lastTool() == tool;
    char label[64];
    std::snprintf(label, sizeof(label), "%s###rp%d", uiTextPair("Run", "Lancer"), tool);
    ImGui::SetCursorScreenPos(corner +
                              ImVec2(width - (cardPadding + runWidth) * s, (cardHeight - runHeight) / 2 * s));
    ImGui::BeginDisabled(running && !thisOne);
    if (pillButton(label, ImVec2(runWidth * s, runHeight * s), kPillSecondary, 0, thisOne))
        model.startRepair(tool);
    ImGui::EndDisabled();

    ImGui::SetCursorScreenPos(corner);
    ImGui::Dummy(ImVec2(width, cardHeight * s));
}

} // namespace

void drawRepairTab(tools::RepairModel& model, float width) {
    model.loadOnce();
    wrappedText(
        uiTextPair("Windows integrity tools. They can take 10+ minutes and need administrator rights.",
                   "Outils d'int\xC3\xA9grit\xC3\xA9 de Windows. Ils peuvent prendre plus de 10 minutes "
                   "et exigent les droits administrateur."),
        width, 0.55f);
    // Known once the answer is back; the buttons stay usable either way.
    if (model.elevationKnown() && !model.elevated())
        wrappedText(uiTextPair("Not running as administrator: these will fail.",
                               "Pas en mode administrateur : ils \xC3\xA9"
                               "choueront."),
                    width, 0.8f);
    for (int tool = 0; tool < tools::repairToolCount; ++tool) drawToolCard(model, tool, width);
}

void tickRepairTab(tools::RepairModel& model, double /*now*/) {
    const std::optional<tools::repair::Out> out = model.pollRepair();
    if (!out) return;
    const char* title = uiTextPair("System repair", "R\xC3\xA9paration syst\xC3\xA8me");
    if (out->ok)
        pushToast(toastSuccess, title, uiTextPair("Finished without errors", "Termin\xC3\xA9 sans erreur"),
                  toastSeconds);
    else
        pushToast(toastWarning, title,
                  uiTextPair("Finished with errors or not permitted",
                             "Termin\xC3\xA9 avec des erreurs ou non autoris\xC3\xA9"),
                  toastSeconds);
}
