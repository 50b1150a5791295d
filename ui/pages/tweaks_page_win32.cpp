// The tweaks page's system side on Windows: apply runs, Notepad on the history log, the relaunch
// with administrator rights and the RAM profile's registry calls.
#include <windows.h>

#include <shellapi.h>

#include "support/command_runner.h"
#include "tweaks/apply_run.h"
#include "tweaks/ram_profile.h"
#include "ui/pages/ram_panel.h"
#include "ui/pages/tweaks_page.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr DWORD kModulePathCapacity = 260;

void startApply(const std::vector<int>& categories) {
    startApplyJob(categories);
}

bool applyRunning() {
    return applyJobRunning();
}

bool hasUndo(int category) {
    return undoAvailable(category);
}

std::vector<unsigned char> snapshotOf(int category) {
    return undoSnapshot(category);
}

void openHistoryLog() {
    try {
        // The file need not exist: Notepad then offers to create it.
        const std::wstring quoted = L"\"" + historyLogPath() + L"\"";
        ShellExecuteW(nullptr, L"open", L"notepad.exe", quoted.c_str(), nullptr, SW_SHOWNORMAL);
    } catch (...) {}
}

bool relaunchAsAdmin() {
    wchar_t path[kModulePathCapacity] = {};
    const DWORD n = GetModuleFileNameW(nullptr, path, kModulePathCapacity);
    // A cut path would start some other program, or none.
    if (n == 0 || n >= kModulePathCapacity) return false;
    const HINSTANCE result = ShellExecuteW(nullptr, L"runas", path, L"--elevated", nullptr, SW_SHOWNORMAL);
    return reinterpret_cast<std::intptr_t>(result) > 32;
}

// A process's elevation and the installed memory never change while it runs: asked once, not
// on every frame the page is drawn.
bool elevated() {
    static const bool value = isElevated();
    return value;
}

int readProfile() {
    return readRamProfile();
}

int memoryGB() {
    static const int value = installedMemoryGB();
    return value;
}

bool applyProfile(int index) {
    return applyRamProfile(index);
}

} // namespace

void registerTweaksPageSystem() {
    TweaksPageSystem page;
    page.startApply = startApply;
    page.applyRunning = applyRunning;
    page.undoAvailable = hasUndo;
    page.undoSnapshot = snapshotOf;
    page.openHistoryLog = openHistoryLog;
    page.relaunchAsAdmin = relaunchAsAdmin;
    page.isElevated = elevated;
    setTweaksPageSystem(page);

    RamPanelSystem ram;
    ram.readProfile = readProfile;
    ram.installedMemoryGB = memoryGB;
    ram.applyProfile = applyProfile;
    setRamPanelSystem(ram);
    ramSelection = readRamProfile();
}
