#define IMGUI_DEFINE_MATH_OPERATORS
#include "ui/pages/processes_tab.h"

#include "cleaner/cleaner.h"
#include "support/size_text.h"
#include "tools/game_mode.h"
#include "tools/processes.h"
#include "ui/language.h"
#include "ui/modal.h"
#include "ui/shell_state.h"
#include "ui/strings.h"
#include "ui/theme.h"
#include "ui/toasts.h"
#include "ui/widgets.h"

#include <imgui.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Row geometry (unscaled): the card's height and the gap below it, the buttons, and how far
// before the right edge the name is clipped and the memory ends.
constexpr float rowHeight = 44, rowGap = 6;
constexpr float priorityWidth = 96, endWidth = 116, buttonHeight = 32, buttonGap = 8, buttonInset = 6;
constexpr float nameClip = 330, memoryRight = 250;

const char* priorityLabel(int level) {
    switch (level) {
    case tools::priorityIdle:
        return uiTextPair("Idle", "Inactif");
    case tools::priorityLow:
        return uiTextPair("Low", "Basse");
    case tools::priorityAbove:
        return uiTextPair("Above", "Sup.");
    case tools::priorityHigh:
        return uiTextPair("High", "Haute");
    default:
        return uiTextPair("Normal", "Normale");
    }
}

// The question before a process is ended (three languages; the hidden ids stay the same).
std::string endQuestionTitle(const std::string& name) {
    switch (currentLanguage()) {
    case 1:
        return name + " sonland\xC4\xB1r\xC4\xB1ls\xC4\xB1n m\xC4\xB1?";
    case 2:
        return "Fermer " + name + " ?";
    default:
        return "End " + name + "?";
    }
}

const char* endQuestionBody() noexcept {
    switch (currentLanguage()) {
    case 1:
        return "\xC4\xB0\xC5\x9Flem hemen durur; kaydetmedi\xC4\x9Fi her \xC5\x9F"
               "ey kaybolur.";
    case 2:
        return "Le processus s'arr\xC3\xAAte aussit\xC3\xB4t ; tout ce qu'il n'a pas enregistr\xC3\xA9 "
               "est perdu.";
    default:
        return "The process stops at once; anything it has not saved is lost.";
    }
}

const char* endQuestionCancel() noexcept {
    switch (currentLanguage()) {
    case 1:
        return "\xC4\xB0ptal###endno";
    case 2:
        return "Annuler###endno";
    default:
        return "Cancel###endno";
    }
}

const char* endQuestionConfirm() noexcept {
    switch (currentLanguage()) {
    case 1:
        return "\xC4\xB0\xC5\x9Flemi sonland\xC4\xB1r###endyes";
    case 2:
        return "Fermer le processus###endyes";
    default:
        return "End process###endyes";
    }
}

// The open question: which process a click on End asked about.
struct EndQuestion {
    bool requested = false;
    tools::ProcessIdentity target;
};
EndQuestion endQuestion;
constexpr const char* endQuestionId = "##endconfirm";

// A click on a row's End: a refusal the model gives at once is announced without a question;
// otherwise the question names the process.
void askToEnd(tools::ProcessesModel& model, const tools::ProcessRow& row) {
    if (model.endRefusedAtOnce(row.pid)) {
        model.requestEnd(row.pid);
        return;
    }
    endQuestion.target = tools::identityOf(row);
    endQuestion.requested = true;
}

void drawEndQuestion(tools::ProcessesModel& model) {
    openRequestedModal(endQuestion.requested, endQuestionId);
    if (!beginModal(endQuestionId, ImVec2(24, 22))) return;
    modalTitle(endQuestionTitle(endQuestion.target.name), 16);
    modalBody(endQuestionBody(), 360);
    modalSpace(6);
    if (modalButton(endQuestionCancel(), ImVec2(150, 38), 1) || modalCancelKey()) closeModal();
    modalButtonGap();
    if (modalButton(endQuestionConfirm(), ImVec2(190, 38), 0)) {
        model.requestEnd(endQuestion.target);
        closeModal();
    }
    endModal();
}

// A 13-point line that wraps at the tab's right edge.
void wrappedText(const char* text, float width, float grey) {
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width);
    labelText(fontRegular, 13, grey, text, ImGui::GetStyle().Alpha);
    ImGui::PopTextWrapPos();
}

// One process: name and "PID n" on the left, the memory right-aligned before the buttons, the
// priority and end buttons on the right. Both buttons wait while an action on the row runs.
void drawRow(tools::ProcessesModel& model, const tools::ProcessRow& row, float width) {
    const float s = uiScale;
    const float alpha = ImGui::GetStyle().Alpha;
    ImDrawList* list = ImGui::GetWindowDrawList();
    const ImVec2 min = ImGui::GetCursorScreenPos();
    const ImVec2 max = min + ImVec2(width, rowHeight * s);
    drawCardBackground(list, min, max, 12 * s);

    list->PushClipRect(min, ImVec2(max.x - nameClip * s, max.y), true);
    drawText(list, fontSemibold, 14, min + ImVec2(16 * s, 6 * s), warmText(0.95f, alpha), row.name);
    char pid[32];
    std::snprintf(pid, sizeof(pid), "PID %lu", static_cast<unsigned long>(row.pid));
    drawText(list, fontRegular, 11.5f, min + ImVec2(16 * s, 25 * s), warmText(0.45f, alpha), pid);
    list->PopClipRect();

    const std::string memory = sizetext::formatMegabytes(row.memoryMb);
    const ImVec2 memorySize = measureText(fontSemibold, 13, memory);
    drawText(list, fontSemibold, 13,
             ImVec2(max.x - memoryRight * s - memorySize.x, min.y + (rowHeight * s - memorySize.y) / 2),
             warmText(0.8f, alpha), memory);

    const float buttonY = min.y + (rowHeight - buttonHeight) / 2 * s;
    const float endX = max.x - (buttonInset + endWidth) * s;
    const float priorityX = endX - (buttonGap + priorityWidth) * s;
    const unsigned long id = row.pid;
    ImGui::BeginDisabled(model.actionRunning(row.pid));
    char label[96];
    std::snprintf(label, sizeof(label), "%s###pr%lu", priorityLabel(row.priority), id);
    ImGui::SetCursorScreenPos(ImVec2(priorityX, buttonY));
    if (pillButton(label, ImVec2(priorityWidth * s, buttonHeight * s), kPillSecondary))
        model.cyclePriority(row.pid);
    std::snprintf(label, sizeof(label), "%s###end%lu", uiTextPair("End", "Fermer"), id);
    ImGui::SetCursorScreenPos(ImVec2(endX, buttonY));
    if (pillButton(label, ImVec2(endWidth * s, buttonHeight * s), kPillGhost)) askToEnd(model, row);
    ImGui::EndDisabled();

    ImGui::SetCursorScreenPos(min);
    ImGui::Dummy(ImVec2(width, rowHeight * s));
}

