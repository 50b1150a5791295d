// The settings page's system side on Windows: the crash folder and ShellExecuteW for System
// Restore, folders and web addresses.
#include <windows.h>

#include <shellapi.h>

#include "app/crash_dump.h"
#include "support/command_runner.h"
#include "support/text.h"
#include "ui/pages/settings_page.h"

#include <string>

namespace {

void shellOpen(const std::wstring& target) {
    // A system program's bare name (System Restore) opens from the system folder: ShellExecuteW
    // would look for it in our own folder first.
    const std::wstring program = systemProgramPath(target);
    ShellExecuteW(nullptr, L"open", program.empty() ? target.c_str() : program.c_str(), nullptr, nullptr,
                  SW_SHOWNORMAL);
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

} // namespace

void registerSettingsPageSystem() {
    SettingsPageSystem page;
    page.crashFolder = crashFolderPath;
    page.shellOpen = shellOpen;
    page.openWebAddress = openWebAddress;
    setSettingsPageSystem(page);
}
