// The DNS configuration remembered before the network page's first change and put back, on the
// real registry of the prefix with the commands recorded through the runner's seam:
//   - a static configuration and a DHCP one are remembered before a custom change, a provider
//     change and a DNS over HTTPS change, and only the first configuration is kept;
//   - "Restore" (the network system's restore) and --restore (the command line's) run exactly the
//     commands that put them back and forget what they put back;
//   - a file that is not the program's (planted text, a hard link, too large) runs nothing;
//   - dns_memory_saver.exe saving in a loop and killed at many moments leaves one whole save.
#include "app/command_line.h"
#include "network/adapters.h"
#include "network/dns_memory.h"
#include "network/dns_providers.h"
#include "network/network_system.h"
#include "network/network_tweaks.h"
#include "tests/programs/dns_memory_sets.h"

#include "../unit/fake_tweaks_system.h"
#include "platform_test_support.h"
#include "raw_registry.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

using testsupport::deleteTree;
using testsupport::rawSetString;

using testsupport::exeFolder;
using testsupport::fileExists;
using testsupport::readFile;
using testsupport::writeFile;

const std::wstring connectionsKey =
    L"SYSTEM\\CurrentControlSet\\Control\\Network\\{4D36E972-E325-11CE-BFC1-08002BE10318}";
const std::wstring interfacesKey = L"SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters\\Interfaces";

// The office adapter has its company's static servers, the Wi-Fi one takes DHCP's.
const std::string officeGuid = "{7A2E3C70-2D4A-4E8F-9A01-0C1D2E3F4B61}";
const std::string wifiGuid = "{7A2E3C70-2D4A-4E8F-9A01-0C1D2E3F4B62}";
const std::string goneGuid = "{7A2E3C70-2D4A-4E8F-9A01-0C1D2E3F4B63}";

std::wstring wide(const std::string& ascii) {
    return std::wstring(ascii.begin(), ascii.end());
}

struct RecordedCommand {
    std::wstring command;
    unsigned long limitMs;
};
std::vector<RecordedCommand> recorded;
std::wstring failWhenContains;

bool recordingRunner(const std::wstring& command, unsigned long limitMs) noexcept {
    recorded.push_back({command, limitMs});
    return failWhenContains.empty() || command.find(failWhenContains) == std::wstring::npos;
}

std::vector<AdapterRecord> adapterList;
std::vector<AdapterRecord> listedAdapters() noexcept {
    return adapterList;
}

std::vector<std::wstring> commands() {
    std::vector<std::wstring> out;
    for (const RecordedCommand& r : recorded) out.push_back(r.command);
    return out;
}

const std::string header = "varnhold-dns-original 1\n";
const std::string officeLine = "adapter " + officeGuid + " static 10.20.0.53 10.20.0.54\n";
const std::string wifiLine = "adapter " + wifiGuid + " dhcp\n";

const std::vector<std::wstring> putBackOffice = {
    L"netsh interface ipv4 set dns name=\"Office LAN\" static 10.20.0.53",
    L"netsh interface ipv4 add dns name=\"Office LAN\" 10.20.0.54 index=2"};
const std::wstring putBackWifi = L"netsh interface ipv4 set dns name=\"Wi-Fi\" source=dhcp";

class DnsMemoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        rawSetString(connectionsKey + L"\\" + wide(officeGuid) + L"\\Connection", L"Name", L"Office LAN");
        rawSetString(connectionsKey + L"\\" + wide(wifiGuid) + L"\\Connection", L"Name", L"Wi-Fi");
        rawSetString(interfacesKey + L"\\" + wide(officeGuid), L"NameServer", L"10.20.0.53,10.20.0.54");
        rawSetString(interfacesKey + L"\\" + wide(wifiGuid), L"NameServer", L"");
        recorded.clear();
        failWhenContains.clear();
        // The office adapter is the active one (first with a gateway).
        adapterList = {{"Intel(R) Ethernet Connection I219-V", "10.20.1.5", "10.20.0.1", officeGuid},
                       {"Intel(R) Wi-Fi 6 AX201", "192.168.1.5", "192.168.1.1", wifiGuid}};
        setNetworkCommandRunner(&recordingRunner);
        setAdapterListSource(&listedAdapters);
        network::setDnsMemoryPath(path);
    }
    void TearDown() override {
        network::setDnsMemoryPath({});
        setNetworkCommandRunner(nullptr);
        setAdapterListSource(nullptr);
        for (const std::string& guid : {officeGuid, wifiGuid, goneGuid}) {
            deleteTree(connectionsKey + L"\\" + wide(guid));
            deleteTree(interfacesKey + L"\\" + wide(guid));
        }
    }
    // What a change writes: the adapter's servers are the new ones afterwards.
    void adaptersNowOn(const wchar_t* servers) {
        for (const std::string& guid : {officeGuid, wifiGuid})
            rawSetString(interfacesKey + L"\\" + wide(guid), L"NameServer", servers);
    }

    testsupport::TempFolder folder{L"varnhold_dns_memory_"};
    const std::wstring path = folder.file(L"dns_original.txt");
};

