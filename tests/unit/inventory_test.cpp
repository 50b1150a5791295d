/*
 * Checks how raw hardware and system readings are turned into the texts shown for them. The small
 * text functions are tested first with tables of inputs, then buildInventory is given hand-filled
 * InventoryReadings and its HardwareInventory is compared by field or as a whole, so no result
 * depends on the machine running the tests. The choice of graphics adapter decides both the memory
 * and the driver version that are shown. A text whose reading is absent mostly falls back to
 * "N/A", and the last test pins the exceptions.
 */
#include "monitor/inventory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace monitor;

// Sizes are in bytes and 64 bits wide. In 32 bits a product such as 16 * gib, which is
// 17179869184, would wrap to 0.
constexpr std::uint64_t mib = 1ull << 20;
constexpr std::uint64_t gib = 1ull << 30;

AdapterDescription adapter(std::uint32_t vendor, std::uint64_t memory, std::string name,
                           std::optional<std::uint64_t> umd = std::nullopt) {
    return {vendor, memory, std::move(name), umd};
}

// Memory decides between real adapters, and a later one must have strictly more to win. An adapter
// with 0 bytes can still be chosen, as the last row shows, so "no candidate yet" cannot be told by
// a largest size of 0.
TEST(Inventory, AdapterChoiceSkipsTheSoftwareRendererAndPrefersTheFirstOfTheLargest) {
    struct Case {
        std::vector<AdapterDescription> adapters;
        // Index into the full list as it was passed, with the software renderer counted: with the
        // renderer at 0 and the Intel adapter at 1, the answer is 1. It is -1 when nothing can be
        // chosen.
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
        // The name must belong to the adapter chosen just above, or be "Unknown" where the index
        // is -1.
        EXPECT_EQ(gpuNameText(c.adapters), c.name);
    }
}

// The unit changes to GB at exactly 1 GiB, and the division rounds down on both sides of it. One
// byte less, 1073741823, gives "1023 MB", and 6 GiB plus 1023 bytes stays "6 GB".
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

// Goes through buildInventory because the rule joins two steps, choosing the adapter and writing
// out its version. In the first row 0x001F000F000D1234 splits into 0x001F, 0x000F, 0x000D and
// 0x1234, which are 31, 15, 13 and 4660 in decimal.
TEST(Inventory, DriverVersionIsTheChosenAdaptersOwn) {
    struct Case {
        std::vector<AdapterDescription> adapters;
        std::string text;
    };
    const Case cases[] = {
        // The four 16-bit parts, most significant first.
        {{adapter(0x10de, 8 * gib, "GeForce", 0x001F000F000D1234ull)}, "31.15.13.4660"},
        {{adapter(0x8086, 128 * mib, "Intel UHD", 0x0001000200030004ull),
          adapter(0x10de, 8 * gib, "GeForce", ~0ull)},
         "65535.65535.65535.65535"},
        // A version of 0 is a reading like any other.
        {{adapter(0x1002, 4 * gib, "Radeon A", 0),
          adapter(0x1002, 4 * gib, "Radeon B", 0x0001000200030004ull)},
         "0.0.0.0"},
        // The chosen adapter's version could not be read: not another adapter's.
        {{adapter(0x10de, 8 * gib, "GeForce"),
          adapter(0x8086, 128 * mib, "Intel UHD", 0x0001000200030004ull)},
         "N/A"},
        // The software renderer's version is never shown.
        {{adapter(0x1414, 16 * gib, "Basic", 0x0001000200030004ull),
          adapter(0x8086, 0, "Intel", 0x0005000600070008ull)},
         "5.6.7.8"},
    };
    for (const Case& c : cases) {
        // Fresh readings for each row, so nothing carries over and the adapters alone decide the
        // text.
        InventoryReadings r;
        r.adapters = c.adapters;
        // The adapter count and the expected text tell the rows apart in a failure message.
        EXPECT_EQ(buildInventory(r).driverVersion, c.text) << c.adapters.size() << " adapters, " << c.text;
    }
}

// The build number alone decides the name: 22000 is the first that gives Windows 11, and 21999
// still gives Windows 10.
TEST(Inventory, WindowsVersionText) {
    EXPECT_EQ(osVersionText(22000), "Windows 11 (build 22000)");
    EXPECT_EQ(osVersionText(26100), "Windows 11 (build 26100)");
    EXPECT_EQ(osVersionText(21999), "Windows 10 (build 21999)");
    EXPECT_EQ(osVersionText(19045), "Windows 10 (build 19045)");
    EXPECT_EQ(osVersionText(0), "Windows 10 (build 0)"); // RtlGetVersion not found
}

