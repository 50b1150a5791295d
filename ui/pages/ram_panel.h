// The RAM profile panel at the bottom of the tweaks page: fourteen tiles, the installed-memory
// badge, the current profile and the Apply profile button. It draws the tweaks model's snapshots
// (the profile the registry held when last read, the installed memory) and starts the model's
// write job; the result's toast comes from the model's tick. UI thread only.
#pragma once

#include "tweaks/tweaks_model.h"

// Draws the panel at the cursor, `width` pixels wide, 238 (x uiScale) high.
void drawRamPanel(tweaks::Model& model, float width);
