/*
 * Keeps two optional callbacks and, each frame, runs the forced-update drawer before the wizard,
 * which is told whether it must hold back.
 */
#include "ui/modal_layer.h"

#include "ui/first_run_wizard.h"

namespace {

bool (*gForcedUpdateDrawer)() = nullptr;
bool (*gUpdateRequired)() = nullptr;

} // namespace

void setForcedUpdateDrawer(bool (*draw)()) {
    gForcedUpdateDrawer = draw;
}

void setUpdateRequiredQuery(bool (*required)()) {
    gUpdateRequired = required;
}

bool updateRequiredNow() {
    return gUpdateRequired && gUpdateRequired();
}

void resetModalLayer() {
    gForcedUpdateDrawer = nullptr;
    gUpdateRequired = nullptr;
}

void drawModalLayer(const ui::Models& models) {
    // The null test comes first; updateRequiredNow is asked only when the drawer reports nothing
    // up.
    const bool forcedUp = gForcedUpdateDrawer && gForcedUpdateDrawer();
    drawFirstRunWizard(models.tweaks, forcedUp || updateRequiredNow());
}
