#define IMGUI_DEFINE_MATH_OPERATORS
#include "ui/pages/tools_page.h"

#include "ui/shell_state.h"
#include "tools/tool_gate.h"
#include "ui/strings.h"
#include "ui/theme.h"
#include "ui/widgets.h"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <vector>

namespace {

const std::array<const char*, toolsTabCount> tabKeys = {"services", "debloat", "disk", "processes",
                                                        "bench",    "repair",  "hosts"};

struct ToolsPageState {
    int tab = 0;
    std::array<void (*)(float), toolsTabCount> drawers{};
    std::vector<void (*)(double)> ticks;
};
ToolsPageState pageState;

// The card drawn in place of a tool that the manifest has switched off.
void drawUnavailableNotice(float width) {
    const float s = uiScale;
    const ImVec2 corner = ImGui::GetCursorScreenPos();
    const float height = 90 * s;
    drawCardBackground(ImGui::GetWindowDrawList(), corner, corner + ImVec2(width, height), -1, 0);
    const char* text =
        uiTextPair("This tool is temporarily unavailable.", "Cet outil est temporairement indisponible.");
    const float textHeight = measureText(fontRegular, 14, text).y;
    centredText(fontRegular, 14, corner.x + width / 2, corner.y + (height - textHeight) / 2,
                warmText(0.6f, ImGui::GetStyle().Alpha), text);
    ImGui::Dummy(ImVec2(width, height));
}

} // namespace

const char* toolsTabKey(int tab) noexcept {
    if (tab < 0 || tab >= toolsTabCount) return "";
    return tabKeys[static_cast<std::size_t>(tab)];
}

void drawToolsPage(float width) {
    const char* labels[toolsTabCount] = {
        uiTextPair("Services", "Services"),   uiTextPair("Debloat", "Debloat"),
        uiTextPair("Disk", "Disque"),         uiTextPair("Processes", "Processus"),
        uiTextPair("Benchmark", "Benchmark"), uiTextPair("Repair", "R\xC3\xA9paration"),
        uiTextPair("Hosts", "Hosts")};
    segmented("##toolsub", labels, toolsTabCount, &pageState.tab, width);

    const int tab = pageState.tab;
    if (tools::isToolDisabled(toolsTabKey(tab))) {
        drawUnavailableNotice(width);
        return;
    }
    if (void (*draw)(float) = pageState.drawers[static_cast<std::size_t>(tab)]) draw(width);
}

void selectToolsTab(int tab) noexcept {
    pageState.tab = std::clamp(tab, 0, toolsTabCount - 1);
}

int toolsTab() noexcept {
    return pageState.tab;
}

void setToolsTabDrawer(int tab, void (*draw)(float width)) noexcept {
    if (tab < 0 || tab >= toolsTabCount) return;
    pageState.drawers[static_cast<std::size_t>(tab)] = draw;
}

void addToolsTick(void (*tick)(double now)) {
    if (!tick) return;
    if (std::find(pageState.ticks.begin(), pageState.ticks.end(), tick) != pageState.ticks.end()) return;
    pageState.ticks.push_back(tick);
}

void pollTools(double now) {
    // A tick may add another; that one runs from the next call.
    const std::size_t count = pageState.ticks.size();
    for (std::size_t i = 0; i < count; ++i) pageState.ticks[i](now);
}

void resetToolsPage() noexcept {
    pageState = ToolsPageState{};
}
