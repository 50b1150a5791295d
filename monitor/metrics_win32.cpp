// One sample's raw counters from the machine; monitor/metrics.cpp turns them into the record.
#include "monitor/monitor_system.h"

#include <windows.h>

#include <cstdint>
#include <vector>

namespace {

std::uint64_t fileTimeValue(const FILETIME& time) noexcept {
    return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// SYSTEM_PROCESSOR_PERFORMANCE_INFORMATION: idle, kernel (idle included) and user time, then
// DPC and interrupt time and the interrupt count, padded to 48 bytes.
struct ProcessorPerformance {
    LARGE_INTEGER idle;
    LARGE_INTEGER kernel;
    LARGE_INTEGER user;
    LARGE_INTEGER dpc;
    LARGE_INTEGER interrupt;
    ULONG interruptCount;
};
static_assert(sizeof(ProcessorPerformance) == 48);

constexpr ULONG processorPerformanceClass = 8;

using QuerySystemInformation = LONG(WINAPI*)(ULONG infoClass, PVOID data, ULONG size, PULONG returned);

// Looked up once; the first concurrent callers wait for the one lookup.
QuerySystemInformation querySystemInformation() noexcept {
    static const QuerySystemInformation entry = []() -> QuerySystemInformation {
        const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
        if (!ntdll) return nullptr;
        return reinterpret_cast<QuerySystemInformation>(
            reinterpret_cast<void*>(GetProcAddress(ntdll, "NtQuerySystemInformation")));
    }();
    return entry;
}

} // namespace

monitor::RawSample readRawSample() noexcept {
    monitor::RawSample raw;

    FILETIME idle{}, kernel{}, user{};
    if (GetSystemTimes(&idle, &kernel, &user))
        raw.systemTimes =
            monitor::ProcessorTimes{fileTimeValue(idle), fileTimeValue(kernel), fileTimeValue(user)};

    const DWORD n = GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
    if (const QuerySystemInformation query = querySystemInformation(); query && n > 0) {
        try {
            // The system's records go to a buffer each thread keeps, so the sample's own list is
            // its only allocation.
            thread_local std::vector<ProcessorPerformance> records;
            records.resize(n);
            ULONG returned = 0;
            const LONG status =
                query(processorPerformanceClass, records.data(),
                      static_cast<ULONG>(records.size() * sizeof(ProcessorPerformance)), &returned);
            // Only the records the system filled count (one processor group on machines with more
            // than 64 processors).
            const std::size_t filled = returned / sizeof(ProcessorPerformance);
            if (status >= 0 && filled > 0) {
                std::vector<monitor::ProcessorTimes> times;
                times.reserve(filled < n ? filled : n);
                for (std::size_t j = 0; j < filled && j < n; ++j)
                    times.push_back({static_cast<std::uint64_t>(records[j].idle.QuadPart),
                                     static_cast<std::uint64_t>(records[j].kernel.QuadPart),
                                     static_cast<std::uint64_t>(records[j].user.QuadPart)});
                raw.processors = std::move(times);
            }
        } catch (...) {
            // No memory for the records: this sample leaves the per-processor loads alone.
        }
    }

    SYSTEM_POWER_STATUS power{};
    if (GetSystemPowerStatus(&power))
        raw.power = monitor::PowerStatus{power.ACLineStatus, power.BatteryFlag, power.BatteryLifePercent};

    MEMORYSTATUSEX memory{};
    memory.dwLength = sizeof(memory);
    if (GlobalMemoryStatusEx(&memory))
        raw.memory = monitor::MemoryStatus{memory.ullTotalPhys, memory.ullAvailPhys};

    ULARGE_INTEGER freeToCaller{}, total{};
    if (GetDiskFreeSpaceExW(L"C:\\", &freeToCaller, &total, nullptr))
        raw.disk = monitor::DiskSpace{freeToCaller.QuadPart, total.QuadPart};

    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    raw.numberOfProcessors = static_cast<std::int32_t>(info.dwNumberOfProcessors);
    raw.tickCount = GetTickCount64();
    return raw;
}
