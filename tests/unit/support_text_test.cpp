/*
 * Compares the support summary with expected text built from one fully filled input. The builder
 * and the constant holding its rendering form a pair, so tests either append history lines to the
 * constant or change a few fields and search for the affected lines. Whole-text comparisons cover
 * every byte, line ends included. The function that splits a log into lines is also tested by
 * itself, with mixed and missing line ends.
 */
#include "monitor/support_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace monitor;

// Leaves historyLog unset, which the missing-history test relies on. The values here and the text
// in header have to change together.
SupportInput machine() {
    SupportInput in;
    in.version = "2.6.8";
    in.osVersion = "Windows 11 (build 22631)";
    in.cpuName = "AMD Ryzen 7 5800X 8-Core Processor";
    in.gpuName = "NVIDIA GeForce RTX 3070";
    in.inventory.totalRam = "32 GB";
    in.inventory.ramSpeed = "3600 MT/s";
    in.inventory.ramSlots = "2 / 4";
    in.inventory.biosMode = "UEFI";
    in.inventory.secureBoot = "Enabled";
    in.inventory.virtualization = "Enabled";
    in.elevated = true;
    in.backupEntryCount = 57;
    return in;
}

const std::string header = "Varnhold 2.6.8\r\n"
                           "Windows 11 (build 22631)\r\n"
                           "CPU: AMD Ryzen 7 5800X 8-Core Processor\r\n"
                           "GPU: NVIDIA GeForce RTX 3070\r\n"
                           "RAM: 32 GB (3600 MT/s, 2 / 4)\r\n"
                           "Firmware: UEFI, Secure Boot: Enabled, Virtualization: Enabled\r\n"
                           "Administrator: yes\r\n"
                           "Backed-up registry values: 57\r\n"
                           "\r\n"
                           "--- last changes ---\r\n";

// A history log of n lines "line 1" ... "line n", each ended by LF as the log writes them.
std::string historyOf(int n) {
    std::string log;
    for (int i = 1; i <= n; ++i) log += "line " + std::to_string(i) + "\n";
    return log;
}

// Uses CR LF where historyOf uses a bare LF, so a comparison passes only if the line ends were
// converted. Both bounds are included: 16 to 45 is 30 lines.
std::string linesFrom(int first, int last) {
    std::string text;
    for (int i = first; i <= last; ++i) text += "line " + std::to_string(i) + "\r\n";
    return text;
}

TEST(SupportText, CarriesTheLastThirtyHistoryLines) {
    struct Case {
        int lines;
        int first;
    };
    const Case cases[] = {{45, 16}, {31, 2}, {30, 1}, {1, 1}};
    for (const Case& c : cases) {
        SupportInput in = machine();
        in.historyLog = historyOf(c.lines);
        EXPECT_EQ(supportText(in), header + linesFrom(c.first, c.lines)) << c.lines << " lines";
    }
}

TEST(SupportText, MissingHistoryGivesOnlyTheHeaderLine) {
    EXPECT_EQ(supportText(machine()), header);
}

TEST(SupportText, WithoutElevationEmptyBackupAndLegacyBios) {
    SupportInput in = machine();
    in.elevated = false;
    in.backupEntryCount = 0;
    in.inventory.biosMode = "Legacy (BIOS)";
    in.inventory.secureBoot = "Not supported (Legacy BIOS)";
    in.inventory.virtualization = "Disabled";
    in.inventory.ramSpeed = "N/A";
    in.inventory.ramSlots = "N/A";
    const std::string text = supportText(in);
    // The CR LF on both sides of the searched text makes it match a whole line, not a part of one.
    EXPECT_NE(text.find("\r\nRAM: 32 GB (N/A, N/A)\r\n"), std::string::npos);
    EXPECT_NE(text.find("\r\nFirmware: Legacy (BIOS), Secure Boot: Not supported (Legacy BIOS), "
                        "Virtualization: Disabled\r\n"),
              std::string::npos);
    EXPECT_NE(text.find("\r\nAdministrator: no\r\n"), std::string::npos);
    EXPECT_NE(text.find("\r\nBacked-up registry values: 0\r\n"), std::string::npos);
}

TEST(SupportText, HistoryReadLineByLine) {
    // Windows line ends, a last line without a line feed, empty lines in between.
    EXPECT_EQ(logLines("a\r\nb\n\nc"), (std::vector<std::string_view>{"a", "b", "", "c"}));
    // A line feed ends a line and does not open another: "a\n" is one line, "\n" is one empty
    // line, and no text is no lines.
    EXPECT_EQ(logLines("a\n"), std::vector<std::string_view>{"a"});
    EXPECT_EQ(logLines("\n"), std::vector<std::string_view>{""});
    EXPECT_TRUE(logLines("").empty());

    SupportInput in = machine();
    in.historyLog = "[DRY-RUN] one\r\ntwo";
    EXPECT_EQ(supportText(in), header + "[DRY-RUN] one\r\ntwo\r\n");

    // Every line of the text ends in CR LF: no bare LF is left over from the log.
    in.historyLog = historyOf(40);
    const std::string text = supportText(in);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\n') continue;
        // i > 0 comes first because i - 1 would wrap around for a line feed at index 0.
        ASSERT_TRUE(i > 0 && text[i - 1] == '\r') << i;
    }
}

} // namespace
