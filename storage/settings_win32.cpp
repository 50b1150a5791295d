// settings.ini and report.ini, read through the private-profile functions and saved whole (each
// save replaces the file in one step), and the "Varnhold" Run value.
#include "storage/settings.h"

#include "support/data_folder.h"
#include "storage/ini_text.h"
#include "registry/registry.h"

#include <windows.h>

#include <utility>
#include <vector>

namespace {

constexpr const wchar_t* settingsSection = L"Varnhold";
constexpr const wchar_t* reportSection = L"report";
static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 wchar_t expected");
const wchar_t* const runKey = reinterpret_cast<const wchar_t*>(launchAtStartupKey);
const wchar_t* const runValue = reinterpret_cast<const wchar_t*>(launchAtStartupValue);

std::int64_t readReportValue(const std::wstring& reportFile, const wchar_t* key) noexcept {
    wchar_t buffer[32] = {};
    const DWORD length = GetPrivateProfileStringW(reportSection, key, L"0", buffer, 32, reportFile.c_str());
    return leadingInt64(std::wstring_view(buffer, length));
}

bool writeReportValue(const std::wstring& reportFile, const wchar_t* key, std::int64_t value) noexcept {
    try {
        return ini::writeValues(reportFile, reportSection, {{key, std::to_wstring(value)}});
    } catch (...) {
        return false;
    }
}

} // namespace

const std::wstring& settingsPath() {
    static const std::wstring path = dataFolder() + L"\\settings.ini";
    return path;
}

SettingsFile loadSettingsFrom(const std::wstring& path) noexcept {
    const SettingsRaw defaults = settingDefaults(languageFromUiLanguage(GetUserDefaultUILanguage()));
    SettingsRaw raw{};
    for (std::size_t i = 0; i < settingKeyCount; ++i) {
        // The profile function returns the value as UINT; negative numbers come back as their
        // two's complement and are clamped as the signed values they were written as.
        raw[i] = static_cast<int>(
            GetPrivateProfileIntW(settingsSection, settingKeys[i], defaults[i], path.c_str()));
    }
    const SettingsFile file = decodeSettings(raw);
    Settings& live = settings();
    const bool launch = readLaunchAtStartup();
    live = file.values;
    live.launchAtStartup = launch;
    SettingsFile loaded = file;
    loaded.values = live;
    return loaded;
}

SettingsFile loadSettings() noexcept {
    return loadSettingsFrom(settingsPath());
}

bool saveSettingsFileTo(const std::wstring& path, const SettingsFile& file) noexcept {
    try {
        const SettingsRaw raw = encodeSettings(file);
        std::vector<std::pair<std::wstring, std::wstring>> entries;
        entries.reserve(settingKeyCount);
        for (std::size_t i = 0; i < settingKeyCount; ++i)
            entries.emplace_back(settingKeys[i], std::to_wstring(raw[i]));
        // Every key in one file, which replaces the old one whole: never half of a save.
        return ini::writeValues(path, settingsSection, entries);
    } catch (...) {
        return false;
    }
}

bool saveSettingsTo(const std::wstring& path, int language, int accent) noexcept {
    return saveSettingsFileTo(path, SettingsFile{settings(), language, accent});
}

bool saveSettings(int language, int accent) noexcept {
    return saveSettingsTo(settingsPath(), language, accent);
}

bool readLaunchAtStartup() noexcept {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, runKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return false;
    // 2048 bytes, of which at most 2046 may be filled: a longer value does not count.
    wchar_t buffer[1024];
    DWORD type = REG_NONE;
    DWORD size = sizeof(buffer) - sizeof(wchar_t);
    const LONG status =
        RegQueryValueExW(key, runValue, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(key);
    return status == ERROR_SUCCESS && (type == REG_SZ || type == REG_EXPAND_SZ);
}

bool applyLaunchAtStartup(bool on) noexcept {
    if (!on) return regDeleteValue(RegRoot::CurrentUser, runKey, runValue);
    wchar_t exePath[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(nullptr, exePath, MAX_PATH);
    // A path that filled the buffer was cut short; writing it would start the wrong file.
    if (length == 0 || length >= MAX_PATH) return false;
    const std::wstring quoted = L"\"" + std::wstring(exePath, length) + L"\"";
    return regWriteString(RegRoot::CurrentUser, runKey, runValue, quoted);
}

std::wstring reportPath() {
    return dataFolder() + L"\\report.ini";
}

bool reportAddDiskFreedMB(const std::wstring& reportFile, double megabytes) noexcept {
    if (!(megabytes > 0.0)) return true;
    const std::int64_t total = addFreedMegabytes(readReportValue(reportFile, L"diskFreedKB"), megabytes);
    return writeReportValue(reportFile, L"diskFreedKB", total);
}

bool reportAddDiskFreedMB(double megabytes) noexcept {
    if (!(megabytes > 0.0)) return true;
    return reportAddDiskFreedMB(reportPath(), megabytes);
}

double reportDiskFreedMB(const std::wstring& reportFile) noexcept {
    return static_cast<double>(readReportValue(reportFile, L"diskFreedKB")) / 1024.0;
}

double reportDiskFreedMB() noexcept {
    return reportDiskFreedMB(reportPath());
}

bool reportSetLastRamGainMB(const std::wstring& reportFile, double megabytes) noexcept {
    return writeReportValue(reportFile, L"lastRamGainKB", ramGainKB(megabytes));
}

bool reportSetLastRamGainMB(double megabytes) noexcept {
    return reportSetLastRamGainMB(reportPath(), megabytes);
}

double reportLastRamGainMB(const std::wstring& reportFile) noexcept {
    return static_cast<double>(readReportValue(reportFile, L"lastRamGainKB")) / 1024.0;
}

double reportLastRamGainMB() noexcept {
    return reportLastRamGainMB(reportPath());
}
