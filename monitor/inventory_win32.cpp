// The inventory's raw answers and the identity texts from the machine: processor, graphics
// adapters (DXGI), memory modules (the raw SMBIOS table), board and firmware, security features,
// install date, display and locale. monitor/inventory.cpp turns them into texts.
#include "monitor/monitor_system.h"

#include "support/text.h"

#include <windows.h>

#include <dxgi.h>

#include <cstdint>
#include <ctime>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace {

// Processor 0 supplies both the clock and the name shown for the whole machine.
constexpr const wchar_t* processorKey = L"HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0";
constexpr const wchar_t* biosKey = L"HARDWARE\\DESCRIPTION\\System\\BIOS";
constexpr const wchar_t* secureBootKey = L"SYSTEM\\CurrentControlSet\\Control\\SecureBoot\\State";
constexpr const wchar_t* windowsKey = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";

// A UTF-8 text cut to fewer than `limit` bytes (room for the terminator of a C buffer of that
// size) without splitting a character.
std::string utf8Within(std::string text, std::size_t limit) {
    // Must come before the subtraction below, which would wrap for a limit of 0.
    if (limit == 0) return {};
    if (text.size() < limit) return text;
    // This is the index of the first byte to drop. While it points at a continuation byte
    // (10xxxxxx) it moves back to the character's lead byte, so that character goes as a whole.
    // With limit 4, "ab" followed by the three-byte euro sign starts at index 3, steps back to 2
    // and leaves "ab".
    std::size_t end = limit - 1;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    text.resize(end);
    return text;
}