void drawGameMode(tools::GameMode& game, float width, double now) {
    const float s = uiScale;
    sectionLabel(uiTextPair("GAME MODE", "MODE JEU"));
    if (cardBegin("##gamemode", width, uiTextPair("Game mode", "Mode jeu"),
                  uiTextPair("When one of these programs starts: High priority for it, memory trimmed for "
                             "everything else.",
                             "Quand l'un de ces programmes d\xC3\xA9marre : priorit\xC3\xA9 haute pour lui, "
                             "m\xC3\xA9moire all\xC3\xA9g\xC3\xA9"
                             "e pour le reste."))) {
        const float available = ImGui::GetContentRegionAvail().x;
        bool on = game.enabled();
        if (toggleRow(uiTextPair("Enable game mode###gamemodeon", "Activer le mode jeu###gamemodeon"),
                      nullptr, &on, available, false))
            game.setEnabled(on, now);
        textField("##gamelist", "game.exe, other.exe", game.listBuffer(), game.listCapacity(), 0, nullptr,
                  available);
        game.checkListBuffer(now);
        if (game.boosting()) {
            ImGui::Dummy(ImVec2(0, 2 * s));
            labelText(fontSemibold, 13, 0.9f,
                      uiTextPair("A watched game is running: boost active.",
                                 "Un jeu surveill\xC3\xA9 est en cours : boost actif."),
                      ImGui::GetStyle().Alpha);
        }
    }
    cardEnd();
}

} // namespace

void drawProcessesTab(tools::ProcessesModel& model, tools::GameMode& game, float width, double now) {
    const float s = uiScale;
    model.refreshIfDue(now);
    wrappedText(
        uiTextPair("Top processes by memory. Click the priority to cycle Normal / High / Low. Critical "
                   "system processes are protected.",
                   "Processus les plus gourmands en m\xC3\xA9moire. Cliquez sur la priorit\xC3\xA9 pour "
                   "alterner Normale / Haute / Basse. Les processus syst\xC3\xA8me critiques sont "
                   "prot\xC3\xA9g\xC3\xA9s."),
        width, 0.55f);
    // The rows hold their places while the pointer is over them or the question is open.
    const std::size_t count = model.rows().size();
    const ImVec2 listMin = ImGui::GetCursorScreenPos();
    const ImVec2 listMax = listMin + ImVec2(width, static_cast<float>(count) * (rowHeight + rowGap) * s -
                                                       (count ? rowGap * s : 0));
    const bool overList = count > 0 &&
                          ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem) &&
                          ImGui::IsMouseHoveringRect(listMin, listMax);
    model.holdRows(overList || endQuestion.requested || ImGui::IsPopupOpen(endQuestionId), now);
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, rowGap * s));
    const std::vector<tools::ProcessRow>& rows = model.rows();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (model.rowGone(i))
            ImGui::Dummy(ImVec2(width, rowHeight * s)); // an ended process's place stays empty
        else
            drawRow(model, rows[i], width);
    }
    ImGui::PopStyleVar();
    drawEndQuestion(model);
    ImGui::Dummy(ImVec2(0, 4 * s));
    drawGameMode(game, width, now);
}

void tickProcessesTab(tools::ProcessesModel& model, tools::GameMode& game, double now) {
    for (const tools::ProcessEvent& e : model.tick()) {
        switch (e.kind) {
        case tools::ProcessEvent::Kind::PriorityFailed:
            pushToast(toastWarning, e.name, uiTextPair("Access denied", "Acc\xC3\xA8s refus\xC3\xA9"),
                      toastSeconds);
            break;
        case tools::ProcessEvent::Kind::Ended:
            pushToast(toastSuccess, e.name, uiTextPair("Process ended", "Processus termin\xC3\xA9"),
                      toastSeconds);
            break;
        case tools::ProcessEvent::Kind::EndRefused:
            pushToast(toastWarning, e.name,
                      uiTextPair("Protected or access denied",
                                 "Prot\xC3\xA9g\xC3\xA9 ou acc\xC3\xA8s refus\xC3\xA9"),
                      toastSeconds);
            break;
        }
    }
    for (const tools::GameModeEvent& e : game.tick(now)) {
        const char* title = uiTextPair("Game mode", "Mode jeu");
        if (e.kind == tools::GameModeEvent::Kind::Boosted)
            pushToast(toastSuccess, title, e.name.c_str(), toastSeconds);
        else
            pushToast(toastInformation, title, uiTextPair("Game closed", "Jeu ferm\xC3\xA9"), toastSeconds);
    }
}
