// The settings page's system side on Windows: the profile dialogs, the backup store, the probes,
// the crash folder and ShellExecuteW for System Restore, folders and web addresses.
#include <windows.h>

#include <shellapi.h>

#include "app/crash_dump.h"
#include "support/text.h"
#include "tweaks/backup_store.h"
#include "tweaks/probes.h"
#include "tweaks/profile.h"
#include "ui/pages/settings_page.h"

#include <string>

namespace {

void shellOpen(const std::wstring& target) {
    ShellExecuteW(nullptr, L"open", target.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void openWebAddress(const std::string& addressUtf8) {
    // Only web addresses reach the shell: anything else could start a program or open a file.
    if (!settingspage::isWebAddress(addressUtf8)) return;
    try {
        shellOpen(toUtf16(addressUtf8));
    } catch (...) {}
}

std::wstring crashFolderPath() {
    try {
        return crashFolder();
    } catch (...) {
        return {};
    }
}

int entryCount() {
    return backupEntryCount();
}

int restoreAll() {
    return restoreAllOriginals();
}

} // namespace

void registerSettingsPageSystem() {
    SettingsPageSystem page;
    page.exportProfile = exportProfile;
    page.importProfile = importProfile;
    page.backupEntryCount = entryCount;
    page.restoreAllOriginals = restoreAll;
    page.probeAllTweaks = probeAllTweaks;
    page.crashFolder = crashFolderPath;
    page.shellOpen = shellOpen;
    page.openWebAddress = openWebAddress;
    setSettingsPageSystem(page);
}
