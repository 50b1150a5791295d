/*
 * Turns raw hardware readings into display texts and gathers them into one record. buildInventory
 * is where they meet: it picks one adapter, passes readings through the small text functions and
 * leaves a field at its default when its reading is absent. The functions keep no state between
 * calls. The only outside call is the Secure Boot reader given to firmwareTexts, whose result
 * reaches buildInventory already formatted inside the readings.
 */
#include "monitor/inventory.h"

#include <cstdio>

namespace monitor {

int chooseAdapter(const std::vector<AdapterDescription>& adapters) noexcept {
    int chosen = -1;
    for (std::size_t i = 0; i < adapters.size(); ++i) {
        const AdapterDescription& adapter = adapters[i];
        if (adapter.vendorId == softwareRendererVendor) continue;
        // The test for a negative index comes first, so -1 is never used as a subscript. The
        // strict comparison keeps the earlier of two equals: 2, 8 and 8 GiB give index 1.
        if (chosen < 0 ||
            adapter.dedicatedVideoMemory > adapters[static_cast<std::size_t>(chosen)].dedicatedVideoMemory)
            chosen = static_cast<int>(i);
    }
    return chosen;
}

std::string vramText(std::uint64_t bytes) {
    constexpr std::uint64_t mib = 1u << 20;
    constexpr std::uint64_t gib = 1u << 30;
    char text[64];
    // The remainder is dropped before either format: one byte under 1 GiB gives "1023 MB", while
    // 8188 MiB gives 7.996 and prints as "8 GB".
    const std::uint64_t wholeMiB = bytes / mib;
    if (bytes < gib)
        std::snprintf(text, sizeof text, "%zu MB", static_cast<std::size_t>(wholeMiB));
    else
        std::snprintf(text, sizeof text, "%.0f GB", static_cast<double>(wholeMiB) / 1024.0);
    return text;
}

std::string driverVersionText(std::uint64_t umdVersion) {
    // For example, 0x001F0000000F0E27 splits into 0x001F0000 and 0x000F0E27 and prints as
    // "31.0.15.3623".
    const auto high = static_cast<std::uint32_t>(umdVersion >> 32);
    const auto low = static_cast<std::uint32_t>(umdVersion & 0xFFFFFFFFu);
    char text[64];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", high >> 16, high & 0xFFFFu, low >> 16, low & 0xFFFFu);
    return text;
}

std::string gpuNameText(const std::vector<AdapterDescription>& adapters) {
    const int chosen = chooseAdapter(adapters);
    if (chosen < 0) return unknownName;
    return adapters[static_cast<std::size_t>(chosen)].description;
}

std::string trimProcessorName(const std::string& name) {
    const std::size_t first = name.find_first_not_of(' ');
    // Covers empty and all-space names; substr would throw if it were given npos as its start.
    if (first == std::string::npos) return {};
    const std::size_t last = name.find_last_not_of(' ');
    // Both ends are inclusive, hence the + 1. Spaces inside the name stay.
    return name.substr(first, last - first + 1);
}

std::string baseClockText(std::optional<std::uint32_t> mhz) {
    if (!mhz || *mhz == 0) return notAvailable;
    char text[48];
    std::snprintf(text, sizeof text, "%.2f GHz", static_cast<double>(*mhz) / 1000.0);
    return text;
}

std::string totalRamText(std::uint64_t totalPhysBytes) {
    char text[48];
    // Rounds to the nearest whole number, so about 15.9 GiB reported by the system shows as "16
    // GB".
    std::snprintf(text, sizeof text, "%.0f GB", static_cast<double>(totalPhysBytes) / 1073741824.0);
    return text;
}

std::string firstNonEmpty(const std::string& first, const std::string& second) {
    if (!first.empty()) return first;
    if (!second.empty()) return second;
    return notAvailable;
}

FirmwareTexts firmwareTexts(std::optional<FirmwareType> firmware, const SecureBootReader& readSecureBoot) {
    // An empty optional compares unequal to Bios, so a failed query goes on to the Secure Boot
    // read.
    if (firmware == FirmwareType::Bios) return {"Legacy (BIOS)", "Not supported (Legacy BIOS)"};
    FirmwareTexts texts;
    texts.biosMode = firmware ? "UEFI" : notAvailable;
    // Calling an empty std::function would throw, so a missing reader counts as a missing key.
    const std::optional<std::uint32_t> enabled = readSecureBoot ? readSecureBoot() : std::nullopt;
    if (!enabled)
        texts.secureBoot = "Not supported";
    else
        texts.secureBoot = *enabled != 0 ? "Enabled" : "Disabled";
    return texts;
}

std::string installDateText(std::optional<LocalDate> date) {
    if (!date) return notAvailable;
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", date->year, date->month, date->day);
    return text;
}

std::string displayText(int width, int height) {
    char text[48];
    std::snprintf(text, sizeof text, "%d x %d", width, height);
    return text;
}

std::string osVersionText(std::uint32_t buildNumber) {
    char text[64];
    std::snprintf(text, sizeof text, "Windows %s (build %lu)", buildNumber >= 22000 ? "11" : "10",
                  static_cast<unsigned long>(buildNumber));
    return text;
}

HardwareInventory buildInventory(const InventoryReadings& readings) {
    HardwareInventory inventory;
    inventory.threadCount = readings.activeProcessors;
    // Without core records the logical count stands in: 0 records and 16 processors show 16 cores.
    inventory.coreCount = readings.coreRecords > 0 ? readings.coreRecords : readings.activeProcessors;
    inventory.baseClock = baseClockText(readings.mhz);

    const int chosen = chooseAdapter(readings.adapters);
    if (chosen >= 0) {
        const AdapterDescription& adapter = readings.adapters[static_cast<std::size_t>(chosen)];
        inventory.vram = vramText(adapter.dedicatedVideoMemory);
        // Separate from the memory text, because an adapter can be listed without a driver
        // version.
        if (adapter.umdVersion) inventory.driverVersion = driverVersionText(*adapter.umdVersion);
    }

    if (readings.totalPhysBytes) inventory.totalRam = totalRamText(*readings.totalPhysBytes);
    inventory.ramSpeed = readings.memory.ramSpeed;
    inventory.ramSlots = readings.memory.ramSlots;
    inventory.board = firstNonEmpty(readings.baseBoardProduct, readings.systemProductName);
    inventory.biosVersion = firstNonEmpty(readings.biosVersion, readings.systemBiosVersion);
    if (!readings.firmware.biosMode.empty()) inventory.biosMode = readings.firmware.biosMode;
    if (!readings.firmware.secureBoot.empty()) inventory.secureBoot = readings.firmware.secureBoot;
    inventory.virtualization = readings.virtualizationEnabled ? "Enabled" : "Disabled";
    inventory.installDate = installDateText(readings.installDate);
    inventory.display = displayText(readings.screenWidth, readings.screenHeight);
    if (!readings.locale.empty()) inventory.locale = readings.locale;
    return inventory;
}

} // namespace monitor