// A REG_DWORD of exactly 4 bytes under HKLM; empty for a missing key or value or another type.
std::optional<std::uint32_t> readHklmDword(const wchar_t* subKey, const wchar_t* valueName) noexcept {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, subKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return std::nullopt;
    DWORD type = 0;
    DWORD value = 0;
    // Goes in as the capacity and comes back as the stored size, so a longer value fails the query
    // instead of overrunning the variable.
    DWORD size = sizeof(value);
    const LONG status =
        RegQueryValueExW(key, valueName, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    // Closed before the result is judged, so that both outcomes below release the key.
    RegCloseKey(key);
    if (status != ERROR_SUCCESS || type != REG_DWORD || size != sizeof(value)) return std::nullopt;
    return value;
}

// A REG_SZ or REG_EXPAND_SZ under HKLM read into `bufferBytes` (one wide character kept for the
// terminator), as UTF-8 of fewer than `utf8Limit` bytes. Empty when the key cannot be opened (and
// then *opened is false), the value is missing, too long or of another type.
std::string readHklmText(const wchar_t* subKey, const wchar_t* valueName, std::size_t bufferBytes,
                         std::size_t utf8Limit, bool* opened = nullptr) {
    // Cleared first so that the early return reports false. True means only that the key opened;
    // the value may still be missing.
    if (opened) *opened = false;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, subKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return {};
    if (opened) *opened = true;
    std::wstring buffer(bufferBytes / sizeof(wchar_t), L'\0');
    DWORD type = 0;
    // One wide character less than the buffer holds is offered: for 1024 bytes that is 1022.
    // bufferBytes must be at least one wide character, or the subtraction wraps.
    DWORD size = static_cast<DWORD>(bufferBytes - sizeof(wchar_t));
    const LONG status =
        RegQueryValueExW(key, valueName, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return {};
    // The returned size is in bytes; the division drops an odd last byte.
    buffer.resize(size / sizeof(wchar_t));
    // The stored text may or may not carry its terminator; the text ends at the first zero.
    if (const std::size_t zero = buffer.find(L'\0'); zero != std::wstring::npos) buffer.resize(zero);
    return utf8Within(toUtf8(buffer), utf8Limit);
}

// Asks twice: the first call is expected to fail and report the length needed, the second fills
// the buffer. Any other outcome gives 0, which buildInventory answers with the logical processor
// count.
int processorCoreRecords() {
    DWORD length = 0;
    if (GetLogicalProcessorInformationEx(RelationProcessorCore, nullptr, &length) ||
        GetLastError() != ERROR_INSUFFICIENT_BUFFER || length == 0)
        return 0;
    std::vector<std::uint8_t> buffer(length);
    auto* first = reinterpret_cast<SYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX*>(buffer.data());
    if (!GetLogicalProcessorInformationEx(RelationProcessorCore, first, &length)) return 0;
    int records = 0;
    // Records vary in length, so the walk advances by each record's own Size. The condition makes
    // sure the leading Relationship and Size fields lie inside the returned length before they are
    // read.
    for (std::size_t offset = 0;
         offset + offsetof(SYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX, Processor) <= length;) {
        const auto* record =
            reinterpret_cast<const SYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX*>(buffer.data() + offset);
        // A size of 0 would leave the offset where it is and loop forever.
        if (record->Size == 0) break;
        if (record->Relationship == RelationProcessorCore) ++records;
        offset += record->Size;
    }
    return records;
}

// SYSTEM_BOOT_ENVIRONMENT_INFORMATION, where GetFirmwareType takes its answer from.
struct BootEnvironment {
    // The system call fills this structure by position, so the order and types of the fields must
    // stay as they are. Only firmwareType is used here.
    GUID bootIdentifier;
    FIRMWARE_TYPE firmwareType;
    ULONGLONG bootFlags;
};
constexpr ULONG bootEnvironmentClass = 90;

// GetFirmwareType's answer, asked of NtQuerySystemInformation directly as GetFirmwareType does:
// Wine's kernel32 exports GetFirmwareType as a stub that ends the process when it is called.
std::optional<monitor::FirmwareType> firmwareType() noexcept {
    using Query = LONG(WINAPI*)(ULONG infoClass, PVOID data, ULONG size, PULONG returned);
    // Looked up once, on the first call; a null result is kept as well, and later calls then
    // return empty at once.
    static const Query query = []() -> Query {
        const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
        if (!ntdll) return nullptr;
        return reinterpret_cast<Query>(
            reinterpret_cast<void*>(GetProcAddress(ntdll, "NtQuerySystemInformation")));
    }();
    if (!query) return std::nullopt;
    BootEnvironment boot{};
    ULONG returned = 0;
    // An NTSTATUS below zero is a failure.
    if (query(bootEnvironmentClass, &boot, sizeof(boot), &returned) < 0) return std::nullopt;
    // The cast below relies on both enumerations using the same numbers, 0 to 3, so anything
    // outside that range is rejected first.
    if (boot.firmwareType < FirmwareTypeUnknown || boot.firmwareType > FirmwareTypeMax) return std::nullopt;
    return static_cast<monitor::FirmwareType>(boot.firmwareType);
}

// The registry value counts seconds since 1970 in UTC. It is converted to local time, so the day
// shown can differ from the UTC day near midnight.
std::optional<monitor::LocalDate> installDate() noexcept {
    const std::optional<std::uint32_t> seconds = readHklmDword(windowsKey, L"InstallDate");
    if (!seconds || *seconds == 0) return std::nullopt;
    const std::time_t when = static_cast<std::time_t>(*seconds);
    std::tm local{};
    if (localtime_s(&local, &when) != 0) return std::nullopt;
    // tm counts years from 1900 and months from 0: 124, 0 and 15 become 2024, 1 and 15.
    return monitor::LocalDate{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

std::string userLocale() {
    wchar_t name[85] = {};
    const int length = GetUserDefaultLocaleName(name, 85);
    // The length includes the terminator and is 0 on failure. "en-US" returns 6, of which 5
    // characters are used; 1 would be an empty name.
    if (length <= 1) return {};
    return utf8Within(toUtf8(std::wstring_view(name, static_cast<std::size_t>(length - 1))), 64);
}

// The names kept for the process once they were read successfully.
std::mutex keptNamesMutex;
// Both names are guarded by keptNamesMutex. Empty means not read yet, so a failed read is tried
// again on the next request.
std::string keptCpuName;
std::string keptGpuName;

// The adapters of the first enumeration that found any, for the inventory and the graphics name:
// creating the first DXGI factory of a process takes a few hundred milliseconds under Wine.
std::mutex keptAdaptersMutex;
std::vector<monitor::AdapterDescription> keptAdapterList;

// Enumerates without holding the lock, so a slow enumeration does not block other users of the
// list. Two threads may therefore both enumerate; the first non-empty list to be stored stays, and
// each of the two returns its own result. An empty result is not remembered, and the next call
// enumerates again.
std::vector<monitor::AdapterDescription> keptAdapters() {
    {
        std::lock_guard<std::mutex> lock(keptAdaptersMutex);
        if (!keptAdapterList.empty()) return keptAdapterList;
    }
    std::vector<monitor::AdapterDescription> adapters = graphicsAdapters();
    std::lock_guard<std::mutex> lock(keptAdaptersMutex);
    if (keptAdapterList.empty()) keptAdapterList = adapters;
    return adapters;
}

} // namespace

// Asks for the size, then reads the table into a buffer of that size. Any failure gives an empty
// vector, and the catch keeps a failed allocation from leaving a noexcept function.
std::vector<std::uint8_t> rawSmbiosTable() noexcept {
    // The raw SMBIOS provider, 'RSMB'.
    constexpr DWORD rsmb = 0x52534D42;
    const UINT size = GetSystemFirmwareTable(rsmb, 0, nullptr, 0);
    // Covers a failed call, which returns 0, and a result too short for the 8-byte header that
    // precedes the table data.
    if (size <= 7) return {};
    try {
        std::vector<std::uint8_t> table(size, 0);
        // A size that differs from the first answer means the read failed or the table no longer
        // fits the buffer, so nothing is returned.
        if (GetSystemFirmwareTable(rsmb, 0, table.data(), size) != size) return {};
        return table;
    } catch (...) {
        return {};
    }
}

monitor::SmbiosMemory smbiosMemory() noexcept {
    try {
        const std::vector<std::uint8_t> table = rawSmbiosTable();
        // The qualifier selects the function that takes the table; the enclosing function has the
        // same name and no parameters.
        return monitor::smbiosMemory(table);
    } catch (...) {
        return {};
    }
}

std::string biosRegText(const wchar_t* valueName) noexcept {
    try {
        return readHklmText(biosKey, valueName, 1024, 512);
    } catch (...) {
        return {};
    }
}

namespace {
// Shared by graphicsAdapters and adaptersOfDevice. The factory is borrowed: the caller releases
// it. If an exception interrupts the loop, the adapters gathered so far are returned.
std::vector<monitor::AdapterDescription> adaptersOf(IDXGIFactory1* factory) {
    std::vector<monitor::AdapterDescription> adapters;
    try {
        IDXGIAdapter1* adapter = nullptr;
        for (UINT i = 0; factory->EnumAdapters1(i, &adapter) != DXGI_ERROR_NOT_FOUND; ++i) {
            if (!adapter) continue;
            DXGI_ADAPTER_DESC1 desc{};
            // An adapter whose description cannot be read is left out, so positions in this list
            // can differ from DXGI's own indices. chooseAdapter's result is only meaningful for
            // the list it was given.
            if (SUCCEEDED(adapter->GetDesc1(&desc))) {
                monitor::AdapterDescription entry;
                entry.vendorId = desc.VendorId;
                entry.dedicatedVideoMemory = desc.DedicatedVideoMemory;
                std::wstring_view name(desc.Description);
                name = name.substr(0, name.find(L'\0'));
                entry.description = utf8Within(toUtf8(name), 128);
                LARGE_INTEGER umd{};
                // On failure umdVersion stays empty and the record keeps "N/A" for the driver,
                // while the adapter itself is still listed.
                if (SUCCEEDED(adapter->CheckInterfaceSupport(__uuidof(IDXGIDevice), &umd)))
                    entry.umdVersion = static_cast<std::uint64_t>(umd.QuadPart);
                adapters.push_back(std::move(entry));
            }
            adapter->Release();
            // Cleared so that the null test above cannot take an already released adapter for a
            // new one.
            adapter = nullptr;
        }
    } catch (...) {}
    return adapters;
}
} // namespace

std::vector<monitor::AdapterDescription> graphicsAdapters() noexcept {
    IDXGIFactory1* factory = nullptr;
    if (FAILED(CreateDXGIFactory1(__uuidof(IDXGIFactory1), reinterpret_cast<void**>(&factory))) || !factory)
        return {};
    // The entries are plain copies of values and texts, so they remain valid after the factory is
    // released.
    std::vector<monitor::AdapterDescription> adapters = adaptersOf(factory);
    factory->Release();
    return adapters;
}

// Goes from the device to its adapter and on to the factory that adapter came from, which avoids
// creating another factory. The device is borrowed and may be null; null, or a failure at any
// step, gives an empty list.
std::vector<monitor::AdapterDescription> adaptersOfDevice(void* d3dDevice) noexcept {
    std::vector<monitor::AdapterDescription> adapters;
    auto* unknown = static_cast<IUnknown*>(d3dDevice);
    IDXGIDevice* device = nullptr;
    IDXGIAdapter* adapter = nullptr;
    IDXGIFactory1* factory = nullptr;
    if (unknown &&
        SUCCEEDED(unknown->QueryInterface(__uuidof(IDXGIDevice), reinterpret_cast<void**>(&device))) &&
        SUCCEEDED(device->GetAdapter(&adapter)) &&
        SUCCEEDED(adapter->GetParent(__uuidof(IDXGIFactory1), reinterpret_cast<void**>(&factory))))
        adapters = adaptersOf(factory);
    // The pointers start as null and the chain above stops at its first failure, so these tests
    // release exactly the interfaces that were obtained.
    if (factory) factory->Release();
    if (adapter) adapter->Release();
    if (device) device->Release();
    return adapters;
}

// Lets a caller that already has an adapter list supply it, sparing keptAdapters its own
// enumeration. It only helps before a list has been kept: the first non-empty one stays, and an
// empty argument is ignored.
void keepGraphicsAdapters(std::vector<monitor::AdapterDescription> adapters) noexcept {
    if (adapters.empty()) return;
    std::lock_guard<std::mutex> lock(keptAdaptersMutex);
    if (keptAdapterList.empty()) keptAdapterList = std::move(adapters);
}

monitor::InventoryReadings hardwareInventoryReadings() noexcept {
    monitor::InventoryReadings readings;
    try {
        readings.activeProcessors = static_cast<int>(GetActiveProcessorCount(ALL_PROCESSOR_GROUPS));
        readings.coreRecords = processorCoreRecords();
        readings.mhz = readHklmDword(processorKey, L"~MHz");
        readings.adapters = keptAdapters();

        MEMORYSTATUSEX memory{};
        // The call fails unless the structure's size is set beforehand.
        memory.dwLength = sizeof(memory);
        if (GlobalMemoryStatusEx(&memory)) readings.totalPhysBytes = memory.ullTotalPhys;

        readings.memory = smbiosMemory();
        readings.baseBoardProduct = biosRegText(L"BaseBoardProduct");
        readings.systemProductName = biosRegText(L"SystemProductName");
        readings.biosVersion = biosRegText(L"BIOSVersion");
        readings.systemBiosVersion = biosRegText(L"SystemBiosVersion");
        // The key is read through a callback so that firmwareTexts can skip it on a legacy BIOS
        // machine.
        readings.firmware = monitor::firmwareTexts(
            firmwareType(), [] { return readHklmDword(secureBootKey, L"UEFISecureBootEnabled"); });
        readings.virtualizationEnabled = IsProcessorFeaturePresent(PF_VIRT_FIRMWARE_ENABLED) != FALSE;
        readings.installDate = installDate();
        // These are the primary screen's dimensions in pixels at the time of the call.
        readings.screenWidth = GetSystemMetrics(SM_CXSCREEN);
        readings.screenHeight = GetSystemMetrics(SM_CYSCREEN);
        readings.locale = userLocale();
    } catch (...) {
        // Out of memory part way: what was read so far stays, the rest keeps its fallbacks.
    }
    return readings;
}

monitor::HardwareInventory hardwareInventory() noexcept {
    // Built on the first call, with other threads waiting until it is ready; later calls copy the
    // same record. A change of resolution or locale therefore does not show until the process
    // restarts. If building throws, the default record is what stays.
    static const monitor::HardwareInventory record = [] {
        try {
            return monitor::buildInventory(hardwareInventoryReadings());
        } catch (...) {
            return monitor::HardwareInventory{};
        }
    }();
    return record;
}

std::string cpuName() noexcept {
    try {
        {
            std::lock_guard<std::mutex> lock(keptNamesMutex);
            if (!keptCpuName.empty()) return keptCpuName;
        }
        bool opened = false;
        const std::string name =
            monitor::trimProcessorName(readHklmText(processorKey, L"ProcessorNameString", 512, 256, &opened));
        // Returned without being stored, so "Unknown" never becomes the kept name and a later call
        // reads the registry again.
        if (!opened || name.empty()) return monitor::unknownName;
        std::lock_guard<std::mutex> lock(keptNamesMutex);
        // Tested again because the lock was released during the registry read and another thread
        // may have stored a name meanwhile.
        if (keptCpuName.empty()) keptCpuName = name;
        return keptCpuName;
    } catch (...) {
        return monitor::unknownName;
    }
}

std::string gpuName() noexcept {
    try {
        {
            std::lock_guard<std::mutex> lock(keptNamesMutex);
            // The lock ends with this block, before keptAdapters takes its own mutex, so the two
            // are never held together here.
            if (!keptGpuName.empty()) return keptGpuName;
        }
        const std::vector<monitor::AdapterDescription> adapters = keptAdapters();
        // gpuNameText would answer "Unknown" for this case, and that text would then be kept as if
        // it were a real name. Returning here leaves the next call free to look again.
        if (monitor::chooseAdapter(adapters) < 0) return monitor::unknownName;
        const std::string name = monitor::gpuNameText(adapters);
        if (name.empty()) return monitor::unknownName;
        std::lock_guard<std::mutex> lock(keptNamesMutex);
        if (keptGpuName.empty()) keptGpuName = name;
        return keptGpuName;
    } catch (...) {
        return monitor::unknownName;
    }
}

std::string osVersionText() noexcept {
    using GetVersion = LONG(WINAPI*)(OSVERSIONINFOW*);
    // RtlGetVersion is used because it reports the real build even when the program's manifest
    // does not declare support for that Windows version.
    static const GetVersion rtlGetVersion = []() -> GetVersion {
        const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
        if (!ntdll) return nullptr;
        return reinterpret_cast<GetVersion>(reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")));
    }();
    std::uint32_t build = 0;
    if (rtlGetVersion) {
        OSVERSIONINFOW version{};
        version.dwOSVersionInfoSize = sizeof(version);
        static_assert(sizeof(OSVERSIONINFOW) == 276);
        // If the function is missing or fails, build stays 0 and the text reads "Windows 10 (build
        // 0)".
        if (rtlGetVersion(&version) >= 0) build = version.dwBuildNumber;
    }
    try {
        return monitor::osVersionText(build);
    } catch (...) {
        return {};
    }
}

std::string computerName() noexcept {
    try {
        char name[16] = {};
        DWORD size = sizeof(name);
        if (!GetComputerNameA(name, &size)) return monitor::unknownName;
        // On success this size leaves out the terminator, unlike the one in userName below.
        return std::string(name, size);
    } catch (...) {
        return monitor::unknownName;
    }
}

std::string userName() noexcept {
    try {
        char name[256] = {};
        DWORD size = sizeof(name);
        // The test for 0 protects the subtraction below from wrapping. For "Ann" the size is 4 and
        // 3 characters are kept.
        if (!GetUserNameA(name, &size) || size == 0) return "User";
        return std::string(name, size - 1); // the size counts the terminator
    } catch (...) {
        return "User";
    }
}
