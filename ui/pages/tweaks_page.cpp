#define IMGUI_DEFINE_MATH_OPERATORS
#include "ui/pages/tweaks_page.h"
#include "support/ascii.h"

#include "storage/settings.h"
#include "ui/icons.h"
#include "ui/modal.h"
#include "ui/pages/ram_panel.h"
#include "ui/primitives.h"
#include "ui/shell_state.h"
#include "ui/strings.h"
#include "ui/text_ids.h"
#include "ui/theme.h"
#include "ui/tweak_texts.h"
#include "ui/widgets.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

TweaksPageState pageState;

constexpr const char* kRiskConfirmId = "##riskconfirm";

std::string_view searchView() {
    return std::string_view(pageState.searchText,
                            strnlen(pageState.searchText, sizeof(pageState.searchText)));
}

const char* riskName(RiskLevel risk) {
    switch (risk) {
    case RiskLevel::Moderate:
        return uiTextPair("Moderate", "Modéré");
    case RiskLevel::Risky:
        return uiTextPair("Risky", "À risque");
    case RiskLevel::Safe:
        break;
    }
    return uiTextPair("Safe", "Sûr");
}

ImU32 riskColor(RiskLevel risk) {
    switch (risk) {
    case RiskLevel::Moderate:
        return IM_COL32(255, 190, 80, 255);
    case RiskLevel::Risky:
        return IM_COL32(255, 90, 110, 255);
    case RiskLevel::Safe:
        break;
    }
    return IM_COL32(90, 220, 140, 255);
}

} // namespace

TweaksPageState& tweaksPageState() {
    return pageState;
}

void resetTweaksPage() {
    pageState = TweaksPageState{};
}

namespace tweakspage {

bool matchesSearch(std::string_view text, int category, int index) {
    if (category < 0 || category >= tweakCategoryCount || index < 0 || index >= tweakCount(category))
        return false;
    const TweakEntry& entry = tweak(category, index);
    return ascii::containsNoCase(entry.name ? entry.name : "", text) ||
           ascii::containsNoCase(entry.description ? entry.description : "", text);
}

std::vector<TweakRef> listedTweaks(std::string_view searchText, int currentCategory) {
    std::vector<TweakRef> out;
    if (searchText.empty()) {
        for (int i = 0; i < std::min(tweakCount(currentCategory), maxTweaksPerCategory); ++i)
            out.push_back({currentCategory, i});
        return out;
    }
    for (int c = 0; c < tweakCategoryCount; ++c)
        for (int i = 0; i < tweakCount(c); ++i)
            if (matchesSearch(searchText, c, i)) out.push_back({c, i});
    return out;
}

std::vector<int> applyCategories(bool applyAll, std::string_view searchText, int currentCategory) {
    std::vector<int> out;
    if (applyAll) {
        for (int c = 0; c < tweakCategoryCount; ++c) out.push_back(c);
    } else if (!searchText.empty()) {
        for (const TweakRef& t : listedTweaks(searchText, currentCategory))
            if (out.empty() || out.back() != t.category) out.push_back(t.category);
    } else {
        out.push_back(currentCategory);
    }
    return out;
}

std::string countLine(const tweaks::Model& model, int category) {
    char line[96];
    std::snprintf(line, sizeof(line), "%d of %d %s tweaks enabled  \xC2\xB7  %d %s", model.countOn(category),
                  tweakCount(category), tweakui::categoryTitle(category), model.pendingCount(),
                  uiTextPair("pending", "en attente"));
    return line;
}

std::string tooltipText(int category, int index) {
    char text[512];
    std::snprintf(text, sizeof(text), "%s\n%s: %s%s", tweak(category, index).description,
                  uiTextPair("Risk", "Risque"), riskName(riskOf(category, index)),
                  needsAdmin(category, index)
                      ? uiTextPair("\nNeeds administrator rights", "\nExige les droits administrateur")
                      : "");
    return text;
}

void pressApply(tweaks::Model& model, double now) {
    if (model.applyRunning()) return;
    model.startApply(applyCategories(model.applyAllPending(), searchView(), pageState.currentCategory), now);
}

void pressReset(tweaks::Model& model, double now) {
    if (model.applyRunning()) return;
    model.resetCategory(pageState.currentCategory, now);
}

void pressPreset(tweaks::Model& model, TweakPreset preset) {
    if (model.applyRunning()) return;
    model.loadPreset(preset);
    tweakui::show(tweakui::presetToast(preset));
}

void pressUndo(tweaks::Model& model, double now) {
    if (model.applyRunning()) return;
    model.undoCategory(pageState.currentCategory, now);
}

void pressOpenLog(tweaks::Model& model) {
    model.openHistoryLog();
}

void pressRelaunch(tweaks::Model& model) {
    if (model.relaunchAsAdmin()) closeRequested = true;
}

void tweakSwitched(tweaks::Model& model, int category, int index) {
    if (!model.isOn(category, index) || riskOf(category, index) != RiskLevel::Risky) return;
    model.setOn(category, index, false);
    pageState.riskConfirmOpen = true;
    pageState.riskCategory = category;
    pageState.riskIndex = index;
}

void confirmRisky(tweaks::Model& model) {
    const int c = pageState.riskCategory, i = pageState.riskIndex;
    if (c >= 0 && c < tweakCategoryCount && i >= 0 && i < tweakCount(c)) model.setOn(c, i, true);
    pageState.riskCategory = pageState.riskIndex = -1;
}

void cancelRisky() {
    pageState.riskCategory = pageState.riskIndex = -1;
}

void togglePreview() {
    pageState.previewCollapsed = !pageState.previewCollapsed;
}

} // namespace tweakspage

