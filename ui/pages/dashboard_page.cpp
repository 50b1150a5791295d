#define IMGUI_DEFINE_MATH_OPERATORS
#include "ui/pages/dashboard_page.h"

#include "cleaner/cleaner.h"
#include "monitor/health.h"
#include "monitor/metrics.h"
#include "monitor/monitor_model.h"
#include "monitor/quick_optimize.h"
#include "storage/settings.h"
#include "ui/animation.h"
#include "ui/frame.h"
#include "ui/icons.h"
#include "ui/monitor_texts.h"
#include "ui/shell_state.h"
#include "ui/strings.h"
#include "ui/text_ids.h"
#include "ui/theme.h"
#include "ui/widgets.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

constexpr float kGap = 14;
constexpr float kTileHeight = 128;
constexpr float kGraphRowHeight = 236;
constexpr float kFactorRowHeight = 34;
constexpr float kCoreBarHeight = 56;

void (*diskToolHook)() = nullptr;

std::string percentOf(float percent) {
    char text[32];
    std::snprintf(text, sizeof(text), "%.0f%%", static_cast<double>(percent));
    return text;
}

// The title and subtitle of a card painted directly (not through cardBegin).
void drawCardHeading(ImDrawList* list, ImVec2 corner, const char* title, const char* subtitle) {
    const float s = uiScale;
    drawText(list, fontBold, 15, corner + ImVec2(18 * s, 16 * s), warmText(0.96f, faded(1.0f)), title);
    drawText(list, fontRegular, 12.5f, corner + ImVec2(18 * s, 38 * s), warmText(0.45f, faded(1.0f)),
             subtitle);
}

void drawTiles(const monitor::Model& model, float width, float health) {
    const float s = uiScale;
    const float o = kGap * s;
    const ImVec2 corner = ImGui::GetCursorScreenPos();
    const float u = std::floor((width - 3 * o) / 4);
    const ImVec2 size(u, kTileHeight * s);
    const monitor::SystemMetrics& m = model.metrics();
    const auto at = [&](int k) { return corner + ImVec2(static_cast<float>(k) * (u + o), 0); };

    statCard(at(0), size, kIconProcessor, uiText(txt::DashProcessor), monitor::percentText(m.cpuLoad),
             monui::processorSubText(m.logicalProcessors), m.cpuLoad);
    statCard(at(1), size, kIconMemory, uiText(txt::DashMemory), monitor::memoryValueText(m.ramUsedGB),
             monui::memorySubText(m.ramTotalGB), m.ramLoad);
    statCard(at(2), size, kIconStorage, uiText(txt::DashStorage), monitor::diskValueText(m.diskFreeGB),
             monui::storageSubText(m.diskTotalGB), m.diskUsedFraction);
    statCard(at(3), size, kIconShield, uiText(txt::DashHealth), monui::scoreText(health),
             monui::bandText(health), health / 100);

    ImGui::SetCursorScreenPos(corner);
    ImGui::Dummy(ImVec2(width, kTileHeight * s));
}

void drawProcessorGraph(const monitor::Model& model, ImVec2 corner, float cardWidth, double now) {
    const float s = uiScale;
    const float height = kGraphRowHeight * s;
    ImDrawList* list = ImGui::GetWindowDrawList();
    paintCardBackground(corner, corner + ImVec2(cardWidth, height), -1, 0);
    drawCardHeading(list, corner, uiText(txt::DashProcessorLoad), uiText(txt::DashProcessorLoadSubtitle));

    const monitor::CpuHistory& history = model.cpuHistory();
    const float current = animateTo("##cpucur", history.values.back() * 100, 6);
    const std::string currentText = percentOf(current);
    const float textWidth = measureText(fontBold, 18, currentText).x;
    drawText(list, fontBold, 18, corner + ImVec2(cardWidth - 18 * s - textWidth, 18 * s),
             warmText(0.97f, faded(1.0f)), currentText);

    // The upper bound never falls below 25 % and eases toward 1.3 x the peak; the curve glides one
    // step to the left between two samples.
    const float maximum = animateTo("##cpumax", monitor::cpuGraphMaximum(history), 3);
    sparkline(corner + ImVec2(18 * s, 70 * s), corner + ImVec2(cardWidth - 18 * s, height - 18 * s),
              history.values.data(), static_cast<int>(history.values.size()), 0.0f, maximum,
              monitor::cpuGraphScroll(now, lastSampleTime()));
}

