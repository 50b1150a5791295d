// Quick optimize's memory work on the machine: every process's working set emptied and the
// system's modified and standby page lists purged.
#include "monitor/monitor_system.h"

#include <windows.h>

#include <psapi.h>
#include <tlhelp32.h>

namespace {

// The System Idle Process and the System process: never opened.
constexpr DWORD idleProcessId = 0;
constexpr DWORD systemProcessId = 4;

// NtSetSystemInformation's memory list command and its two commands.
constexpr unsigned long memoryListInformation = 80;
constexpr std::uint32_t flushModifiedList = 3;
constexpr std::uint32_t purgeStandbyList = 4;

// Enables SeProfileSingleProcessPrivilege on this process's token; true only when it is held
// (a token without it reports ERROR_NOT_ALL_ASSIGNED).
bool enableProfilePrivilege() noexcept {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) return false;
    TOKEN_PRIVILEGES privileges{};
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    bool held = false;
    if (LookupPrivilegeValueW(nullptr, L"SeProfileSingleProcessPrivilege", &privileges.Privileges[0].Luid)) {
        SetLastError(ERROR_SUCCESS);
        held = AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr) &&
               GetLastError() == ERROR_SUCCESS;
    }
    CloseHandle(token);
    return held;
}

using SetSystemInformation = LONG(WINAPI*)(ULONG infoClass, PVOID data, ULONG size);

SetSystemInformation setSystemInformation() noexcept {
    static const SetSystemInformation entry = []() -> SetSystemInformation {
        const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
        if (!ntdll) return nullptr;
        return reinterpret_cast<SetSystemInformation>(
            reinterpret_cast<void*>(GetProcAddress(ntdll, "NtSetSystemInformation")));
    }();
    return entry;
}

} // namespace

std::int32_t trimWorkingSetsWith(const WorkingSetTrimmer& trim) noexcept {
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return 0;
    std::int32_t trimmed = 0;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        const DWORD id = entry.th32ProcessID;
        if (id == idleProcessId || id == systemProcessId) continue;
        try {
            if (trim(id)) ++trimmed;
        } catch (...) {}
    }
    CloseHandle(snapshot);
    return trimmed;
}

std::int32_t trimWorkingSets() noexcept {
    return trimWorkingSetsWith([](std::uint32_t id) {
        const HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_SET_QUOTA, FALSE, id);
        if (!process) return false;
        const bool emptied = K32EmptyWorkingSet(process) != FALSE;
        CloseHandle(process);
        return emptied;
    });
}

bool purgeMemoryListsWith(const SystemInformationSetter& set) noexcept {
    if (!enableProfilePrivilege()) return false;
    try {
        std::uint32_t command = flushModifiedList;
        (void)set(memoryListInformation, &command, sizeof(command));
        command = purgeStandbyList;
        return set(memoryListInformation, &command, sizeof(command)) >= 0;
    } catch (...) {
        return false;
    }
}

bool purgeMemoryLists() noexcept {
    const SetSystemInformation entry = setSystemInformation();
    if (!entry) return false;
    return purgeMemoryListsWith([entry](unsigned long infoClass, void* data, unsigned long size) {
        return static_cast<long>(entry(infoClass, data, size));
    });
}
