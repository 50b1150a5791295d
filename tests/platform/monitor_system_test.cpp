// Monitoring's Windows side against Wine's real counters, registry, processes and files: raw
// samples, the working-set trim and the memory list purge, the identity texts, the inventory's
// readings, and the report file and history log of monitor::WindowsSystem.
#include "monitor/monitor_system.h"

#include "storage/settings.h"

#include "platform_test_support.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using testsupport::fileExists;
using testsupport::readFile;
using testsupport::writeFile;

struct TempFolder : testsupport::TempFolder {
    TempFolder() : testsupport::TempFolder(L"varnhold_mon_") {}
};

// ---- raw samples --------------------------------------------------------------------------------

// Keeps one processor busy for a while, so the machine's times move between two samples.
void spin() {
    const ULONGLONG until = GetTickCount64() + 150;
    volatile std::uint64_t sink = 0;
    while (GetTickCount64() < until)
        for (int i = 0; i < 10000; ++i) sink = sink + static_cast<std::uint64_t>(i);
}

TEST(MonitorSystem, RawSamplesHavePlausibleFiguresAndTwoGiveLoads) {
    monitor::RawSample first = readRawSample();
    ASSERT_TRUE(first.systemTimes.has_value());
    ASSERT_TRUE(first.memory.has_value());
    EXPECT_GT(first.memory->totalPhys, 0u);
    EXPECT_LE(first.memory->availPhys, first.memory->totalPhys);
    ASSERT_TRUE(first.disk.has_value());
    EXPECT_GT(first.disk->total, 0u);
    EXPECT_LE(first.disk->freeToCaller, first.disk->total);
    EXPECT_GT(first.numberOfProcessors, 0);
    EXPECT_GT(first.tickCount, 0u);
    EXPECT_TRUE(first.power.has_value());
    ASSERT_TRUE(first.processors.has_value());
    EXPECT_EQ(first.processors->size(),
              static_cast<std::size_t>(GetActiveProcessorCount(ALL_PROCESSOR_GROUPS)));
    for (const monitor::ProcessorTimes& p : *first.processors)
        EXPECT_LE(p.idle, p.kernel); // kernel includes idle
    const monitor::ProcessorTimes firstTimes = *first.systemTimes;
    const std::size_t processors = first.processors->size();

    monitor::SystemMetrics metrics;
    monitor::SamplerState sampler;
    monitor::applySample(metrics, sampler, first);
    EXPECT_EQ(metrics.cpuLoad, 0.0f);
    EXPECT_GT(metrics.ramTotalGB, 0.0f);
    EXPECT_GT(metrics.diskTotalGB, 0.0f);

    spin();
    monitor::RawSample second = readRawSample();
    ASSERT_TRUE(second.systemTimes.has_value());
    EXPECT_GT(second.systemTimes->kernel + second.systemTimes->user, firstTimes.kernel + firstTimes.user);
    EXPECT_GE(second.tickCount, first.tickCount + 150);
    monitor::applySample(metrics, sampler, second);
    EXPECT_GE(metrics.cpuLoad, 0.0f);
    EXPECT_LE(metrics.cpuLoad, 1.0f);
    ASSERT_EQ(metrics.coreLoads.size(), processors);
    for (const float load : metrics.coreLoads) {
        EXPECT_GE(load, 0.0f);
        EXPECT_LE(load, 1.0f);
    }
    // Busy for the whole interval: some processor shows it.
    EXPECT_GT(*std::max_element(metrics.coreLoads.begin(), metrics.coreLoads.end()), 0.0f);
}

// ---- quick optimize -----------------------------------------------------------------------------

TEST(MonitorSystem, TrimVisitsEveryProcessButTheIdleAndSystemOnesAndCountsSuccesses) {
    std::vector<std::uint32_t> seen;
    const std::int32_t count = trimWorkingSetsWith([&seen](std::uint32_t id) {
        seen.push_back(id);
        return id % 8 == GetCurrentProcessId() % 8; // this process and some others succeed
    });
    EXPECT_NE(std::find(seen.begin(), seen.end(), GetCurrentProcessId()), seen.end());
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 0u), 0);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 4u), 0);
    EXPECT_EQ(std::set<std::uint32_t>(seen.begin(), seen.end()).size(), seen.size());
    EXPECT_EQ(count, std::count_if(seen.begin(), seen.end(),
                                   [](std::uint32_t id) { return id % 8 == GetCurrentProcessId() % 8; }));

    // The real trim can at least open and trim this very process.
    EXPECT_GE(trimWorkingSets(), 1);
}