void drawQuickOptimize(monitor::Model& model, ImVec2 corner, float cardWidth, float health, double now) {
    const float s = uiScale;
    const float height = kGraphRowHeight * s;
    ImDrawList* list = ImGui::GetWindowDrawList();
    paintCardBackground(corner, corner + ImVec2(cardWidth, height), -1, 0);
    drawCardHeading(list, corner, uiText(txt::DashQuickOptimize), uiText(txt::DashQuickOptimizeSubtitle));

    const bool running = model.quickOptimizeRunning();
    const float progress = model.optimizeProgress(now);
    const ImVec2 centre = corner + ImVec2(cardWidth / 2, 114 * s);
    ringGauge(centre, 40 * s, 6 * s, animateTo("##ring", running ? progress : health / 100, 6));

    const std::string figure = running ? percentOf(progress * 100) : monui::scoreText(health);
    centredText(fontBold, 22, centre.x, centre.y - 19 * s, warmText(0.97f, faded(1.0f)), figure.c_str());
    centredText(fontRegular, 11, centre.x, centre.y + 8 * s, warmText(0.45f, faded(1.0f)),
                uiText(running ? txt::DashOptimizing : txt::DashHealthScore));

    char label[96];
    std::snprintf(label, sizeof(label), "%s###dashopt", uiText(txt::DashOptimizeNow));
    ImGui::SetCursorScreenPos(corner + ImVec2(18 * s, height - 58 * s));
    if (pillButton(label, ImVec2(cardWidth - 36 * s, 40 * s), kPillPrimary, kIconBolt, running))
        model.startQuickOptimize(now);
}

void drawGraphRow(monitor::Model& model, float width, float health, double now) {
    const float s = uiScale;
    const float o = kGap * s;
    const ImVec2 row = ImGui::GetCursorScreenPos();
    const float left = std::floor((width - o) * 0.64f);
    drawProcessorGraph(model, row, left, now);
    drawQuickOptimize(model, row + ImVec2(left + o, 0), width - left - o, health, now);
    ImGui::SetCursorScreenPos(row);
    ImGui::Dummy(ImVec2(width, kGraphRowHeight * s));
}

void drawMeasuredLine(const monitor::Model& model) {
    const monitor::ReportFigures& report = model.report();
    labelText(fontSemibold, 12.5f, 0.62f,
              monitor::measuredLineText(report.diskFreedMB, report.lastRamGainMB, activeTweakCount(),
                                        disabledStartupCount()),
              1);
}

void drawSystemCard(const monitor::Model& model, float width) {
    const float s = uiScale;
    if (cardBegin("##system", std::floor((width - kGap * s) / 2), uiText(txt::DashSystem))) {
        const float content = ImGui::GetContentRegionAvail().x;
        // The names arrive with the inventory; until then they read "Unknown" / "N/A".
        const monitor::MachineNames& names = model.names();
        keyValueRow(uiText(txt::DashOperatingSystem), names.osVersion.c_str(), content, true);
        keyValueRow(uiText(txt::DashProcessor), names.cpuName.c_str(), content, true);
        keyValueRow(uiText(txt::DashGraphics), names.gpuName.c_str(), content, true);
        keyValueRow(uiText(txt::DashComputer), names.computerName.c_str(), content, true);
        keyValueRow(uiText(txt::DashUser), names.userName.c_str(), content, true);
        keyValueRow(uiText(txt::DashUptime), monitor::uptimeText(model.metrics().uptimeSeconds).c_str(),
                    content, false);
    }
    cardEnd();
}

