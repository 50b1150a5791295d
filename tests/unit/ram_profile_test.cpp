// The RAM profile table, the rounding of the installed memory and the registry-file texts.
#include "tweaks/ram_profile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

TEST(RamProfileTable, RowsGiveLabelsSizesAndThresholds) {
    const struct {
        int index;
        const char* label;
        int sizeGB;
        std::uint32_t thresholdKB;
    } cases[] = {
        {0, "Default", 0, 0x380000},
        {1, "4 GB", 4, 4u << 20},
        {2, "6 GB", 6, 6u << 20},
        {3, "8 GB", 8, 8u << 20},
        {4, "12 GB", 12, 12u << 20},
        {5, "16 GB", 16, 16u << 20},
        {6, "24 GB", 24, 24u << 20},
        {7, "32 GB", 32, 32u << 20},
        {8, "64 GB", 64, 64u << 20},
        {9, "96 GB", 96, 96u << 20},
        {10, "128 GB", 128, 128u << 20},
        {11, "192 GB", 192, 192u << 20},
        {12, "256 GB", 256, 256u << 20},
        {13, "512 GB", 512, 512u << 20},
        // Outside the table: "?" and no size; the threshold is the default.
        {-1, "?", 0, 0x380000},
        {14, "?", 0, 0x380000},
        {1000, "?", 0, 0x380000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_STREQ(ramProfileLabel(c.index), c.label);
        EXPECT_EQ(ramProfileSizeGB(c.index), c.sizeGB);
        EXPECT_EQ(ramProfileThresholdKB(c.index), c.thresholdKB);
    }
    EXPECT_EQ(ramProfileThresholdKB(13), 0x20000000u) << "512 GB is 2^29 KB";
}

TEST(RamProfileTable, ThresholdsReadBackAsTheirRowDefaultOrCustom) {
    const struct {
        std::uint32_t value;
        int profile;
    } cases[] = {
        {0x380000, 0},
        {4u << 20, 1},
        {16u << 20, 5},
        {512u << 20, 13},
        {0, ramProfileCustom},
        {12345, ramProfileCustom},
        {(16u << 20) + 1, ramProfileCustom},
        {0xFFFFFFFFu, ramProfileCustom},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(ramProfileForThreshold(c.value), c.profile);
    }
    for (int i = 0; i < ramProfileCount; ++i) EXPECT_EQ(ramProfileForThreshold(ramProfileThresholdKB(i)), i);
}

TEST(RamProfileTable, InstalledMemoryRoundsToTheNearestSizeFromBelow) {
    const struct {
        double gib;
        int sizeGB;
    } cases[] = {
        {15.9, 16}, {12.5, 12}, {16.0, 16}, {16.5, 16}, {16.7, 24}, {7.8, 8},     {3.0, 4},
        {0.5, 4},   {4.5, 4},   {5.9, 6},   {31.2, 32}, {63.9, 64}, {512.5, 512}, {600.0, 512},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gib);
        EXPECT_EQ(ramSizeForMemory(c.gib), c.sizeGB);
    }
}

TEST(RamProfileTable, PayloadSetsTheThresholdUnderTheControlSet) {
    EXPECT_EQ(ramProfilePayload("CurrentControlSet", 0x380000),
              "Windows Registry Editor Version 5.00\r\n\r\n"
              "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control]\r\n"
              "\"SvcHostSplitThresholdInKB\"=dword:00380000\r\n");
    EXPECT_EQ(ramProfilePayload("ControlSet001", ramProfileThresholdKB(5)),
              "Windows Registry Editor Version 5.00\r\n\r\n"
              "[HKEY_LOCAL_MACHINE\\SYSTEM\\ControlSet001\\Control]\r\n"
              "\"SvcHostSplitThresholdInKB\"=dword:01000000\r\n");
    EXPECT_STREQ(ramControlSets[0], "CurrentControlSet");
    EXPECT_STREQ(ramControlSets[1], "ControlSet001");
    // A name that would not fit the 512-byte text gives no text at all rather than a cut one.
    EXPECT_EQ(ramProfilePayload(std::string(600, 'x').c_str(), 0x380000), "");
}

} // namespace
