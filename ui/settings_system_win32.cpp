// The settings side on Windows: settings.ini and the Run key through the storage layer, the crash
// folder, and ShellExecuteW for System Restore, folders and web addresses.
#include <windows.h>

#include <shellapi.h>

#include "app/crash_dump.h"
#include "storage/ini_text.h"
#include "storage/settings.h"
#include "support/command_runner.h"
#include "support/text.h"
#include "ui/pages/settings_page.h"
#include "ui/settings_system.h"

#include <string>
#include <utility>
#include <vector>

namespace settingsui {

bool WindowsSystem::saveSettings(const SettingsFile& file) noexcept {
    // The same keys and one whole-file save as ::saveSettings, from the copy rather than the live
    // settings, which belong to the UI thread.
    try {
        const SettingsRaw raw = encodeSettings(file);
        std::vector<std::pair<std::wstring, std::wstring>> entries;
        entries.reserve(settingKeyCount);
        for (std::size_t i = 0; i < settingKeyCount; ++i)
            entries.emplace_back(settingKeys[i], std::to_wstring(raw[i]));
        return ini::writeValues(settingsFile_.empty() ? settingsPath() : settingsFile_, L"Varnhold", entries);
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
    // A system program's bare name (System Restore) opens from the system folder: ShellExecuteW
    // would look for it in our own folder first.
    try {
        const std::wstring program = systemProgramPath(target);
        ShellExecuteW(nullptr, L"open", program.empty() ? target.c_str() : program.c_str(), nullptr, nullptr,
                      SW_SHOWNORMAL);
    } catch (...) {}
}

void WindowsSystem::openWebAddress(const std::string& addressUtf8) noexcept {
    // Only web addresses reach the shell: anything else could start a program or open a file.
    if (!settingspage::isWebAddress(addressUtf8)) return;
    try {
        shellOpen(toUtf16(addressUtf8));
    } catch (...) {}
}

} // namespace settingsui