// Only the two ends are trimmed. The single spaces between the words stay.
TEST(Inventory, ProcessorNameIsTrimmedOfSpaces) {
    EXPECT_EQ(trimProcessorName("       Intel(R) Core(TM) i7-8700 CPU @ 3.20GHz  "),
              "Intel(R) Core(TM) i7-8700 CPU @ 3.20GHz");
    EXPECT_EQ(trimProcessorName("AMD Ryzen 7 5800X 8-Core Processor"), "AMD Ryzen 7 5800X 8-Core Processor");
    // With no character but blanks there is no first or last one to keep, so the result is empty.
    EXPECT_EQ(trimProcessorName("   "), "");
    EXPECT_EQ(trimProcessorName(""), "");
}

// The Secure Boot value is handed over as a function rather than a value, so that firmwareTexts
// decides whether it is read at all. The counter makes that decision visible.
TEST(Inventory, FirmwareTexts) {
    int reads = 0;
    // Builds a reader for one fixed value. The inner lambda copies value, because that parameter
    // is gone once the outer call returns, but counts through a reference to the one reads above.
    const auto reader = [&reads](std::optional<std::uint32_t> value) {
        return [&reads, value] {
            ++reads;
            return value;
        };
    };

    // The reader would answer 1, which means "Enabled" on UEFI. The legacy text must come out
    // regardless of it.
    const FirmwareTexts legacy = firmwareTexts(FirmwareType::Bios, reader(1u));
    EXPECT_EQ(legacy.biosMode, "Legacy (BIOS)");
    EXPECT_EQ(legacy.secureBoot, "Not supported (Legacy BIOS)");
    EXPECT_EQ(reads, 0); // the Secure Boot key is not read on a legacy BIOS

    struct Case {
        // Empty when the firmware type could not be found out. The mode is then "N/A", yet the key
        // is still read and decides the Secure Boot text.
        std::optional<FirmwareType> type;
        // Any value but 0 means enabled, as the row with 7 shows. An absent key gives "Not
        // supported", which is kept apart from "Disabled".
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
        // The counter is shared by all readers, so it must restart before each row for the check
        // for exactly one read below.
        reads = 0;
        const FirmwareTexts texts = firmwareTexts(c.type, reader(c.key));
        EXPECT_EQ(texts.biosMode, c.mode);
        EXPECT_EQ(texts.secureBoot, c.secureBoot);
        EXPECT_EQ(reads, 1);
    }
}

