#define IMGUI_DEFINE_MATH_OPERATORS
#include "ui/pages/system_info_page.h"

#include "ui/shell_state.h"
#include "monitor/inventory.h"
#include "monitor/monitor_model.h"
#include "tweaks/profile.h"
#include "tweaks/tweaks_model.h"
#include "ui/icons.h"
#include "ui/monitor_texts.h"
#include "ui/strings.h"
#include "ui/text_ids.h"
#include "ui/theme.h"
#include "ui/widgets.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

constexpr float kGap = 14;

struct InfoRow {
    const char* name;
    std::string value;
};

// One card of rows; every row but the last draws its separator.
template <std::size_t N>
void drawInfoCard(const char* id, const char* title, const InfoRow (&rows)[N], float width) {
    if (cardBegin(id, width, title)) {
        const float content = ImGui::GetContentRegionAvail().x;
        for (std::size_t i = 0; i < N; ++i)
            keyValueRow(rows[i].name, rows[i].value.c_str(), content, i + 1 < N);
    }
    cardEnd();
}

// A count from the inventory, or the fallback text until the inventory is back.
std::string countText(const monitor::Model& model, int count) {
    return model.inventoryReady() ? std::to_string(count) : std::string(monitor::notAvailable);
}

} // namespace

void sectionHeading(const char* label, int icon, float width) {
    const float s = uiScale;
    const float alpha = ImGui::GetStyle().Alpha;
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImDrawList* list = ImGui::GetWindowDrawList();
    list->AddRectFilled(at, at + ImVec2(4 * s, 24 * s), accentColor(alpha), 2 * s);
    drawIcon(list, icon, at + ImVec2(20 * s, 12 * s), 10 * s, warmText(0.6f, alpha), 1.2f * s);
    const float textHeight = measureText(fontBold, 11.5f, label).y;
    drawSpacedText(list, fontBold, 11.5f, at + ImVec2(36 * s, (24 * s - textHeight) / 2),
                   warmText(0.55f, alpha), label, 1.5f);
    ImGui::Dummy(ImVec2(width, 30 * s));
}

void drawSystemInfoPage(monitor::Model& monitor, tweaks::Model& tweaks, float width) {
    const float s = uiScale;
    const float gap = kGap * s;
    const float card = std::floor((width - gap) / 2);

    const ImVec2 row = ImGui::GetCursorScreenPos();
    ImGui::SetCursorScreenPos(row + ImVec2(width - 210 * s, 0));
    if (pillButton(uiTextPair("Copy for support###cpsys", "Copier pour le support###cpsys"),
                   ImVec2(210 * s, 34 * s), kPillSecondary, kIconSystem, monitor.supportTextRunning()))
        // The backup count is read on the text's own job, as the store holds it at the click.
        monui::requestSupportText(monitor,
                                  {profile::programVersion, tweaks.elevated(),
                                   static_cast<std::size_t>(std::max(0, tweaks.backupEntryCount())),
                                   tweaks.backupCountReader()},
                                  monui::SupportOrigin::SystemInfo);
    ImGui::SetCursorScreenPos(row);
    ImGui::Dummy(ImVec2(width, 34 * s));

    const monitor::HardwareInventory& inv = monitor.inventory();
    const auto pair = [&](auto&& first, auto&& second) {
        ImGui::BeginGroup();
        first();
        ImGui::SameLine(0, gap);
        second();
        ImGui::EndGroup();
    };

    sectionHeading(uiText(txt::InfoHardware), kIconHardware, width);
    pair(
        [&] {
            const InfoRow rows[] = {{uiText(txt::InfoCores), countText(monitor, inv.coreCount)},
                                    {uiText(txt::InfoThreads), countText(monitor, inv.threadCount)},
                                    {uiText(txt::InfoBaseClock), inv.baseClock}};
            drawInfoCard("##sicpu", uiText(txt::DashProcessor), rows, card);
        },
        [&] {
            const InfoRow rows[] = {{uiText(txt::InfoVRAM), inv.vram},
                                    {uiText(txt::InfoDriver), inv.driverVersion},
                                    {uiText(txt::InfoDirectX), inv.directX}};
            drawInfoCard("##sigpu", uiText(txt::InfoGPU), rows, card);
        });
    pair(
        [&] {
            const InfoRow rows[] = {{uiText(txt::InfoTotalRAM), inv.totalRam},
                                    {uiText(txt::InfoSpeed), inv.ramSpeed},
                                    {uiText(txt::InfoSlots), inv.ramSlots}};
            drawInfoCard("##siram", uiText(txt::InfoTotalRAM), rows, card);
        },
        [&] {
            const InfoRow rows[] = {{uiText(txt::InfoMotherboard), inv.board},
                                    {uiText(txt::InfoBIOSVersion), inv.biosVersion},
                                    {uiText(txt::InfoBIOSMode), inv.biosMode}};
            drawInfoCard("##siboard", uiText(txt::InfoMotherboard), rows, card);
        });

    sectionHeading(uiText(txt::InfoSecurity), kIconLock, width);
    pair(
        [&] {
            const InfoRow rows[] = {{uiText(txt::InfoSecureBoot), inv.secureBoot},
                                    {uiText(txt::InfoVirtualization), inv.virtualization},
                                    {uiText(txt::InfoBIOSMode), inv.biosMode}};
            drawInfoCard("##sisec", uiText(txt::InfoSecurity), rows, card);
        },
        [&] {
            const InfoRow rows[] = {{uiText(txt::InfoInstallDate), inv.installDate},
                                    {uiText(txt::InfoDisplay), inv.display},
                                    {uiText(txt::InfoSystemLocale), inv.locale},
                                    {uiText(txt::DashComputer), monitor.names().computerName}};
            drawInfoCard("##sisw", uiText(txt::InfoSoftware), rows, card);
        });
}
