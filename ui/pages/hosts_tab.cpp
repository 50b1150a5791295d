/*
 * Shows the state of the hosts block as a switch and passes changes to the model, which does the
 * reading and writing. The switch takes its position from the model in every frame, so it shows
 * what the model holds and not merely the last click. Failed writes come back as events in the
 * tick function and become toasts there.
 */
#include "ui/pages/hosts_tab.h"

#include "tools/hosts_block.h"
#include "ui/shell_state.h"
#include "ui/strings.h"
#include "ui/theme.h"
#include "ui/toasts.h"
#include "ui/widgets.h"

#include <imgui.h>

#include <cstdio>

namespace {

// A 13-point line that wraps at the tab's right edge.
void wrappedText(const char* text, float width, float grey) {
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width);
    labelText(fontRegular, 13, grey, text, ImGui::GetStyle().Alpha);
    ImGui::PopTextWrapPos();
}

} // namespace

void drawHostsTab(tools::HostsModel& model, float width) {
    const float s = uiScale;
    // Called in every frame, before the state is used; the name and the check on stateKnown below
    // go with a single load.
    model.loadOnce();
    wrappedText(
        uiTextPair(
            "Adds a clearly marked block of Microsoft telemetry hosts to the hosts file (0.0.0.0). "
            "The original file is backed up once as hosts.varnhold.bak.",
            "Ajoute au fichier hosts un bloc balis\xC3\xA9 de domaines de t\xC3\xA9l\xC3\xA9m\xC3\xA9trie "
            "Microsoft (0.0.0.0). Le fichier d'origine est sauvegard\xC3\xA9 une fois "
            "(hosts.varnhold.bak)."),
        width, 0.55f);

    char label[96];
    // The part after ### fixes the widget's ID, so the switch stays the same widget when the
    // language changes its text.
    std::snprintf(label, sizeof(label), "%s###hostsblock",
                  uiTextPair("Block Windows telemetry hosts",
                             "Bloquer les domaines de t\xC3\xA9l\xC3\xA9m\xC3\xA9trie Windows"));
    char description[48];
    std::snprintf(description, sizeof(description), "%d %s", tools::hostsBlockSize(),
                  uiTextPair("domains", "domaines"));
    // The switch waits for the state to be read and for a change being written.
    bool value = model.blocked();
    ImGui::BeginDisabled(!model.stateKnown() || model.writing());
    // The row changes a local copy, and the new value goes to the model as a request. If the write
    // fails, the next frames again show whatever the model reports.
    if (toggleRow(label, description, &value, width)) model.requestSwitch(value);
    ImGui::EndDisabled();

    char open[96];
    std::snprintf(open, sizeof(open), "%s###hostsopen",
                  uiTextPair("Open hosts file", "Ouvrir le fichier hosts"));
    if (pillButton(open, ImVec2(200 * s, 38 * s), kPillSecondary)) model.openHostsFile();
}

// Turns only failed writes into a warning; other kinds of event pass without a message. It needs
// no drawing, so the warning can appear while another tab is shown.
void tickHostsTab(tools::HostsModel& model, double /*now*/) {
    for (const tools::HostsEvent& event : model.tick())
        if (event.kind == tools::HostsEvent::Kind::WriteFailed)
            pushToast(toastWarning, "hosts",
                      uiTextPair("Could not write the hosts file (administrator rights?)",
                                 "Impossible d'\xC3\xA9"
                                 "crire le fichier hosts (droits administrateur ?)"),
                      toastSeconds);
}
