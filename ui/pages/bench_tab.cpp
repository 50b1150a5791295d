#define IMGUI_DEFINE_MATH_OPERATORS
#include "ui/pages/bench_tab.h"

#include "tools/benchmark.h"
#include "ui/shell_state.h"
#include "ui/strings.h"
#include "ui/theme.h"
#include "ui/toasts.h"
#include "ui/widgets.h"

#include <imgui.h>

#include <cmath>
#include <cstdio>
#include <optional>
#include <string>

namespace {

// The buttons (unscaled): Run at the right edge, Save as baseline this far to its left.
constexpr float runWidth = 150, saveWidth = 190, buttonHeight = 38, buttonGap = 10;
constexpr float cardGap = 14;

void wrappedText(const char* text, float width, float grey) {
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width);
    labelText(fontRegular, 13, grey, text, ImGui::GetStyle().Alpha);
    ImGui::PopTextWrapPos();
}

void drawButtons(tools::BenchModel& model, float width) {
    const float s = uiScale;
    const ImVec2 corner = ImGui::GetCursorScreenPos();
    const float runX = width - runWidth * s;

    ImGui::SetCursorScreenPos(corner + ImVec2(runX - (buttonGap + saveWidth) * s, 0));
    ImGui::BeginDisabled(!model.canSaveBaseline());
    if (pillButton(uiTextPair("Save as baseline###bnb", "Enregistrer comme r\xC3\xA9"
                                                        "f\xC3\xA9rence###bnb"),
                   ImVec2(saveWidth * s, buttonHeight * s), kPillSecondary) &&
        model.saveBaseline())
        pushToast(toastInformation,
                  uiTextPair("Baseline saved", "R\xC3\xA9"
                                               "f\xC3\xA9rence enregistr\xC3\xA9"
                                               "e"),
                  uiTextPair("Run again after optimizing to compare.",
                             "Relancez apr\xC3\xA8s optimisation pour comparer."),
                  toastSeconds);
    ImGui::EndDisabled();

    // Busy while a run is in progress: the spinner, and clicks are ignored.
    ImGui::SetCursorScreenPos(corner + ImVec2(runX, 0));
    if (pillButton(uiTextPair("Run benchmark###bn", "Lancer le test###bn"),
                   ImVec2(runWidth * s, buttonHeight * s), kPillPrimary, 0, model.benchmarkRunning()))
        model.startBenchmark();

    ImGui::SetCursorScreenPos(corner);
    ImGui::Dummy(ImVec2(width, buttonHeight * s));
}

// A result's four rows, a thin line between two rows.
void drawFigures(const bench::Result& result) {
    const float width = ImGui::GetContentRegionAvail().x;
    char score[32], memory[48], write[48], read[48];
    std::snprintf(score, sizeof(score), "%.0f", result.cpuScore);
    std::snprintf(memory, sizeof(memory), "%.0f MB/s", result.memoryMbps);
    std::snprintf(write, sizeof(write), "%.0f MB/s", result.diskWriteMbps);
    std::snprintf(read, sizeof(read), "%.0f MB/s", result.diskReadMbps);
    keyValueRow(uiTextPair("CPU score", "Score CPU"), score, width, true);
    keyValueRow(uiTextPair("Memory bandwidth", "Bande passante m\xC3\xA9moire"), memory, width, true);
    keyValueRow(uiTextPair("Disk write", "\xC3\x89"
                                         "criture disque"),
                write, width, true);
    keyValueRow(uiTextPair("Disk read", "Lecture disque"), read, width, false);
}

void drawResultCard(const char* id, const char* title, const bench::Result& result, const char* emptyText,
                    const std::optional<bench::Comparison>& comparison, float width) {
    const float alpha = ImGui::GetStyle().Alpha;
    if (cardBegin(id, width, title)) {
        if (result.valid) {
            drawFigures(result);
        } else {
            labelText(fontRegular, 13, 0.5f, emptyText, alpha);
        }
        if (comparison) {
            ImGui::Dummy(ImVec2(0, 2 * uiScale));
            labelText(fontSemibold, 13, 0.9f, bench::comparisonLine(*comparison), alpha);
        }
    }
    cardEnd();
}

void drawCards(const tools::BenchModel& model, float width) {
    const float s = uiScale;
    const float column = std::floor((width - cardGap * s) / 2);
    drawResultCard("##benchnow", uiTextPair("Latest result", "Dernier r\xC3\xA9sultat"), model.latest(),
                   uiTextPair("No result yet.", "Aucun r\xC3\xA9sultat."), std::nullopt, column);
    ImGui::SameLine(0, cardGap * s);
    drawResultCard("##benchbase",
                   uiTextPair("Baseline", "R\xC3\xA9"
                                          "f\xC3\xA9rence"),
                   model.baseline(),
                   uiTextPair("Save a result as baseline to compare.",
                              "Enregistrez un r\xC3\xA9sultat comme r\xC3\xA9"
                              "f\xC3\xA9rence pour comparer."),
                   model.comparison(), column);
}

} // namespace

void drawBenchTab(tools::BenchModel& model, float width) {
    drawButtons(model, width);
    wrappedText(
        uiTextPair("About 10 seconds. Close heavy programs first for a fair result.",
                   "Environ 10 secondes. Fermez les programmes lourds pour un r\xC3\xA9sultat fiable."),
        width, 0.55f);
    if (model.benchmarkRunning()) {
        labelText(fontRegular, 13, 0.8f, uiTextPair("Running...", "En cours..."), ImGui::GetStyle().Alpha);
        return;
    }
    drawCards(model, width);
}

void tickBenchTab(tools::BenchModel& model, double /*now*/) {
    if (model.tick())
        pushToast(toastSuccess, uiTextPair("Benchmark", "Test de performance"),
                  uiTextPair("Finished", "Termin\xC3\xA9"), toastSeconds);
}