// Each row sets just the readings it is about and looks at one field of the result. The rows that
// set nothing check the fallback.
TEST(Inventory, EachTextComesFromItsReadingOrFallsBack) {
    struct Case {
        const char* what;
        std::function<void(InventoryReadings&)> read;
        // A pointer to member lets every row name the field it expects to change, so one loop can
        // check different fields.
        std::string HardwareInventory::*field;
        std::string text;
    };
    using R = InventoryReadings;
    // A clock of 0 MHz counts as not read. MHz are divided by 1000 and shown with two decimals, so
    // 2904 becomes 2.904 and then "2.90 GHz". Total memory is rounded to the nearest GB, 15.9 to
    // 16, unlike the video memory above, which is rounded down.
    const Case cases[] = {
        {"3600 MHz", [](R& r) { r.mhz = 3600u; }, &HardwareInventory::baseClock, "3.60 GHz"},
        {"2904 MHz", [](R& r) { r.mhz = 2904u; }, &HardwareInventory::baseClock, "2.90 GHz"},
        {"0 MHz", [](R& r) { r.mhz = 0u; }, &HardwareInventory::baseClock, "N/A"},
        {"no MHz", [](R&) {}, &HardwareInventory::baseClock, "N/A"},
        {"15.9 GiB",
         [](R& r) { r.totalPhysBytes = static_cast<std::uint64_t>(15.9 * static_cast<double>(gib)); },
         &HardwareInventory::totalRam, "16 GB"},
        {"8 GiB", [](R& r) { r.totalPhysBytes = 8 * gib; }, &HardwareInventory::totalRam, "8 GB"},
        {"no memory", [](R&) {}, &HardwareInventory::totalRam, "N/A"},
        {"board first",
         [](R& r) {
             // Both sources are filled in so that the row checks which one is preferred, not just
             // that a text appears.
             r.baseBoardProduct = "PRIME B550M-A";
             r.systemProductName = "System Product Name";
         },
         &HardwareInventory::board, "PRIME B550M-A"},
        {"product", [](R& r) { r.systemProductName = "Virtual Machine"; }, &HardwareInventory::board,
         "Virtual Machine"},
        {"no board", [](R&) {}, &HardwareInventory::board, "N/A"},
        {"BIOS version first",
         [](R& r) {
             // As with the board, both are set and the first must win.
             r.biosVersion = "F15";
             r.systemBiosVersion = "ALASKA - 1072009";
         },
         &HardwareInventory::biosVersion, "F15"},
        {"system BIOS version", [](R& r) { r.systemBiosVersion = "ALASKA - 1072009"; },
         &HardwareInventory::biosVersion, "ALASKA - 1072009"},
        {"no BIOS version", [](R&) {}, &HardwareInventory::biosVersion, "N/A"},
        {"install date",
         [](R& r) {
             // A one-digit month and day are padded with a zero, 4 to "04" and 9 to "09".
             r.installDate = LocalDate{2023, 4, 9};
         },
         &HardwareInventory::installDate, "2023-04-09"},
        {"no install date", [](R&) {}, &HardwareInventory::installDate, "N/A"},
        {"display",
         [](R& r) {
             r.screenWidth = 2560;
             r.screenHeight = 1440;
         },
         &HardwareInventory::display, "2560 x 1440"},
    };
    for (const Case& c : cases) {
        InventoryReadings r;
        r.activeProcessors = 4;
        c.read(r);
        // The member access c.field binds first, then .* applies the pointer to the inventory just
        // built. That temporary lives until the end of the comparison.
        EXPECT_EQ(buildInventory(r).*c.field, c.text) << c.what;
    }
}

// Fills in many readings at once and compares the whole structure, which also catches a text that
// lands in the wrong field.
TEST(Inventory, BuildFromReadings) {
    InventoryReadings r;
    r.activeProcessors = 16;
    r.coreRecords = 8;
    r.mhz = 3800u;
    // The software renderer comes first in the list, so taking the first adapter without a look at
    // the vendor would give the wrong memory and version.
    r.adapters = {adapter(0x1414, 0, "Basic"), adapter(0x10de, 8 * gib, "GeForce", 0x001F000F000D1234ull)};
    // A little under 32 GiB: 32468 MiB is about 31.7 GiB, which rounds to "32 GB".
    r.totalPhysBytes = 32 * gib - 300 * mib;
    r.memory.ramSpeed = "3200 MT/s";
    r.memory.ramSlots = "2 / 4";
    r.systemProductName = "MS-7C56";
    // An empty text counts as no reading, so the system BIOS version is used instead.
    r.biosVersion = "";
    r.systemBiosVersion = "ALASKA - 1072009";
    r.firmware = {"UEFI", "Enabled"};
    r.virtualizationEnabled = true;
    r.installDate = LocalDate{2024, 11, 30};
    r.screenWidth = 1920;
    r.screenHeight = 1080;
    r.locale = "fr-FR";

    // Fields not set here keep their defaults and should come out of buildInventory with them.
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

// Leaves nearly everything unread. Most texts become "N/A", but the counts, virtualization and
// DirectX have other fallbacks.
TEST(Inventory, BuildFallsBackWhereNothingWasRead) {
    InventoryReadings r;
    r.activeProcessors = 4; // no core records: cores = threads
    // The renderer reports memory and a version here, and neither may show: with no adapter
    // chosen, both texts are "N/A".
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
    // A virtualization flag left unset reads as "Disabled", not as "N/A".
    EXPECT_EQ(inv.virtualization, "Disabled");
    // The same text as in the full build above, though no reading was supplied for it.
    EXPECT_EQ(inv.directX, "DirectX 12");

    // A chosen adapter whose driver version could not be read keeps "N/A" for it only.
    r.adapters = {adapter(0x8086, 512 * mib, "Intel HD")};
    // The readings are reused with only the adapters replaced, so any change in these two texts
    // comes from the adapter.
    const HardwareInventory intel = buildInventory(r);
    EXPECT_EQ(intel.vram, "512 MB");
    EXPECT_EQ(intel.driverVersion, "N/A");
}

} // namespace
