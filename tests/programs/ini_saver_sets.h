// The two sets of values ini_saver.exe saves in turn, shared with the test that kills it: after
// any kill, the file must hold all of one set or all of the other.
#pragma once

#include "storage/settings.h"
#include "tools/processes.h"

#include <string>

namespace inisaver {

// settings.ini: every key changes between the two sets.
inline SettingsFile settingsSet(int which) {
    SettingsFile file;
    Settings& s = file.values;
    const bool b = which != 0;
    s.particles = s.lines = s.mouse = s.glow = s.sweep = !b;
    s.particleCount = b ? 150 : 90;
    s.particleSpeed = b ? 1.3f : 1.0f;
    s.notifications = s.tray = !b;
    s.eco = s.dryRun = b;
    s.channel = b ? 1 : 0;
    s.firstRun = !b;
    file.language = b ? 2 : 0;
    file.accent = b ? 4 : 0;
    return file;
}

// report.ini: "lastRamGainKB" alternates; "diskFreedKB" is the test's and stays.
inline double ramGainSetMb(int which) {
    return which != 0 ? 2.25 : 1.5; // 2304 KiB and 1536 KiB
}

// tools.ini: both keys change together.
inline tools::GameModeSettings gameModeSet(int which) {
    if (which != 0) return {false, "other.exe, third.exe"};
    return {true, "game.exe, second.exe"};
}

// services.ini: "Spooler" alternates between automatic and manual start.
inline const wchar_t* const rememberedService = L"Spooler";
inline int startTypeSet(int which) {
    return which != 0 ? 3 : 2;
}

} // namespace inisaver
