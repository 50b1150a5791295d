// The main screen's modal layer: the blocking dialogs that belong to no page. The main screen
// draws it every frame after the page area, inside the root window: first the forced-update
// dialog (start-up registers its drawer), then the first-run wizard
// (ui/first_run_wizard.h). Pages draw their own dialogs (the tweaks page's risky confirmation)
// inside their page window. UI thread only.
#pragma once

#include "ui/models.h"

// Draws the layer: the registered forced-update dialog, if any, then the first-run wizard, which
// does not open while that dialog is up or while an update is known to be required; the wizard
// works on the tweaks model of `models`.
void drawModalLayer(const ui::Models& models);

// The forced-update dialog: drawn every frame by the layer, returns true while it is up. Null
// (the default) means there is none.
void setForcedUpdateDrawer(bool (*draw)());
// Whether the latest known update snapshot says an update is required (a locked copy of the
// updater's state, never a check of its own). Null (the default) counts as not required.
void setUpdateRequiredQuery(bool (*required)());
// What the registered query answers now; false without one.
bool updateRequiredNow();

// Forgets both registrations (tests).
void resetModalLayer();
