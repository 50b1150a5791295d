// Monitoring's side on the machine: one sample's raw counters, the inventory's raw answers, the
// identity texts, quick optimize's memory work, and the report file and history log, as free
// functions and as the monitor::System the monitoring model runs on.
//
// Everything here may block for a moment and is safe on any thread (the kept names and the entry
// points looked up in ntdll.dll are guarded). Windows-only (metrics_win32.cpp,
// inventory_win32.cpp, quick_optimize_win32.cpp, monitor_system_win32.cpp); the header itself is
// portable.
#pragma once

#include "monitor/inventory.h"
#include "monitor/metrics.h"
#include "monitor/monitor_model.h"
#include "monitor/smbios.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// ---- Live metrics ----

// One sample's raw counters: GetSystemTimes, the per-processor times (NtQuerySystemInformation
// class 8, one record per active processor), GetSystemPowerStatus, GlobalMemoryStatusEx,
// GetDiskFreeSpaceExW on C:\, GetSystemInfo and GetTickCount64. A failed call leaves its field
// empty. The per-processor records are the sample's only allocation.
monitor::RawSample readRawSample() noexcept;

// ---- Inventory ----

// The raw SMBIOS table (GetSystemFirmwareTable 'RSMB'), header included; empty when the table is
// 7 bytes or less or the second read does not return the announced size.
std::vector<std::uint8_t> rawSmbiosTable() noexcept;
// The memory modules of that table (slots, populated slots, the fastest speed).
monitor::SmbiosMemory smbiosMemory() noexcept;
// A REG_SZ or REG_EXPAND_SZ value of HKLM\HARDWARE\DESCRIPTION\System\BIOS as UTF-8 (at most 1022
// bytes read, 511 bytes of UTF-8 kept); empty for another type, a missing key or value.
std::string biosRegText(const wchar_t* valueName) noexcept;
// The graphics adapters DXGI enumerates, in its order, each with its user-mode driver version when
// CheckInterfaceSupport gives one; empty when the factory cannot be created.
std::vector<monitor::AdapterDescription> graphicsAdapters() noexcept;
// The adapters of the DXGI factory that made `d3dDevice` (an ID3D11Device), without creating a
// factory: under Wine every new factory brings up a wined3d instance with an OpenGL context on the
// calling thread, about 12 MB that stay with that thread's heap.
std::vector<monitor::AdapterDescription> adaptersOfDevice(void* d3dDevice) noexcept;
// Start-up hands the inventory the adapters of its own device; the inventory's job then uses them
// instead of enumerating a factory of its own. Nothing when the list is empty.
void keepGraphicsAdapters(std::vector<monitor::AdapterDescription> adapters) noexcept;
// Every raw answer the inventory record is built from. The adapters of the first enumeration that
// found any are kept for the process and shared with gpuName (the first DXGI factory of a process
// costs about 0.2 s under Wine).
monitor::InventoryReadings hardwareInventoryReadings() noexcept;
// The record, filled by the first call and fixed for the process.
monitor::HardwareInventory hardwareInventory() noexcept;

// ---- Identity texts ----

// The trimmed "ProcessorNameString"; "Unknown" when it cannot be read. The first success is kept
// for the process; a failure is tried again on the next call.
std::string cpuName() noexcept;
// The chosen adapter's description (software renderers skipped, the largest dedicated memory,
// the first of equals); "Unknown" when there is none. Kept like cpuName.
std::string gpuName() noexcept;
// "Windows 10 (build N)" or "Windows 11 (build N)" from RtlGetVersion (build 0 without it).
std::string osVersionText() noexcept;
// GetComputerNameA into 16 bytes, "Unknown" on failure; GetUserNameA into 256 bytes, "User".
std::string computerName() noexcept;
std::string userName() noexcept;

// ---- Quick optimize ----

// Empties one process's working set; true when it did.
using WorkingSetTrimmer = std::function<bool(std::uint32_t processId)>;
// Hands every process of a ToolHelp snapshot except process ids 0 and 4 to `trim`; the count of
// successful trims (0 when the snapshot fails).
std::int32_t trimWorkingSetsWith(const WorkingSetTrimmer& trim) noexcept;
// The real trim: OpenProcess with PROCESS_QUERY_INFORMATION | PROCESS_SET_QUOTA, then
// K32EmptyWorkingSet.
std::int32_t trimWorkingSets() noexcept;

// NtSetSystemInformation's shape: information class, buffer, its size; an NTSTATUS back.
using SystemInformationSetter = std::function<long(unsigned long infoClass, void* data, unsigned long size)>;
// With SeProfileSingleProcessPrivilege enabled on this process's token (false without it, and
// `set` is not called): the memory list command (class 80) 3, flush the modified page list, then 4,
// purge the standby list. True when the second command succeeded.
bool purgeMemoryListsWith(const SystemInformationSetter& set) noexcept;
// The same through NtSetSystemInformation, looked up in ntdll.dll (false when it is missing).
bool purgeMemoryLists() noexcept;

namespace monitor {

// The real operations, over the free functions above, flushDnsCache (network/network_system.h)
// and the report functions (storage/settings.h).
class WindowsSystem final : public System {
public:
    // The report file and the history log in the data folder.
    WindowsSystem() = default;
    // The report file and the history log in `folder` instead (tests).
    explicit WindowsSystem(std::wstring folder) : folder_(std::move(folder)) {}

    RawSample readSample() noexcept override;
    InventoryReadings readInventory() noexcept override;
    MachineNames readNames() noexcept override;
    std::int32_t quickOptimize() noexcept override;
    ReportFigures readReport() noexcept override;
    void storeRamGain(double gainMB) noexcept override;
    std::string readHistoryLog() noexcept override;

    // history.log's text read from the end: at most this many bytes, the first (partial) line of a
    // longer file dropped.
    static constexpr std::size_t historyReadLimit = 4u << 20;

private:
    std::wstring reportFile() const;
    std::wstring historyFile() const;

    std::wstring folder_; // empty: the data folder
};

} // namespace monitor
