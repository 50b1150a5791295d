// monitor::WindowsSystem: the monitoring model's operations on the real machine.
#include "monitor/monitor_system.h"

#include "network/network_system.h"
#include "storage/settings.h"
#include "support/safe_file_win32.h"
#include "tweaks/apply_run.h"

#include <windows.h>

#include <string>

namespace {} // namespace

namespace monitor {

std::wstring WindowsSystem::reportFile() const {
    return folder_.empty() ? reportPath() : folder_ + L"\\report.ini";
}

std::wstring WindowsSystem::historyFile() const {
    return folder_.empty() ? historyLogPath() : folder_ + L"\\history.log";
}

RawSample WindowsSystem::readSample() noexcept {
    return readRawSample();
}

InventoryReadings WindowsSystem::readInventory() noexcept {
    return hardwareInventoryReadings();
}

MachineNames WindowsSystem::readNames() noexcept {
    MachineNames names;
    try {
        names.cpuName = ::cpuName();
        names.gpuName = ::gpuName();
        names.osVersion = ::osVersionText();
        names.computerName = ::computerName();
        names.userName = ::userName();
    } catch (...) {}
    return names;
}

std::int32_t WindowsSystem::quickOptimize() noexcept {
    const std::int32_t trimmed = trimWorkingSets();
    (void)purgeMemoryLists();
    (void)flushDnsCache();
    return trimmed;
}

ReportFigures WindowsSystem::readReport() noexcept {
    ReportFigures figures;
    try {
        const std::wstring file = reportFile();
        figures.diskFreedMB = reportDiskFreedMB(file);
        figures.lastRamGainMB = reportLastRamGainMB(file);
    } catch (...) {}
    return figures;
}

void WindowsSystem::storeRamGain(double gainMB) noexcept {
    try {
        (void)reportSetLastRamGainMB(reportFile(), gainMB);
    } catch (...) {}
}

std::string WindowsSystem::readHistoryLog() noexcept {
    try {
        // An apply run may be appending meanwhile: the text is what was written so far.
        const safefile::Handle opened(CreateFileW(historyFile().c_str(), GENERIC_READ,
                                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!opened) return {};
        const HANDLE file = opened.get();
        std::string text;
        LARGE_INTEGER size{};
        bool cut = false;
        if (GetFileSizeEx(file, &size) && static_cast<unsigned long long>(size.QuadPart) > historyReadLimit) {
            LARGE_INTEGER from{};
            from.QuadPart = size.QuadPart - static_cast<LONGLONG>(historyReadLimit);
            cut = SetFilePointerEx(file, from, nullptr, FILE_BEGIN) != FALSE;
        }
        char buffer[65536];
        while (text.size() < historyReadLimit) {
            DWORD got = 0;
            if (!ReadFile(file, buffer, sizeof(buffer), &got, nullptr) || got == 0) break;
            text.append(buffer, got);
        }
        if (cut) {
            const std::size_t feed = text.find('\n');
            text.erase(0, feed == std::string::npos ? text.size() : feed + 1);
        }
        return text;
    } catch (...) {
        return {};
    }
}

} // namespace monitor