TEST_F(DnsMemoryTest, AStaticAndADhcpConfigurationAreRememberedBeforeTheFirstChangeOnly) {
    ASSERT_FALSE(fileExists(path));
    EXPECT_FALSE(network::dnsRemembered());
    EXPECT_TRUE(setCustomDns("1.1.1.1", "1.0.0.1"));
    // Remembering runs nothing: the commands are the change's own.
    EXPECT_EQ(commands(),
              (std::vector<std::wstring>{L"netsh interface ipv4 set dns name=\"Office LAN\" static 1.1.1.1",
                                         L"netsh interface ipv4 add dns name=\"Office LAN\" 1.0.0.1 index=2",
                                         L"netsh interface ipv4 set dns name=\"Wi-Fi\" static 1.1.1.1",
                                         L"netsh interface ipv4 add dns name=\"Wi-Fi\" 1.0.0.1 index=2"}));
    EXPECT_EQ(readFile(path), header + officeLine + wifiLine);
    EXPECT_TRUE(network::dnsRemembered());

    // Later changes (the provider on the active adapter, Automatic, another custom pair) find
    // the program's own servers: what was there first stays remembered.
    adaptersNowOn(L"1.1.1.1,1.0.0.1");
    EXPECT_TRUE(setDnsProvider(2));
    EXPECT_TRUE(setDnsProvider(0));
    EXPECT_TRUE(setCustomDns("9.9.9.9", ""));
    EXPECT_EQ(readFile(path), header + officeLine + wifiLine);

    // DNS over HTTPS: the switch's state before its first change, once per provider.
    EXPECT_TRUE(setDnsOverHttps(3, true));
    EXPECT_TRUE(setDnsOverHttps(3, false));
    EXPECT_TRUE(setDnsOverHttps(3, true));
    EXPECT_EQ(readFile(path), header + officeLine + wifiLine + "doh 3 off\n");
}

TEST_F(DnsMemoryTest, AProviderChangeRemembersTheActiveAdapterOnly) {
    EXPECT_TRUE(setDnsProvider(1));
    EXPECT_EQ(readFile(path), header + officeLine);
    // Without an active adapter ("Ethernet") there is nothing known to remember.
    adapterList.clear();
    DeleteFileW(path.c_str());
    EXPECT_TRUE(setDnsProvider(1));
    EXPECT_FALSE(fileExists(path));
}

// Restore on the settings page and the provider card (the network system's restore) and
// --restore run the same exact commands and forget what they put back.
TEST_F(DnsMemoryTest, RestoreAndTheCommandLineRestorePutBackExactlyWhatWasThere) {
    const std::vector<std::wstring> expected = {putBackOffice[0], putBackOffice[1], putBackWifi,
                                                dnsOverHttpsCommand(1, false)};
    for (const bool commandLine : {false, true}) {
        SCOPED_TRACE(commandLine ? "--restore" : "Restore");
        adaptersNowOn(L"");
        rawSetString(interfacesKey + L"\\" + wide(officeGuid), L"NameServer", L"10.20.0.53 10.20.0.54");
        ASSERT_TRUE(setCustomDns("8.8.8.8", "8.8.4.4"));
        ASSERT_TRUE(setDnsOverHttps(1, true));
        adaptersNowOn(L"8.8.8.8,8.8.4.4");
        recorded.clear();
        if (commandLine) {
            testfake::TweaksSystem tweaks;
            const std::unique_ptr<cli::ExtraOriginals> dns = cli::makeWindowsDnsOriginals();
            int code = -1;
            ASSERT_TRUE(cli::runRequest(cli::parseArguments({L"Varnhold.exe", L"--restore"}), tweaks, tweaks,
                                        code, nullptr, nullptr, dns.get()));
            EXPECT_EQ(code, cli::exitSuccess);
        } else {
            EXPECT_TRUE(network::WindowsSystem().restoreRememberedDns());
        }
        EXPECT_EQ(commands(), expected);
        for (std::size_t i = 0; i < recorded.size(); ++i)
            EXPECT_EQ(recorded[i].limitMs, i < 3 ? 15000u : 30000u) << i;
        EXPECT_FALSE(fileExists(path));
        EXPECT_FALSE(network::dnsRemembered());
        recorded.clear();
        EXPECT_EQ(network::restoreRememberedDns(), (network::DnsRestoreOutcome{0, 0}));
        EXPECT_TRUE(recorded.empty());
    }
}