void drawCoresCard(const monitor::Model& model, float width) {
    const std::vector<float>& loads = model.metrics().coreLoads;
    if (loads.empty()) return;
    const float s = uiScale;
    if (cardBegin("##cores", width, uiTextPair("Per-core load", "Charge par cœur"))) {
        const float content = ImGui::GetContentRegionAvail().x;
        const int n = static_cast<int>(loads.size());
        const float bar = monitor::coreBarWidth(content, n, s);
        const float height = kCoreBarHeight * s;
        const ImVec2 corner = ImGui::GetCursorScreenPos();
        ImDrawList* list = ImGui::GetWindowDrawList();
        for (int i = 0; i < n; ++i) {
            const ImVec2 min = corner + ImVec2(static_cast<float>(i) * (bar + 4 * s), 0);
            const ImVec2 max = min + ImVec2(bar, height);
            list->AddRectFilled(min, max, tintColor(faded(0.06f)), 3 * s);
            const float load = std::clamp(loads[static_cast<std::size_t>(i)], 0.0f, 1.0f);
            if (load > 0)
                list->AddRectFilled(ImVec2(min.x, max.y - load * height), max, accentColor(faded(0.92f)),
                                    3 * s);
        }
        ImGui::Dummy(ImVec2(content, height));
    }
    cardEnd();
}

void runFix(monitor::FixAction fix, monitor::Model& model, cleaner::Model& cleaner, double now) {
    switch (fix) {
    case monitor::FixAction::QuickOptimize:
        // Inert while a run is going: the running one keeps its start time and its ring.
        if (!model.quickOptimizeRunning()) model.startQuickOptimize(now);
        break;
    case monitor::FixAction::AnalyzeDisk:
        switchPage(page::Tools);
        if (diskToolHook) diskToolHook();
        break;
    case monitor::FixAction::OpenCleanerAndScan:
        switchPage(page::Cleaner);
        // A finished scan's results stay on show; only a cleaner that has not scanned starts one.
        if (cleaner.state() == cleaner::CleanerState::Ready) cleaner.startScan();
        break;
    case monitor::FixAction::None:
        break;
    }
}

void drawHealthDetails(monitor::Model& model, cleaner::Model& cleaner, float width, double now) {
    const float s = uiScale;
    if (cardBegin("##healthdetail", width, uiTextPair("Health details", "Détails de la santé"),
                  uiTextPair("What lowers your score, and how to fix it.",
                             "Ce qui fait baisser le score, et comment le corriger."))) {
        const float content = ImGui::GetContentRegionAvail().x;
        ImDrawList* list = ImGui::GetWindowDrawList();
        const auto factors = model.factors(cleaner.junkSelectedMB());
        for (int i = 0; i < monitor::healthFactorCount; ++i) {
            const monitor::HealthFactor& factor = factors[static_cast<std::size_t>(i)];
            const ImVec2 row = ImGui::GetCursorScreenPos();
            drawText(list, fontSemibold, 13, row + ImVec2(0, 8 * s), warmText(0.85f, faded(1.0f)),
                     monui::factorLabel(factor.id));

            const float barLeft = 150 * s, barRight = content - 210 * s;
            list->AddRectFilled(row + ImVec2(barLeft, 14 * s), row + ImVec2(barRight, 19 * s),
                                tintColor(faded(0.07f)), 2 * s);
            const float fill = monitor::factorFraction(factor);
            if (fill > 0)
                list->AddRectFilled(row + ImVec2(barLeft, 14 * s),
                                    row + ImVec2(barLeft + (barRight - barLeft) * fill, 19 * s),
                                    accentColor(faded(1.0f)), 2 * s);
            drawText(list, fontBold, 13, row + ImVec2(barRight + 12 * s, 8 * s), warmText(0.95f, faded(1.0f)),
                     monitor::penaltyText(factor.penalty));

            if (const char* fix = monui::fixLabel(factor.fix)) {
                char label[96];
                std::snprintf(label, sizeof(label), "%s###hd%d", fix, i);
                ImGui::SetCursorScreenPos(row + ImVec2(content - 130 * s, 0));
                if (pillButton(label, ImVec2(130 * s, kFactorRowHeight * s), kPillGhost))
                    runFix(factor.fix, model, cleaner, now);
            }
            ImGui::SetCursorScreenPos(row);
            ImGui::Dummy(ImVec2(content, kFactorRowHeight * s));
        }

        const monitor::SystemMetrics& m = model.metrics();
        if (m.batteryPercent >= 0)
            keyValueRow(uiTextPair("Battery", "Batterie"),
                        monitor::batteryRowText(m.batteryPercent, monui::powerText(m.onAcPower)).c_str(),
                        content, false);
    }
    cardEnd();
}

} // namespace

