#define IMGUI_DEFINE_MATH_OPERATORS
#include "ui/pages/services_tab.h"

#include "tools/services.h"
#include "ui/shell_state.h"
#include "ui/strings.h"
#include "ui/theme.h"
#include "ui/toasts.h"
#include "ui/widgets.h"

#include <imgui.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// After the description of a service whose switching off can break something.
constexpr const char* kCautionMark = "  \xC2\xB7  !";

// A 13-point line that wraps at the tab's right edge.
void wrappedText(const char* text, float width, float grey) {
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width);
    labelText(fontRegular, 13, grey, text, ImGui::GetStyle().Alpha);
    ImGui::PopTextWrapPos();
}

// The services as switches, row i of the list in column i mod 2. A switch whose change is being
// written waits for it.
void drawSwitches(tools::ServicesModel& model, float width) {
    const float s = uiScale;
    const std::vector<tools::ListedService>& services = model.services();
    const float column = std::floor((width - 14 * s) / 2);
    ImVec2 pairCorner = ImGui::GetCursorScreenPos();
    for (std::size_t j = 0; j < services.size(); ++j) {
        const bool right = j % 2 == 1;
        if (!right) pairCorner = ImGui::GetCursorScreenPos();
        ImGui::SetCursorScreenPos(pairCorner + ImVec2(right ? column + 14 * s : 0, 0));
        const tools::ListedService& service = services[j];
        const tools::ServiceRow& row = tools::serviceRow(service.row);
        char label[128];
        std::snprintf(label, sizeof(label), "%s##svc%d", row.displayName, service.row);
        char description[160];
        std::snprintf(description, sizeof(description), "%s%s",
                      uiTextPair(row.descriptionEn, row.descriptionFr), row.caution ? kCautionMark : "");
        bool value = service.disabled;
        ImGui::BeginDisabled(model.switchRunning(service.row));
        if (toggleRow(label, description, &value, column)) model.requestSwitch(service.row, value);
        ImGui::EndDisabled();
        if (right || j + 1 == services.size()) {
            ImGui::SetCursorScreenPos(pairCorner);
            ImGui::Dummy(ImVec2(width, 64 * s));
        }
    }
}

} // namespace

void drawServicesTab(tools::ServicesModel& model, float width) {
    model.loadOnce();
    wrappedText(
        uiTextPair("Switch off services you do not use. The original start type is remembered and "
                   "restored when you turn the switch back off.",
                   "D\xC3\xA9sactivez les services inutiles. Le type de d\xC3\xA9marrage d'origine est "
                   "m\xC3\xA9moris\xC3\xA9 et restaur\xC3\xA9 quand vous remettez l'interrupteur."),
        width, 0.55f);
    // Known once the listing is back; the switches stay usable either way.
    if (model.listKnown() && !model.elevated())
        wrappedText(uiTextPair("Administrator rights are required to change services.",
                               "Les droits administrateur sont requis pour modifier les services."),
                    width, 0.8f);
    if (model.services().empty()) return;
    drawSwitches(model, width);
}

void tickServicesTab(tools::ServicesModel& model, double /*now*/) {
    for (const tools::ServicesEvent& event : model.tick())
        if (event.kind == tools::ServicesEvent::Kind::SwitchFailed)
            pushToast(toastWarning, tools::serviceRow(event.row).displayName,
                      uiTextPair("Could not change the service (administrator rights?)",
                                 "Impossible de modifier le service (droits administrateur ?)"),
                      toastSeconds);
}
