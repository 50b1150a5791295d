// The settings side on Windows: settings.ini and the Run key through the storage layer, the crash
// folder, System Restore through the command runner, and ShellExecuteW for folders and web addresses.
#include <windows.h>

#include <shellapi.h>

#include "storage/settings.h"
#include "support/command_runner.h"
#include "support/crash_dump.h"
#include "support/text.h"
#include "ui/pages/settings_page.h"
#include "ui/settings_system.h"

#include <string>
#include <utility>
#include <vector>

namespace settingsui {

bool WindowsSystem::saveSettings(const SettingsFile& file) noexcept {
    try {
        return saveSettingsFileTo(settingsFile_.empty() ? settingsPath() : settingsFile_, file);
    } catch (...) {
        return false;
    }
}

bool WindowsSystem::applyLaunchAtStartup(bool on) noexcept {
    return ::applyLaunchAtStartup(on);
}

std::wstring WindowsSystem::crashFolder() noexcept {
    try {
        return ::crashFolder();
    } catch (...) {
        return {};
    }
}

void WindowsSystem::shellOpen(const std::wstring& target) noexcept {
    // A system program's bare name (System Restore) starts from the system folder through the
    // command runner; a folder or a web address is a document the shell opens for the user.
    try {
        if (!systemProgramPath(target).empty()) {
            startProgram(target, StartWindow::Normal);
            return;
        }
        ShellExecuteW(nullptr, L"open", target.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    } catch (...) {}
}

void WindowsSystem::openWebAddress(const std::string& addressUtf8) noexcept {
    // Only web addresses reach the shell: anything else could start a program or open a file.
    if (!settingspage::isWebAddress(addressUtf8)) return;
    try {
        shellOpen(toUtf16(addressUtf8));
    } catch (...) {}
}

bool WindowsSystem::systemHighContrast() noexcept {
    HIGHCONTRASTW hc = {};
    hc.cbSize = sizeof(hc);
    return SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof(hc), &hc, 0) &&
           (hc.dwFlags & HCF_HIGHCONTRASTON) != 0;
}

} // namespace settingsui