void setDashboardDiskToolHook(void (*hook)()) {
    diskToolHook = hook;
}

void paintCardBackground(ImVec2 min, ImVec2 max, float rounding, float emphasis) {
    drawCardBackground(ImGui::GetWindowDrawList(), min, max, rounding, emphasis);
}

void statCard(ImVec2 corner, ImVec2 size, int icon, const char* title, const std::string& value,
              const std::string& subText, float fraction) {
    const float s = uiScale;
    const std::string key(title);
    const ImVec2 end = corner + size;
    const bool inside = ImGui::IsWindowHovered() && ImGui::IsMouseHoveringRect(corner, end, false);
    const float h = animateTo((key + "h").c_str(), inside ? 1.0f : 0.0f, 12);
    const float f = animateTo((key + "f").c_str(), fraction, 6);

    paintCardBackground(corner, end, 14 * s, h);
    ImDrawList* list = ImGui::GetWindowDrawList();

    const ImVec2 tile = corner + ImVec2(16 * s, 16 * s);
    list->AddRectFilled(tile, tile + ImVec2(30 * s, 30 * s), accentColor(faded(0.16f + 0.1f * h)), 8 * s);
    list->AddRect(tile, tile + ImVec2(30 * s, 30 * s), tintColor(faded(0.08f)), 8 * s, 0, std::max(1.0f, s));
    drawIcon(list, icon, tile + ImVec2(15 * s, 15 * s), 15 * s, accentLight(faded(1.0f)), 1.4f * s);

    drawText(list, fontSemibold, 13, corner + ImVec2(56 * s, 22 * s), warmText(0.6f, faded(1.0f)), title);
    drawText(list, fontBold, 24, corner + ImVec2(16 * s, 54 * s), warmText(0.97f, faded(1.0f)), value);
    drawText(list, fontRegular, 12, corner + ImVec2(16 * s, 88 * s), warmText(0.42f, faded(1.0f)), subText);

    const ImVec2 trackMin = corner + ImVec2(16 * s, size.y - 15 * s);
    const ImVec2 trackMax = corner + ImVec2(size.x - 16 * s, size.y - 12 * s);
    list->AddRectFilled(trackMin, trackMax, tintColor(faded(0.07f)), 2 * s);
    const float fill = std::clamp(f, 0.0f, 1.0f);
    if (fill > 0)
        list->AddRectFilled(trackMin, ImVec2(trackMin.x + (trackMax.x - trackMin.x) * fill, trackMax.y),
                            accentColor(faded(1.0f)), 2 * s);
}

void drawDashboardPage(monitor::Model& monitor, cleaner::Model& cleaner, float width) {
    const double now = ImGui::GetTime();
    // The measured line's figures are read again now and then while the page is shown.
    monitor.refreshReport(now);
    const float health = animateTo("##health", monitor.healthScore(), 3);
    drawTiles(monitor, width, health);
    drawGraphRow(monitor, width, health, now);
    drawMeasuredLine(monitor);
    drawSystemCard(monitor, width);
    drawCoresCard(monitor, width);
    drawHealthDetails(monitor, cleaner, width, now);
}