namespace {

using namespace tweakspage;

void drawCategoryRow(tweaks::Model& model, float width) {
    const float s = uiScale;
    const ImVec2 corner = ImGui::GetCursorScreenPos();
    const char* labels[tweakCategoryCount];
    for (int c = 0; c < tweakCategoryCount; ++c) labels[c] = tweakui::categoryTitle(c);
    if (segmented("##tweakcat", labels, tweakCategoryCount, &pageState.currentCategory,
                  std::min(640 * s, width - 240 * s)))
        pageState.categoryChangedTime = ImGui::GetTime();

    char label[96];
    std::snprintf(label, sizeof(label), "%s###apply", uiText(txt::TweaksApply));
    ImGui::SetCursorScreenPos(corner + ImVec2(width - 112 * s, 0));
    if (pillButton(label, ImVec2(112 * s, 38 * s), kPillPrimary, kIconCheck, model.applyRunning()))
        pressApply(model, ImGui::GetTime());

    std::snprintf(label, sizeof(label), "%s###reset", uiText(txt::TweaksReset));
    ImGui::SetCursorScreenPos(corner + ImVec2(width - (112 + 10 + 96) * s, 0));
    if (pillButton(label, ImVec2(96 * s, 38 * s), kPillSecondary, kIconRefresh))
        pressReset(model, ImGui::GetTime());

    ImGui::SetCursorScreenPos(corner);
    ImGui::Dummy(ImVec2(width, 38 * s));
}

void drawPresetRow(tweaks::Model& model, float width) {
    const float s = uiScale;
    const ImVec2 corner = ImGui::GetCursorScreenPos();
    const int presetIcons[3] = {kIconShield, kIconCheck, kIconBolt};
    char label[96];
    for (int p = 0; p < 3; ++p) {
        std::snprintf(label, sizeof(label), "%s###preset%d", uiText(txt::PresetSafe + p), p);
        ImGui::SetCursorScreenPos(corner + ImVec2(static_cast<float>(p) * (104 + 8) * s, 0));
        if (pillButton(label, ImVec2(104 * s, 34 * s), kPillSecondary, presetIcons[p]))
            pressPreset(model, static_cast<TweakPreset>(p));
    }

    std::snprintf(label, sizeof(label), "%s###openlog", uiText(txt::TweaksOpenLog));
    ImGui::SetCursorScreenPos(corner + ImVec2(width - 150 * s, 0));
    if (pillButton(label, ImVec2(150 * s, 34 * s), kPillGhost, kIconSearch)) pressOpenLog(model);

    const int c = pageState.currentCategory;
    const bool undoEnabled = !model.applyRunning() && model.undoAvailable(c);
    std::snprintf(label, sizeof(label), "%s###undo", uiText(txt::TweaksUndo));
    ImGui::SetCursorScreenPos(corner + ImVec2(width - (150 + 8 + 110) * s, 0));
    ImGui::BeginDisabled(!undoEnabled);
    if (pillButton(label, ImVec2(110 * s, 34 * s), kPillGhost, kIconRefresh))
        pressUndo(model, ImGui::GetTime());
    ImGui::EndDisabled();

    ImGui::SetCursorScreenPos(corner);
    ImGui::Dummy(ImVec2(width, 34 * s));
}

void drawAdminNotice(tweaks::Model& model, float width) {
    const float s = uiScale;
    const ImVec2 corner = ImGui::GetCursorScreenPos();
    ImDrawList* list = ImGui::GetWindowDrawList();
    const ImVec2 max = corner + ImVec2(width, 44 * s);
    list->AddRectFilled(corner, max, faded(accentColor(0.12f)), 10 * s);
    list->AddRect(corner, max, faded(accentColor(0.45f)), 10 * s, 0, std::max(1.0f, s));
    drawIcon(list, kIconWarning, corner + ImVec2(24 * s, 22 * s), 14 * s, faded(accentLight(1)), 1.6f * s);
    const char* text = uiText(txt::AdminRightsRequired);
    const float textHeight = measureText(fontSemibold, 13, text).y;
    drawText(list, fontSemibold, 13, ImVec2(corner.x + 46 * s, corner.y + (44 * s - textHeight) / 2),
             faded(warmText(0.9f, 1)), text);

    char label[96];
    std::snprintf(label, sizeof(label), "%s###relaunch", uiText(txt::AdminRelaunch));
    ImGui::SetCursorScreenPos(corner + ImVec2(width - 208 * s, 6 * s));
    if (pillButton(label, ImVec2(200 * s, 32 * s), kPillSecondary, kIconShield)) pressRelaunch(model);

    ImGui::SetCursorScreenPos(corner);
    ImGui::Dummy(ImVec2(width, 44 * s));
}

void drawTweakRow(tweaks::Model& model, const TweakRef& t, float width) {
    const float s = uiScale;
    const TweakEntry& entry = tweak(t.category, t.index);
    const ImVec2 corner = ImGui::GetCursorScreenPos();
    char label[160];
    // A fixed id per tweak: two categories may hold tweaks of the same name.
    std::snprintf(label, sizeof(label), "%s###tweak%d_%d", entry.name, t.category, t.index);
    const bool clicked = toggleRow(label, entry.description, model.toggle(t.category, t.index), width, true);
    const bool hovered = ImGui::IsItemHovered();
    ImGui::GetWindowDrawList()->AddCircleFilled(corner + ImVec2(width - 35 * s, 8 * s), 3.2f * s,
                                                faded(riskColor(riskOf(t.category, t.index))), 12);
    if (hovered) ImGui::SetTooltip("%s", tooltipText(t.category, t.index).c_str());
    if (clicked) tweakSwitched(model, t.category, t.index);
}

void drawTweakList(tweaks::Model& model, float width) {
    const float s = uiScale;
    const double since = ImGui::GetTime() - pageState.categoryChangedTime;
    const float fade = std::clamp(static_cast<float>(since * 4.0), 0.0f, 1.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_Alpha, ImGui::GetStyle().Alpha * fade);

    const std::vector<TweakRef> rows = listedTweaks(searchView(), pageState.currentCategory);
    if (rows.empty())
        labelText(fontRegular, 13, 0.5f,
                  uiTextPair("No tweak matches your search.", "Aucun réglage ne correspond."), 1);

    const float column = std::floor((width - 14 * s) / 2);
    ImVec2 rowOrigin = ImGui::GetCursorScreenPos();
    for (std::size_t j = 0; j < rows.size(); ++j) {
        const bool right = j % 2 == 1;
        if (!right) rowOrigin = ImGui::GetCursorScreenPos();
        ImGui::SetCursorScreenPos(rowOrigin + ImVec2(right ? column + 14 * s : 0, 0));
        drawTweakRow(model, rows[j], column);
        if (right || j + 1 == rows.size()) {
            ImGui::SetCursorScreenPos(rowOrigin);
            ImGui::Dummy(ImVec2(width, 64 * s));
        }
    }
    ImGui::PopStyleVar();
}

void drawRiskConfirmation(tweaks::Model& model) {
    openRequestedModal(pageState.riskConfirmOpen, kRiskConfirmId);
    if (!beginModal(kRiskConfirmId, ImVec2(24, 22))) return;
    modalTitle(uiTextPair("This tweak is risky", "Ce réglage est risqué"), 16);
    pushModalWrap(360);
    const int c = pageState.riskCategory, i = pageState.riskIndex;
    const bool known = c >= 0 && c < tweakCategoryCount && i >= 0 && i < tweakCount(c);
    modalText(fontSemibold, 13.5f, 0.85f, known ? tweak(c, i).name : "");
    modalText(
        fontRegular, 13, 0.6f,
        uiTextPair("It lowers a Windows security protection or can hurt some setups. You can undo it from "
                   "this page.",
                   "Il réduit une protection de sécurité de Windows ou peut gêner certaines "
                   "configurations. Vous pouvez l'annuler depuis cette page."));
    modalSpace(6);
    if (modalButton(uiTextPair("Cancel###rkc", "Annuler###rkc"), ImVec2(150, 38), kPillSecondary) ||
        modalCancelKey()) {
        cancelRisky();
        closeModal();
    }
    modalButtonGap();
    if (modalButton(uiTextPair("Enable anyway###rke", "Activer quand même###rke"), ImVec2(190, 38),
                    kPillPrimary)) {
        confirmRisky(model);
        closeModal();
    }
    popModalWrap();
    endModal();
}

// ---- The preview card ----------------------------------------------------------------------
// Heights in unscaled pixels: the heading, the hint under it, and inside the scrolling list a
// tweak's heading, a value row (its path above "current -> new"), a command row and the gap
// between two tweaks. The list scrolls once it is taller than previewListMax.
constexpr float previewHeadHeight = 36;
constexpr float previewHintHeight = 22;
constexpr float previewTweakHeight = 22;
constexpr float previewValueHeight = 36;
constexpr float previewCommandHeight = 20;
constexpr float previewGap = 8;
constexpr float previewListMax = 320;
constexpr float previewPad = 14;

float previewListHeight(const tweaks::PreviewList& list) {
    float h = 0;
    for (const tweaks::PreviewTweak& t : list) {
        h += previewTweakHeight + previewGap;
        for (const tweaks::PreviewRow& row : t.rows)
            h += row.kind == tweaks::PreviewRowKind::Command ? previewCommandHeight : previewValueHeight;
    }
    return h;
}

ImU32 greyColor(float level, float alpha) {
    const auto channel = [](float v) { return static_cast<int>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    return faded(IM_COL32(channel(level), channel(level), channel(level), channel(alpha)));
}

// One line of the list at the cursor, then the cursor moves down by `height`.
void listLine(float height, ImFont* font, float size, float grey, float indent, const std::string& text) {
    const float s = uiScale;
    const ImVec2 at = ImGui::GetCursorScreenPos();
    drawText(ImGui::GetWindowDrawList(), font, size, at + ImVec2(indent * s, 0), greyColor(grey, 1), text);
    ImGui::Dummy(ImVec2(1, height * s));
}

void drawPreviewList(const tweaks::PreviewList& list) {
    const tweaks::PreviewWords words = tweakui::previewWords();
    for (const tweaks::PreviewTweak& t : list) {
        std::string heading = tweakui::previewHeading(t);
        if (t.kind == tweaktable::ActionKind::RegistryFile)
            heading += std::string("  \xC2\xB7  ") + tweakui::previewRegistryFile();
        listLine(previewTweakHeight, fontSemibold, 13, 0.92f, 0, heading);
        for (const tweaks::PreviewRow& row : t.rows) {
            if (row.kind == tweaks::PreviewRowKind::Command) {
                listLine(previewCommandHeight, fontRegular, 13, 0.85f, 12,
                         std::string(tweakui::previewRuns()) + ": " + tweaks::rowTarget(row, words));
                continue;
            }
            listLine(17, fontRegular, 12, 0.5f, 12, tweaks::rowTarget(row, words));
            listLine(previewValueHeight - 17, fontRegular, 13, 0.85f, 12,
                     tweaks::currentText(row, words) + "  ->  " + tweaks::newText(row, words));
        }
        ImGui::Dummy(ImVec2(1, previewGap * uiScale));
    }
}

void drawPreviewCard(tweaks::Model& model, tweaks::PreviewModel& preview, float width) {
    preview.update(settings().dryRun,
                   applyCategories(model.applyAllPending(), searchView(), pageState.currentCategory),
                   model.baseline(), model.toggles());
    if (!preview.active()) return;

    const float s = uiScale;
    const bool open = !pageState.previewCollapsed;
    const bool reading = preview.reading();
    const tweaks::PreviewList& list = preview.list();
    const bool showList = preview.hasList() && !list.empty();
    float body = 0;
    if (open) {
        body = previewHintHeight;
        body += showList ? std::min(previewListHeight(list), previewListMax) : previewValueHeight - 12;
        body += previewPad / 2;
    }
    const ImVec2 corner = ImGui::GetCursorScreenPos();
    ImDrawList* draw = ImGui::GetWindowDrawList();
    drawCardBackground(draw, corner, corner + ImVec2(width, (previewHeadHeight + body) * s));

    // The heading folds the card: a triangle, the title and, while reading, a spinner.
    if (ImGui::InvisibleButton("##previewhead", ImVec2(width, previewHeadHeight * s),
                               ImGuiButtonFlags_EnableNav))
        togglePreview();
    const ImVec2 mark = corner + ImVec2(previewPad * s + 5 * s, previewHeadHeight * s / 2);
    if (open)
        draw->AddTriangleFilled(mark + ImVec2(-5 * s, -3 * s), mark + ImVec2(5 * s, -3 * s),
                                mark + ImVec2(0, 4 * s), greyColor(0.7f, 1));
    else
        draw->AddTriangleFilled(mark + ImVec2(-3 * s, -5 * s), mark + ImVec2(4 * s, 0),
                                mark + ImVec2(-3 * s, 5 * s), greyColor(0.7f, 1));
    const char* title = tweakui::previewTitle();
    const float titleHeight = measureText(fontSemibold, 14, title).y;
    drawText(draw, fontSemibold, 14,
             corner + ImVec2((previewPad + 18) * s, (previewHeadHeight * s - titleHeight) / 2),
             greyColor(0.97f, 1), title);
    if (reading) {
        const char* busy = tweakui::previewReading();
        const ImVec2 size = measureText(fontRegular, 12.5f, busy);
        const ImVec2 at =
            corner + ImVec2(width - previewPad * s - size.x, (previewHeadHeight * s - size.y) / 2);
        drawText(draw, fontRegular, 12.5f, at, greyColor(0.6f, 1), busy);
        drawSpinner(draw, at + ImVec2(-12 * s, size.y / 2), 6 * s, 1.6f * s, faded(accentColor(1)));
    }
    if (!open) return;

    ImGui::SetCursorScreenPos(corner + ImVec2(previewPad * s, previewHeadHeight * s));
    labelText(fontRegular, 12.5f, 0.55f, tweakui::previewHint(), 1);
    ImGui::SetCursorScreenPos(corner + ImVec2(previewPad * s, (previewHeadHeight + previewHintHeight) * s));
    if (!showList) {
        // Nothing read yet, or nothing would change.
        const char* text =
            preview.hasList() && !reading ? tweakui::previewNothing() : tweakui::previewReading();
        labelText(fontRegular, 13, 0.6f, text, 1);
    } else {
        const float listHeight = std::min(previewListHeight(list), previewListMax) * s;
        // A list read for an older request is shown dimmed until the new one is back.
        ImGui::PushStyleVar(ImGuiStyleVar_Alpha, ImGui::GetStyle().Alpha * (reading ? 0.5f : 1.0f));
        if (ImGui::BeginChild("##tweakpreview", ImVec2(width - 2 * previewPad * s, listHeight),
                              ImGuiChildFlags_None, ImGuiWindowFlags_NoBackground)) {
            // The lines are placed by their own heights.
            ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
            drawPreviewList(list);
            ImGui::PopStyleVar();
        }
        ImGui::EndChild();
        ImGui::PopStyleVar();
    }
    ImGui::SetCursorScreenPos(corner);
    ImGui::Dummy(ImVec2(width, (previewHeadHeight + body) * s));
}

} // namespace

void drawTweaksPage(tweaks::Model& model, tweaks::PreviewModel* preview, float width) {
    drawCategoryRow(model, width);
    labelText(fontRegular, 12.5f, 0.45f, countLine(model, pageState.currentCategory), 1);
    drawPresetRow(model, width);
    textField("##tweaksearch", uiTextPair("Search all tweaks...", "Rechercher dans tous les réglages..."),
              pageState.searchText, sizeof(pageState.searchText), kIconSearch, nullptr, width);
    if (!model.elevated()) drawAdminNotice(model, width);
    drawTweakList(model, width);
    if (preview) drawPreviewCard(model, *preview, width);
    drawRiskConfirmation(model);
    sectionLabel(uiText(txt::RamTitle));
    drawRamPanel(model, width);
}
