#include <windows.h>

#include "registry/backup_store.h"
#include "tweaks/ram_profile.h"
#include "tweaks/tweak_actions.h"
#include "tweaks/tweak_rows.h"
#include "tweaks/tweak_table.h"

#include <string>

int readRamProfile() noexcept {
    HKEY key = nullptr;
    const std::wstring control = tweaktable::wide(regkeys::systemControl);
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, control.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return 0;
    DWORD value = ramDefaultThresholdKB;
    DWORD size = sizeof(value);
    const LONG status = RegQueryValueExW(key, L"SvcHostSplitThresholdInKB", nullptr, nullptr,
                                         reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    // A missing value is the Windows default. A value that is there but does not fit four bytes
    // (the buffer's content is then undefined) matches no row.
    if (status == ERROR_FILE_NOT_FOUND) return 0;
    if (status != ERROR_SUCCESS || size != sizeof(value)) return ramProfileCustom;
    return ramProfileForThreshold(value);
}

int installedMemoryGB() noexcept {
    MEMORYSTATUSEX status = {};
    status.dwLength = sizeof(status);
    if (!GlobalMemoryStatusEx(&status)) return 0;
    return ramSizeForMemory(static_cast<double>(status.ullTotalPhys) / static_cast<double>(1ull << 30));
}

bool applyRamProfile(int index) noexcept {
    try {
        const std::uint32_t value = ramProfileThresholdKB(index);
        const std::string current = ramProfilePayload(ramControlSets[0], value);
        const std::string fallback = ramProfilePayload(ramControlSets[1], value);
        if (current.empty() || fallback.empty()) return false;
        // CurrentControlSet is normally a link to one of the numbered sets: record both originals
        // before the first import changes what the second one would read.
        recordRegTextOriginals(current);
        recordRegTextOriginals(fallback);
        const bool written = importRegText(current);
        importRegText(fallback);
        return written;
    } catch (...) {
        return false;
    }
}