TEST(MonitorSystem, PurgeSendsTheTwoMemoryListCommandsInOrderWhenThePrivilegeIsHeld) {
    for (const long secondStatus : {0L, static_cast<long>(0xC0000022L) /* access denied */}) {
        SCOPED_TRACE(secondStatus);
        std::vector<std::pair<unsigned long, std::uint32_t>> commands;
        const bool purged =
            purgeMemoryListsWith([&](unsigned long infoClass, void* data, unsigned long size) {
                EXPECT_EQ(size, 4u);
                commands.emplace_back(infoClass, *static_cast<const std::uint32_t*>(data));
                return commands.size() == 2 ? secondStatus : 0L;
            });
        // Wine grants the profile privilege to the prefix's user.
        EXPECT_EQ(commands, (std::vector<std::pair<unsigned long, std::uint32_t>>{{80, 3}, {80, 4}}));
        EXPECT_EQ(purged, secondStatus == 0);
    }
    // Through ntdll itself: Wine holds the privilege and takes both commands.
    EXPECT_TRUE(purgeMemoryLists());
}

// ---- identity texts -----------------------------------------------------------------------------

TEST(MonitorSystem, NamesAreNonEmptyAndKeptOnceRead) {
    const std::string cpu = cpuName();
    EXPECT_FALSE(cpu.empty());
    EXPECT_NE(cpu.front(), ' ');
    EXPECT_NE(cpu.back(), ' ');
    EXPECT_EQ(cpuName(), cpu);
    const std::string gpu = gpuName();
    EXPECT_FALSE(gpu.empty());
    EXPECT_LT(gpu.size(), 128u);
    EXPECT_EQ(gpuName(), gpu);

    const std::string computer = computerName();
    EXPECT_FALSE(computer.empty());
    EXPECT_LE(computer.size(), 15u);
    EXPECT_FALSE(userName().empty());

    const monitor::MachineNames names = monitor::WindowsSystem().readNames();
    EXPECT_EQ(names.cpuName, cpu);
    EXPECT_EQ(names.gpuName, gpu);
    EXPECT_EQ(names.computerName, computer);
}

TEST(MonitorSystem, OsVersionTextNamesWindowsTenOrElevenByTheBuild) {
    const std::string text = osVersionText();
    std::smatch match;
    ASSERT_TRUE(std::regex_match(text, match, std::regex(R"(Windows (10|11) \(build (\d+)\))"))) << text;
    const unsigned long build = std::stoul(match[2].str());
    EXPECT_GT(build, 0u);
    EXPECT_EQ(match[1].str(), build >= 22000 ? "11" : "10");
}

// ---- inventory ----------------------------------------------------------------------------------

TEST(MonitorSystem, InventoryReadingsGiveTheRecordsTexts) {
    const monitor::InventoryReadings r = hardwareInventoryReadings();
    EXPECT_GT(r.activeProcessors, 0);
    EXPECT_GE(r.coreRecords, 0);
    EXPECT_LE(r.coreRecords, r.activeProcessors);
    ASSERT_TRUE(r.totalPhysBytes.has_value());
    EXPECT_GT(*r.totalPhysBytes, 0u);
    EXPECT_GT(r.screenWidth, 0);
    EXPECT_GT(r.screenHeight, 0);
    EXPECT_FALSE(r.locale.empty());
    EXPECT_LE(r.memory.populated, r.memory.slots);
    for (const monitor::AdapterDescription& a : r.adapters) EXPECT_LT(a.description.size(), 128u);

    const monitor::HardwareInventory inv = monitor::buildInventory(r);
    EXPECT_EQ(inv.threadCount, r.activeProcessors);
    EXPECT_GE(inv.coreCount, 1);
    EXPECT_TRUE(std::regex_match(inv.totalRam, std::regex(R"(\d+ GB)"))) << inv.totalRam;
    EXPECT_TRUE(std::regex_match(inv.display, std::regex(R"([1-9]\d* x [1-9]\d*)"))) << inv.display;
    const std::set<std::string> modes = {"UEFI", "Legacy (BIOS)", "N/A"};
    EXPECT_EQ(modes.count(inv.biosMode), 1u) << inv.biosMode;
    const std::set<std::string> secure = {"Enabled", "Disabled", "Not supported",
                                          "Not supported (Legacy BIOS)"};
    EXPECT_EQ(secure.count(inv.secureBoot), 1u) << inv.secureBoot;
    EXPECT_TRUE(inv.installDate == "N/A" ||
                std::regex_match(inv.installDate, std::regex(R"(\d{4}-\d{2}-\d{2})")))
        << inv.installDate;

    // The record is filled once and then fixed.
    EXPECT_EQ(hardwareInventory(), hardwareInventory());
    EXPECT_EQ(hardwareInventory().threadCount, r.activeProcessors);
}

TEST(MonitorSystem, SmbiosTableIsWalkedWithinItsAnnouncedLength) {
    const std::vector<std::uint8_t> table = rawSmbiosTable();
    if (table.empty()) GTEST_SKIP() << "no raw SMBIOS table in this prefix";
    ASSERT_GE(table.size(), monitor::smbiosHeaderSize);
    std::uint32_t length = 0;
    std::memcpy(&length, table.data() + 4, sizeof(length));
    EXPECT_LE(monitor::smbiosHeaderSize + length, table.size());
    const monitor::SmbiosMemory memory = smbiosMemory();
    EXPECT_EQ(memory.slots, monitor::smbiosMemory(table).slots);
    EXPECT_LE(memory.populated, memory.slots);
}

