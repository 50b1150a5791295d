#include "monitor/inventory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace monitor;

constexpr std::uint64_t mib = 1ull << 20;
constexpr std::uint64_t gib = 1ull << 30;

AdapterDescription adapter(std::uint32_t vendor, std::uint64_t memory, std::string name,
                           std::optional<std::uint64_t> umd = std::nullopt) {
    return {vendor, memory, std::move(name), umd};
}

TEST(Inventory, AdapterChoiceSkipsTheSoftwareRendererAndPrefersTheFirstOfTheLargest) {
    struct Case {
        std::vector<AdapterDescription> adapters;
        int chosen;
        std::string name;
    };
    const Case cases[] = {
        {{}, -1, "Unknown"},
        {{adapter(0x1414, 0, "Microsoft Basic Render Driver")}, -1, "Unknown"},
        // The software renderer never wins, however much memory it reports.
        {{adapter(0x1414, 16 * gib, "Basic"), adapter(0x8086, 128 * mib, "Intel UHD")}, 1, "Intel UHD"},
        {{adapter(0x8086, 128 * mib, "Intel UHD"), adapter(0x10de, 8 * gib, "GeForce")}, 1, "GeForce"},
        {{adapter(0x10de, 8 * gib, "GeForce"), adapter(0x8086, 128 * mib, "Intel UHD")}, 0, "GeForce"},
        // Equal memory: the one enumerated first.
        {{adapter(0x1002, 4 * gib, "Radeon A"), adapter(0x1002, 4 * gib, "Radeon B")}, 0, "Radeon A"},
        {{adapter(0x8086, 0, "Intel A"), adapter(0x8086, 0, "Intel B")}, 0, "Intel A"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(chooseAdapter(c.adapters), c.chosen);
        EXPECT_EQ(gpuNameText(c.adapters), c.name);
    }
}

TEST(Inventory, VramTexts) {
    struct Case {
        std::uint64_t bytes;
        const char* text;
    };
    const Case cases[] = {
        {512 * mib, "512 MB"}, {gib, "1 GB"}, {8 * gib, "8 GB"},        {gib - 1, "1023 MB"},
        {mib - 1, "0 MB"},     {0, "0 MB"},   {6 * gib + 1023, "6 GB"}, {24 * gib, "24 GB"},
    };
    for (const Case& c : cases) EXPECT_EQ(vramText(c.bytes), c.text) << c.bytes;
}

TEST(Inventory, DriverVersionText) {
    EXPECT_EQ(driverVersionText(0x001F000F000D1234ull), "31.15.13.4660");
    EXPECT_EQ(driverVersionText(0), "0.0.0.0");
    EXPECT_EQ(driverVersionText(~0ull), "65535.65535.65535.65535");
}

TEST(Inventory, WindowsVersionText) {
    EXPECT_EQ(osVersionText(22000), "Windows 11 (build 22000)");
    EXPECT_EQ(osVersionText(26100), "Windows 11 (build 26100)");
    EXPECT_EQ(osVersionText(21999), "Windows 10 (build 21999)");
    EXPECT_EQ(osVersionText(19045), "Windows 10 (build 19045)");
    EXPECT_EQ(osVersionText(0), "Windows 10 (build 0)"); // RtlGetVersion not found
}

TEST(Inventory, ProcessorNameIsTrimmedOfSpaces) {
    EXPECT_EQ(trimProcessorName("       Intel(R) Core(TM) i7-8700 CPU @ 3.20GHz  "),
              "Intel(R) Core(TM) i7-8700 CPU @ 3.20GHz");
    EXPECT_EQ(trimProcessorName("AMD Ryzen 7 5800X 8-Core Processor"), "AMD Ryzen 7 5800X 8-Core Processor");
    EXPECT_EQ(trimProcessorName("   "), "");
    EXPECT_EQ(trimProcessorName(""), "");
}

TEST(Inventory, FirmwareTexts) {
    int reads = 0;
    const auto reader = [&reads](std::optional<std::uint32_t> value) {
        return [&reads, value] {
            ++reads;
            return value;
        };
    };

    const FirmwareTexts legacy = firmwareTexts(FirmwareType::Bios, reader(1u));
    EXPECT_EQ(legacy.biosMode, "Legacy (BIOS)");
    EXPECT_EQ(legacy.secureBoot, "Not supported (Legacy BIOS)");
    EXPECT_EQ(reads, 0); // the Secure Boot key is not read on a legacy BIOS

    struct Case {
        std::optional<FirmwareType> type;
        std::optional<std::uint32_t> key;
        const char* mode;
        const char* secureBoot;
    };
    const Case cases[] = {
        {FirmwareType::Uefi, 1u, "UEFI", "Enabled"},
        {FirmwareType::Uefi, 7u, "UEFI", "Enabled"},
        {FirmwareType::Uefi, 0u, "UEFI", "Disabled"},
        {FirmwareType::Uefi, std::nullopt, "UEFI", "Not supported"},
        {std::nullopt, 1u, "N/A", "Enabled"}, // GetFirmwareType missing (Wine 8)
        {std::nullopt, std::nullopt, "N/A", "Not supported"},
    };
    for (const Case& c : cases) {
        reads = 0;
        const FirmwareTexts texts = firmwareTexts(c.type, reader(c.key));
        EXPECT_EQ(texts.biosMode, c.mode);
        EXPECT_EQ(texts.secureBoot, c.secureBoot);
        EXPECT_EQ(reads, 1);
    }
}

TEST(Inventory, SmallTexts) {
    EXPECT_EQ(baseClockText(3600u), "3.60 GHz");
    EXPECT_EQ(baseClockText(2904u), "2.90 GHz");
    EXPECT_EQ(baseClockText(0u), "N/A");
    EXPECT_EQ(baseClockText(std::nullopt), "N/A");
    EXPECT_EQ(totalRamText(static_cast<std::uint64_t>(15.9 * static_cast<double>(gib))), "16 GB");
    EXPECT_EQ(totalRamText(8 * gib), "8 GB");
    EXPECT_EQ(firstNonEmpty("PRIME B550M-A", "System Product Name"), "PRIME B550M-A");
    EXPECT_EQ(firstNonEmpty("", "Virtual Machine"), "Virtual Machine");
    EXPECT_EQ(firstNonEmpty("", ""), "N/A");
    EXPECT_EQ(installDateText(LocalDate{2023, 4, 9}), "2023-04-09");
    EXPECT_EQ(installDateText(std::nullopt), "N/A");
    EXPECT_EQ(displayText(2560, 1440), "2560 x 1440");
}

TEST(Inventory, BuildFromReadings) {
    InventoryReadings r;
    r.activeProcessors = 16;
    r.coreRecords = 8;
    r.mhz = 3800u;
    r.adapters = {adapter(0x1414, 0, "Basic"), adapter(0x10de, 8 * gib, "GeForce", 0x001F000F000D1234ull)};
    r.totalPhysBytes = 32 * gib - 300 * mib;
    r.memory.ramSpeed = "3200 MT/s";
    r.memory.ramSlots = "2 / 4";
    r.systemProductName = "MS-7C56";
    r.biosVersion = "";
    r.systemBiosVersion = "ALASKA - 1072009";
    r.firmware = {"UEFI", "Enabled"};
    r.virtualizationEnabled = true;
    r.installDate = LocalDate{2024, 11, 30};
    r.screenWidth = 1920;
    r.screenHeight = 1080;
    r.locale = "fr-FR";

    HardwareInventory expected;
    expected.coreCount = 8;
    expected.threadCount = 16;
    expected.baseClock = "3.80 GHz";
    expected.vram = "8 GB";
    expected.driverVersion = "31.15.13.4660";
    expected.totalRam = "32 GB";
    expected.ramSpeed = "3200 MT/s";
    expected.ramSlots = "2 / 4";
    expected.board = "MS-7C56";
    expected.biosVersion = "ALASKA - 1072009";
    expected.biosMode = "UEFI";
    expected.secureBoot = "Enabled";
    expected.virtualization = "Enabled";
    expected.installDate = "2024-11-30";
    expected.directX = "DirectX 12";
    expected.display = "1920 x 1080";
    expected.locale = "fr-FR";
    EXPECT_EQ(buildInventory(r), expected);
}

TEST(Inventory, BuildFallsBackWhereNothingWasRead) {
    InventoryReadings r;
    r.activeProcessors = 4; // no core records: cores = threads
    r.adapters = {adapter(0x1414, 256 * mib, "Microsoft Basic Render Driver", 0x0001000200030004ull)};
    const HardwareInventory inv = buildInventory(r);
    EXPECT_EQ(inv.coreCount, 4);
    EXPECT_EQ(inv.threadCount, 4);
    EXPECT_EQ(inv.vram, "N/A");
    EXPECT_EQ(inv.driverVersion, "N/A");
    for (const std::string* text :
         {&inv.baseClock, &inv.totalRam, &inv.ramSpeed, &inv.ramSlots, &inv.board, &inv.biosVersion,
          &inv.biosMode, &inv.secureBoot, &inv.installDate, &inv.locale})
        EXPECT_EQ(*text, "N/A");
    EXPECT_EQ(inv.virtualization, "Disabled");
    EXPECT_EQ(inv.directX, "DirectX 12");

    // A chosen adapter whose driver version could not be read keeps "N/A" for it only.
    r.adapters = {adapter(0x8086, 512 * mib, "Intel HD")};
    const HardwareInventory intel = buildInventory(r);
    EXPECT_EQ(intel.vram, "512 MB");
    EXPECT_EQ(intel.driverVersion, "N/A");
}

} // namespace
