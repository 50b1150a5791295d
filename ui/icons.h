// The vector icon set: small pictures drawn from lines, arcs, circles and rounded rectangles.
#pragma once

#include <imgui.h>

// Icon indices used across the program.
enum IconIndex : int {
    kIconNone = 0,
    kIconDashboard = 1,  // 2 x 2 tiles
    kIconCleaner = 2,    // waste bin
    kIconTweaks = 3,     // three slider lines with knobs
    kIconNetwork = 4,    // wireless signal arcs
    kIconSettings = 5,   // gear
    kIconFolder = 6,     // folder
    kIconDownload = 7,   // arrow into a tray
    kIconHistory = 8,    // clock
    kIconClose = 9,      // cross
    kIconMinimize = 10,  // horizontal bar
    kIconCheck = 11,     // check mark
    kIconEyeHidden = 12, // crossed-out eye
    kIconEyeShown = 13,  // open eye
    kIconProcessor = 14, // chip with pins
    kIconMemory = 15,    // memory module
    kIconStorage = 16,   // drive
    kIconShield = 17,    // shield with a check (health, administrator, safety)
    kIconBolt = 18,      // lightning bolt (quick actions)
    kIconInfo = 19,      // dot above a line
    kIconWarning = 20,   // line above a dot
    kIconError = 21,     // small cross
    kIconSearch = 22,    // magnifier
    kIconRefresh = 23,   // open arc with an arrow head
    kIconSystem = 24,    // monitor
    kIconGlobe = 25,     // globe (addresses and links)
    kIconLock = 26,      // padlock
    kIconHardware = 27,  // computer tower
    kIconStartup = 28,   // power symbol
    kIconTools = 29,     // wrench
};
constexpr int kIconCount = 29; // indices 1..kIconCount draw something

// Draws icon `index` centred at `centre`, `size` pixels across, in `color`. A thickness of 0 or
// less means max(1, 0.085 x size). Index 0 and indices outside 1..29 draw nothing.
void drawIcon(ImDrawList* list, int index, ImVec2 centre, float size, ImU32 color, float thickness);