// What could not be put back stays remembered for the next restore; an adapter that is not on the
// machine now (unplugged) is left alone and kept.
TEST_F(DnsMemoryTest, WhatCouldNotBePutBackStaysRemembered) {
    ASSERT_NO_FATAL_FAILURE(
        writeFile(path, header + officeLine + wifiLine + "adapter " + goneGuid + " dhcp\n"));
    failWhenContains = L"\"Wi-Fi\"";
    EXPECT_EQ(network::restoreRememberedDns(), (network::DnsRestoreOutcome{1, 2}));
    EXPECT_EQ(commands(), (std::vector<std::wstring>{putBackOffice[0], putBackOffice[1], putBackWifi}));
    EXPECT_EQ(readFile(path), header + wifiLine + "adapter " + goneGuid + " dhcp\n");

    recorded.clear();
    failWhenContains.clear();
    EXPECT_FALSE(network::WindowsSystem().restoreRememberedDns()); // the unplugged one is left
    EXPECT_EQ(commands(), (std::vector<std::wstring>{putBackWifi}));
    EXPECT_EQ(readFile(path), header + "adapter " + goneGuid + " dhcp\n");
}

// Nothing in a file that the program did not write reaches a command line, and a change leaves
// such a file alone.
TEST_F(DnsMemoryTest, AFileThatIsNotTheProgramsRunsNothing) {
    std::string large = header;
    while (large.size() <= network::dnsMemoryLimitBytes) large += officeLine;
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"an address with a command after it",
         header + "adapter " + officeGuid + " static 10.20.0.53&calc.exe\n"},
        {"a connection name in place of a GUID", header + "adapter Office\" LAN dhcp\n"},
        {"too large", large},
        {"another program's text", "[dns]\r\nOffice LAN=1.1.1.1\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(writeFile(path, c.text));
        EXPECT_FALSE(network::dnsRemembered());
        recorded.clear();
        ASSERT_TRUE(setDnsProvider(1));
        EXPECT_EQ(readFile(path), c.text); // not taken over by the change
        recorded.clear();
        EXPECT_EQ(network::restoreRememberedDns(), (network::DnsRestoreOutcome{0, 0}));
        EXPECT_TRUE(recorded.empty());
        EXPECT_FALSE(fileExists(path)); // forgotten
    }

    // A hard link planted at the name, to a file of the user's holding the program's own text.
    const std::wstring victim = folder.file(L"victim.txt");
    const std::string precious = header + officeLine;
    ASSERT_NO_FATAL_FAILURE(writeFile(victim, precious));
    ASSERT_TRUE(CreateHardLinkW(path.c_str(), victim.c_str(), nullptr)) << GetLastError();
    EXPECT_FALSE(network::dnsRemembered());
    recorded.clear();
    EXPECT_EQ(network::restoreRememberedDns(), (network::DnsRestoreOutcome{0, 0}));
    EXPECT_TRUE(recorded.empty());
    EXPECT_EQ(readFile(victim), precious);
}

// ---- Killed in the middle of saves ----

// dns_memory_saver.exe saving to `path`, killed in the middle of its saves
// (testsupport::killSaverMidway).
bool saveAndKill(const std::wstring& path, int round) {
    return testsupport::killSaverMidway(L"dns_memory_saver.exe", L"\"" + path + L"\"", round);
}

TEST_F(DnsMemoryTest, AKillAtAnyMomentOfASaveLeavesTheOldFileOrTheNewOne) {
    const network::DnsMemory a = dnsmemorysets::memorySet(0);
    const network::DnsMemory b = dnsmemorysets::memorySet(1);
    ASSERT_NE(a, b);
    ASSERT_TRUE(network::saveDnsMemory(path, a));
    for (int round = 0; round < 24; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(saveAndKill(path, round));
        const network::LoadedDnsMemory loaded = network::loadDnsMemory(path);
        ASSERT_EQ(loaded.state, network::DnsMemoryState::Loaded) << readFile(path);
        EXPECT_TRUE(loaded.memory == a || loaded.memory == b) << readFile(path);
    }
}

} // namespace
