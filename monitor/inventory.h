// Which machine this is: the inventory record the System Info page and the support text show,
// and the rules that turn what the system side read into its texts. The Windows side
// (inventory_win32.cpp) fills an InventoryReadings with the raw answers of its calls and keeps
// the record for the process; everything that decides a text is here. Portable.
#pragma once

#include "monitor/smbios.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace monitor {

inline constexpr const char* notAvailable = "N/A";
inline constexpr const char* unknownName = "Unknown";

// The texts are not localised; the pages put localised labels beside them.
struct HardwareInventory {
    int coreCount = 0;                        // physical cores
    int threadCount = 0;                      // logical processors
    std::string baseClock = notAvailable;     // "%.2f GHz"
    std::string vram = notAvailable;          // dedicated memory of the chosen adapter
    std::string driverVersion = notAvailable; // "%u.%u.%u.%u"
    std::string totalRam = notAvailable;      // "%.0f GB"
    std::string ramSpeed = notAvailable;      // "%d MT/s"
    std::string ramSlots = notAvailable;      // "%d / %d"
    std::string board = notAvailable;
    std::string biosVersion = notAvailable;
    std::string biosMode = notAvailable; // "Legacy (BIOS)", "UEFI" or "N/A"
    std::string secureBoot =
        notAvailable; // "Enabled", "Disabled", "Not supported", "Not supported (Legacy BIOS)"
    std::string virtualization = notAvailable; // "Enabled" or "Disabled"
    std::string installDate = notAvailable;    // "%04d-%02d-%02d"
    std::string directX = "DirectX 12";
    std::string display = notAvailable; // "%d x %d"
    std::string locale = notAvailable;  // for example en-US

    bool operator==(const HardwareInventory&) const = default;
};

// ---- Graphics adapter ----

// The software renderer's vendor id; such adapters are never chosen.
inline constexpr std::uint32_t softwareRendererVendor = 0x1414;

// One DXGI adapter as the system side saw it.
struct AdapterDescription {
    std::uint32_t vendorId = 0;
    std::uint64_t dedicatedVideoMemory = 0;  // bytes
    std::string description;                 // UTF-8
    std::optional<std::uint64_t> umdVersion; // CheckInterfaceSupport(IDXGIDevice), when it succeeded
};

// The index of the adapter to describe, or -1: software renderers skipped, the largest dedicated
// memory wins, and of equals the one enumerated first.
int chooseAdapter(const std::vector<AdapterDescription>& adapters) noexcept;
// Below 1 GiB "%zu MB" of whole MiB; otherwise "%.0f GB" of whole MiB / 1024.
std::string vramText(std::uint64_t bytes);
// "%u.%u.%u.%u" of the four 16-bit parts, most significant first.
std::string driverVersionText(std::uint64_t umdVersion);
// The chosen adapter's description, or "Unknown".
std::string gpuNameText(const std::vector<AdapterDescription>& adapters);

// ---- Processor, memory, firmware ----

// The processor name string without leading and trailing spaces.
std::string trimProcessorName(const std::string& name);
// "%.2f GHz" of MHz / 1000; "N/A" for a missing value or 0.
std::string baseClockText(std::optional<std::uint32_t> mhz);
// "%.0f GB" of bytes / 2^30.
std::string totalRamText(std::uint64_t totalPhysBytes);
// The first text that is not empty, else "N/A".
std::string firstNonEmpty(const std::string& first, const std::string& second);

// GetFirmwareType's answer: empty when the call failed or does not exist.
enum class FirmwareType { Unknown = 0, Bios = 1, Uefi = 2, Max = 3 };

struct FirmwareTexts {
    std::string biosMode;
    std::string secureBoot;
};
// Reads HKLM\SYSTEM\CurrentControlSet\Control\SecureBoot\State "UEFISecureBootEnabled": the
// REG_DWORD's value, or empty for a missing key, a failed query or another type.
using SecureBootReader = std::function<std::optional<std::uint32_t>()>;
// Legacy BIOS: "Legacy (BIOS)" and "Not supported (Legacy BIOS)", and the key is not read.
// Otherwise "UEFI" (or "N/A" when the type is unknown) and the key's Enabled / Disabled /
// Not supported.
FirmwareTexts firmwareTexts(std::optional<FirmwareType> firmware, const SecureBootReader& readSecureBoot);

// "%04d-%02d-%02d" of a local date.
struct LocalDate {
    int year = 0;
    int month = 0; // 1..12
    int day = 0;   // 1..31
};
std::string installDateText(std::optional<LocalDate> date);
// "%d x %d".
std::string displayText(int width, int height);

// ---- Windows version ----

// "Windows 11 (build N)" from build 22000 on, else "Windows 10 (build N)".
std::string osVersionText(std::uint32_t buildNumber);

// ---- The whole record ----

// The raw answers the system side collects. Texts are UTF-8; empty texts are values that were
// missing, of the wrong type or unreadable.
struct InventoryReadings {
    int activeProcessors = 0;         // GetActiveProcessorCount(ALL_PROCESSOR_GROUPS)
    int coreRecords = 0;              // RelationProcessorCore records
    std::optional<std::uint32_t> mhz; // "~MHz", only a 4-byte REG_DWORD
    std::vector<AdapterDescription> adapters;
    std::optional<std::uint64_t> totalPhysBytes;
    SmbiosMemory memory;
    std::string baseBoardProduct;
    std::string systemProductName;
    std::string biosVersion;
    std::string systemBiosVersion;
    FirmwareTexts firmware; // firmwareTexts() of the firmware type and the Secure Boot key
    bool virtualizationEnabled = false;
    std::optional<LocalDate> installDate; // InstallDate not 0 and converted to local time
    int screenWidth = 0;
    int screenHeight = 0;
    std::string locale;
};

HardwareInventory buildInventory(const InventoryReadings& readings);

} // namespace monitor