// A value under HKLM\HARDWARE\DESCRIPTION\System\BIOS for the length of a test.
class BiosValue {
public:
    BiosValue(const wchar_t* name, DWORD type, const std::wstring& data) : name_(name) {
        const auto bytes = static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t));
        made_ = RegSetKeyValueW(HKEY_LOCAL_MACHINE, key, name, type, data.c_str(), bytes) == ERROR_SUCCESS;
    }
    ~BiosValue() {
        if (made_) RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, key, name_);
    }
    bool made() const { return made_; }

private:
    static constexpr const wchar_t* key = L"HARDWARE\\DESCRIPTION\\System\\BIOS";
    const wchar_t* name_;
    bool made_ = false;
};

TEST(MonitorSystem, BiosTextsAcceptOnlyStringValues) {
    const BiosValue text(L"VarnholdTestText", REG_SZ, L"Z790 \x00c9lite");
    const BiosValue expand(L"VarnholdTestExpand", REG_EXPAND_SZ, L"1.20");
    const BiosValue multi(L"VarnholdTestMulti", REG_MULTI_SZ, std::wstring(L"ALASKA - 1072009\0", 17));
    const BiosValue longText(L"VarnholdTestLong", REG_SZ, std::wstring(600, L'x'));
    if (!text.made() || !expand.made() || !multi.made() || !longText.made())
        GTEST_SKIP() << "the BIOS key cannot be written in this prefix";
    EXPECT_EQ(biosRegText(L"VarnholdTestText"), "Z790 \xC3\x89lite");
    EXPECT_EQ(biosRegText(L"VarnholdTestExpand"), "1.20");
    EXPECT_EQ(biosRegText(L"VarnholdTestMulti"), "");
    EXPECT_EQ(biosRegText(L"VarnholdTestLong"), ""); // more than 1022 bytes
    EXPECT_EQ(biosRegText(L"VarnholdTestMissing"), "");
}

// ---- report file and history log ----------------------------------------------------------------

// report.ini in the data folder as it was, put back (or removed) at the end.
class ReportFileGuard {
public:
    ReportFileGuard() : path_(reportPath()), had_(fileExists(path_)), bytes_(had_ ? readFile(path_) : "") {}
    ~ReportFileGuard() {
        if (had_)
            writeFile(path_, bytes_);
        else
            DeleteFileW(path_.c_str());
    }

private:
    std::wstring path_;
    bool had_;
    std::string bytes_;
};

TEST(MonitorSystem, StoredRamGainIsReadBackFromTheDataFolder) {
    const ReportFileGuard guard;
    monitor::WindowsSystem system;
    const double freedBefore = system.readReport().diskFreedMB;
    system.storeRamGain(256.0);
    monitor::ReportFigures figures = system.readReport();
    EXPECT_DOUBLE_EQ(figures.lastRamGainMB, 256.0);
    EXPECT_DOUBLE_EQ(figures.diskFreedMB, freedBefore);
    EXPECT_DOUBLE_EQ(reportLastRamGainMB(), 256.0);
    system.storeRamGain(-40.0);
    EXPECT_EQ(system.readReport().lastRamGainMB, 0.0);
}

TEST(MonitorSystem, ReportAndHistoryComeFromTheGivenFolder) {
    TempFolder temp;
    monitor::WindowsSystem system(temp.path);
    EXPECT_EQ(system.readHistoryLog(), "");
    EXPECT_EQ(system.readReport().diskFreedMB, 0.0);

    writeFile(temp.file(L"report.ini"), "[report]\r\ndiskFreedKB=3072\r\nlastRamGainKB=512\r\n");
    const monitor::ReportFigures figures = system.readReport();
    EXPECT_DOUBLE_EQ(figures.diskFreedMB, 3.0);
    EXPECT_DOUBLE_EQ(figures.lastRamGainMB, 0.5);
    system.storeRamGain(1.5);
    EXPECT_DOUBLE_EQ(reportLastRamGainMB(temp.file(L"report.ini")), 1.5);

    const std::string log = "2026-12-30 10:00:01 Apply ok A\n2026-12-30 10:00:02 Apply failed B\r\nlast";
    writeFile(temp.file(L"history.log"), log);
    EXPECT_EQ(system.readHistoryLog(), log);
}

TEST(MonitorSystem, ALongHistoryLogIsReadFromItsEndAtALineStart) {
    TempFolder temp;
    std::string log(monitor::WindowsSystem::historyReadLimit, 'x');
    for (int i = 0; i < 40; ++i) log += "\nline " + std::to_string(i);
    writeFile(temp.file(L"history.log"), log);
    const std::string text = monitor::WindowsSystem(temp.path).readHistoryLog();
    EXPECT_LE(text.size(), monitor::WindowsSystem::historyReadLimit);
    EXPECT_EQ(text.rfind("line 0\n", 0), 0u) << text.substr(0, 40);
    EXPECT_EQ(text.substr(text.size() - 7), "line 39");
}

} // namespace
