// The RAM profile panel at the bottom of the tweaks page: fourteen tiles, the installed-memory
// badge, the current profile and the Apply profile button. The registry side comes through
// RamPanelSystem, which the Windows start-up fills; left empty, the panel shows the default
// profile, no installed memory and applies nothing. UI thread only.
#pragma once

struct RamPanelSystem {
    int (*readProfile)() = nullptr;            // readRamProfile: 0, 1..13 or -1 (custom)
    int (*installedMemoryGB)() = nullptr;      // installedMemoryGB: one of the table's sizes, or 0
    bool (*applyProfile)(int index) = nullptr; // applyRamProfile
};
void setRamPanelSystem(const RamPanelSystem& system);

// The tile the user picked (-1: none); start-up sets it to the profile the registry holds.
extern int ramSelection;

// Draws the panel at the cursor, `width` pixels wide, 238 (x uiScale) high.
void drawRamPanel(float width);
