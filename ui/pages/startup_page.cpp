#define IMGUI_DEFINE_MATH_OPERATORS
#include "ui/pages/startup_page.h"

#include "storage/settings.h"
#include "tools/startup_entries.h"
#include "ui/icons.h"
#include "ui/shell_state.h"
#include "ui/strings.h"
#include "ui/text_ids.h"
#include "ui/theme.h"
#include "ui/toasts.h"
#include "ui/widgets.h"

#include <imgui.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr const char* kMiddleDot = "\xC2\xB7";
// The top row: "enabled / total" on the left, Rescan on the right (busy while a listing runs,
// disabled while a switch is being written).
void drawTopRow(tools::StartupModel& model, float width) {
    const float s = uiScale;
    const ImVec2 corner = ImGui::GetCursorScreenPos();
    const tools::StartupCounts counts = model.counts();
    char line[48];
    std::snprintf(line, sizeof(line), "%d / %d", counts.enabled, counts.total);
    const float textHeight = measureText(fontRegular, 13, line).y;
    drawText(ImGui::GetWindowDrawList(), fontRegular, 13,
             ImVec2(corner.x, corner.y + (38 * s - textHeight) / 2), warmText(0.55f, ImGui::GetStyle().Alpha),
             line);

    char label[96];
    std::snprintf(label, sizeof(label), "%s###rescan", uiText(txt::CleanerRescan));
    ImGui::SetCursorScreenPos(corner + ImVec2(width - 130 * s, 0));
    ImGui::BeginDisabled(model.switchesRunning() > 0);
    if (pillButton(label, ImVec2(130 * s, 38 * s), kPillSecondary, kIconRefresh, model.scanning()))
        model.rescan();
    ImGui::EndDisabled();

    ImGui::SetCursorScreenPos(corner);
    ImGui::Dummy(ImVec2(width, 38 * s));
}

// The entries as switches, entry i in column i mod 2. Rows wait while a listing runs; a row whose
// switch is being written waits for it.
void drawEntries(tools::StartupModel& model, float width) {
    const float s = uiScale;
    const std::vector<tools::StartupEntry>& entries = model.entries();
    const float column = std::floor((width - 14 * s) / 2);
    const bool scanning = model.scanning();
    ImVec2 pairCorner = ImGui::GetCursorScreenPos();
    for (std::size_t j = 0; j < entries.size(); ++j) {
        const int i = static_cast<int>(j);
        const bool right = i % 2 == 1;
        if (!right) pairCorner = ImGui::GetCursorScreenPos();
        ImGui::SetCursorScreenPos(pairCorner + ImVec2(right ? column + 14 * s : 0, 0));
        const tools::StartupEntry& entry = entries[j];
        // The row's identity is its number alone ("###" starts the part the id is made of), so
        // names that share a long beginning, or contain "###" themselves, never share an id.
        const std::string label = entry.name + "###st" + std::to_string(i);
        const std::string description = entry.scope + " " + kMiddleDot + " " + entry.command;
        bool value = entry.enabled;
        ImGui::BeginDisabled(scanning || model.switchRunning(i));
        if (toggleRow(label.c_str(), description.c_str(), &value, column)) model.requestSwitch(i, value);
        ImGui::EndDisabled();
        if (right || j + 1 == entries.size()) {
            ImGui::SetCursorScreenPos(pairCorner);
            ImGui::Dummy(ImVec2(width, 64 * s));
        }
    }
}

} // namespace

void drawStartupPage(tools::StartupModel& model, float width) {
    model.loadOnce();
    drawTopRow(model, width);
    if (model.entries().empty()) {
        // Nothing to say before the first listing is back.
        if (model.listKnown()) labelText(fontRegular, 13, 0.5f, uiText(txt::StartupNoEntries), 1);
        return;
    }
    drawEntries(model, width);
}

void tickStartupPage(tools::StartupModel& model, double /*now*/) {
    for (const tools::StartupEvent& event : model.tick()) {
        switch (event.kind) {
        case tools::StartupEvent::Kind::SwitchFailed:
            pushToast(toastWarning, uiText(txt::PageStartup), uiText(txt::TweaksNeedAdmin), toastSeconds);
            break;
        case tools::StartupEvent::Kind::StartUpCounted:
            // The dashboard's line of entries switched off.
            setDisabledStartupCount(event.disabled);
            break;
        }
    }
}
