#include "tweaks/ram_profile.h"

#include <cstdio>

namespace {

struct RamRow {
    int sizeGB;
    const char* label;
};

constexpr RamRow ramRows[ramProfileCount] = {
    {0, "Default"},  {4, "4 GB"},     {6, "6 GB"},     {8, "8 GB"},     {12, "12 GB"},
    {16, "16 GB"},   {24, "24 GB"},   {32, "32 GB"},   {64, "64 GB"},   {96, "96 GB"},
    {128, "128 GB"}, {192, "192 GB"}, {256, "256 GB"}, {512, "512 GB"},
};

constexpr const char* regFileHeader = "Windows Registry Editor Version 5.00\r\n\r\n";

} // namespace

int ramProfileSizeGB(int index) noexcept {
    if (index < 0 || index >= ramProfileCount) return 0;
    return ramRows[index].sizeGB;
}

const char* ramProfileLabel(int index) noexcept {
    if (index < 0 || index >= ramProfileCount) return "?";
    return ramRows[index].label;
}

std::uint32_t ramProfileThresholdKB(int index) noexcept {
    if (index < 1 || index >= ramProfileCount) return ramDefaultThresholdKB;
    return static_cast<std::uint32_t>(ramRows[index].sizeGB) << 20;
}

int ramProfileForThreshold(std::uint32_t thresholdKB) noexcept {
    if (thresholdKB == ramDefaultThresholdKB) return 0;
    for (int i = 1; i < ramProfileCount; ++i)
        if (ramProfileThresholdKB(i) == thresholdKB) return i;
    return ramProfileCustom;
}

int ramSizeForMemory(double gib) noexcept {
    for (int i = 1; i < ramProfileCount; ++i)
        if (static_cast<double>(ramRows[i].sizeGB) - gib >= -0.6) return ramRows[i].sizeGB;
    return ramRows[ramProfileCount - 1].sizeGB;
}

std::string ramProfilePayload(const char* controlSet, std::uint32_t thresholdKB) {
    char text[512];
    const int n =
        std::snprintf(text, sizeof(text),
                      "%s[HKEY_LOCAL_MACHINE\\SYSTEM\\%s\\Control]\r\n"
                      "\"SvcHostSplitThresholdInKB\"=dword:%08x\r\n",
                      regFileHeader, controlSet ? controlSet : "", static_cast<unsigned>(thresholdKB));
    // A cut text would import a broken section: nothing rather than that.
    if (n < 0 || static_cast<std::size_t>(n) >= sizeof(text)) return {};
    return std::string(text, static_cast<std::size_t>(n));
}
