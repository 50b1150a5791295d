#include "network/adapters.h"
#include "network/dns_memory.h"
#include "network/network_system.h"
#include "network/network_tweaks.h"

#include "platform_test_support.h"
#include "raw_registry.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using testsupport::deleteTree;
using testsupport::keyExists;
using testsupport::rawSetString;

const std::wstring connectionsKey =
    L"SYSTEM\\CurrentControlSet\\Control\\Network\\{4D36E972-E325-11CE-BFC1-08002BE10318}";
const std::wstring interfacesKey = L"SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters\\Interfaces";

// Three adapters of the test: one named "Wi-Fi 2" in the registry, one whose name would break
// the quotes, one without a stored name ("Ethernet").
const std::string wifiGuid = "{5B1E3C70-2D4A-4E8F-9A01-0C1D2E3F4A51}";
const std::string unsafeGuid = "{5B1E3C70-2D4A-4E8F-9A01-0C1D2E3F4A52}";
const std::string unnamedGuid = "{5B1E3C70-2D4A-4E8F-9A01-0C1D2E3F4A53}";
const std::wstring wifiName = L"\"Wi-Fi 2\"";
const std::wstring ethernetName = L"\"Ethernet\"";

// --- seams -----------------------------------------------------------------------------------

struct RecordedCommand {
    std::wstring command;
    unsigned long limitMs;
};
std::vector<RecordedCommand> recorded;
// The runner fails every command that contains this text (none when empty).
std::wstring failWhenContains;
bool runnerAnswer = true;

bool recordingRunner(const std::wstring& command, unsigned long limitMs) noexcept {
    recorded.push_back({command, limitMs});
    if (!failWhenContains.empty() && command.find(failWhenContains) != std::wstring::npos) return false;
    return runnerAnswer;
}

std::vector<AdapterRecord> adapterList;
std::vector<AdapterRecord> listedAdapters() noexcept {
    return adapterList;
}

AdapterRecord adapter(const std::string& guid, const std::string& gateway,
                      const std::string& description = "Intel(R) Ethernet Connection I219-V") {
    return AdapterRecord{description, "192.168.1.5", gateway, guid};
}

std::vector<std::wstring> commands() {
    std::vector<std::wstring> out;
    for (const RecordedCommand& r : recorded) out.push_back(r.command);
    return out;
}

class NetworkDnsTest : public ::testing::Test {
protected:
    void SetUp() override {
        hadConnections_ = keyExists(connectionsKey);
        rawSetString(connectionsKey + L"\\" + std::wstring(wifiGuid.begin(), wifiGuid.end()) +
                         L"\\Connection",
                     L"Name", L"Wi-Fi 2");
        rawSetString(connectionsKey + L"\\" + std::wstring(unsafeGuid.begin(), unsafeGuid.end()) +
                         L"\\Connection",
                     L"Name", L"Wi-Fi \" & calc");
        recorded.clear();
        failWhenContains.clear();
        runnerAnswer = true;
        adapterList.clear();
        setNetworkCommandRunner(&recordingRunner);
        setAdapterListSource(&listedAdapters);
        // The changes remember the adapters' configuration: in a folder of the test's own.
        network::setDnsMemoryPath(memoryFolder_.file(L"dns_original.txt"));
    }
    void TearDown() override {
        network::setDnsMemoryPath({});
        setNetworkCommandRunner(nullptr);
        setAdapterListSource(nullptr);
        for (const std::string& guid : {wifiGuid, unsafeGuid, unnamedGuid}) {
            const std::wstring wide(guid.begin(), guid.end());
            deleteTree(connectionsKey + L"\\" + wide);
            deleteTree(interfacesKey + L"\\" + wide);
        }
        if (!hadConnections_) deleteTree(connectionsKey);
    }

private:
    bool hadConnections_ = false;
    testsupport::TempFolder memoryFolder_{L"varnhold_dns_commands_"};
};

// --- the provider selector -------------------------------------------------------------------

TEST_F(NetworkDnsTest, ProviderCommandsOnTheActiveAdapter) {
    struct Case {
        int index;
        std::vector<AdapterRecord> adapters;
        std::vector<std::wstring> expected;
    };
    const Case cases[] = {
        {3,
         {adapter(wifiGuid, "192.168.1.1")},
         {L"netsh interface ipv4 set dns name=\"Wi-Fi 2\" static 9.9.9.9",
          L"netsh interface ipv4 add dns name=\"Wi-Fi 2\" 149.112.112.112 index=2"}},
        {1,
         {adapter(unnamedGuid, "10.0.0.1")},
         {L"netsh interface ipv4 set dns name=\"Ethernet\" static 1.1.1.1",
          L"netsh interface ipv4 add dns name=\"Ethernet\" 1.0.0.1 index=2"}},
        // No active adapter at all: the name netsh knows best.
        {2,
         {},
         {L"netsh interface ipv4 set dns name=\"Ethernet\" static 8.8.8.8",
          L"netsh interface ipv4 add dns name=\"Ethernet\" 8.8.4.4 index=2"}},
        {0,
         {adapter(wifiGuid, "192.168.1.1")},
         {L"netsh interface ipv4 set dns name=\"Wi-Fi 2\" source=dhcp"}},
        // The active adapter is the one with a gateway that is not virtual, not the first one.
        {0,
         {adapter(unsafeGuid, "10.8.0.1", "TAP-Windows Adapter V9"), adapter(wifiGuid, "192.168.1.1")},
         {L"netsh interface ipv4 set dns name=\"Wi-Fi 2\" source=dhcp"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        adapterList = c.adapters;
        for (const bool answer : {true, false}) {
            recorded.clear();
            runnerAnswer = answer;
            EXPECT_EQ(setDnsProvider(c.index), answer);
            // The secondary is added whatever the first command gave.
            EXPECT_EQ(commands(), c.expected);
            for (const RecordedCommand& r : recorded) EXPECT_EQ(r.limitMs, 15000u);
        }
    }
}

TEST_F(NetworkDnsTest, ProviderResultIsTheFirstCommandsOnly) {
    adapterList = {adapter(wifiGuid, "192.168.1.1")};
    failWhenContains = L" add dns ";
    EXPECT_TRUE(setDnsProvider(3));
    failWhenContains = L" set dns ";
    EXPECT_FALSE(setDnsProvider(3));
    EXPECT_EQ(recorded.size(), 4u);
}

TEST_F(NetworkDnsTest, ProviderRefusedWithoutAnyCommand) {
    adapterList = {adapter(wifiGuid, "192.168.1.1")};
    for (const int index : {4, -1, 100}) EXPECT_FALSE(setDnsProvider(index)) << index;
    // A connection name holding a double quote would end the quoted name early.
    adapterList = {adapter(unsafeGuid, "192.168.1.1")};
    for (const int index : {0, 1, 2, 3}) EXPECT_FALSE(setDnsProvider(index)) << index;
    EXPECT_TRUE(recorded.empty());
}

// --- custom addresses --------------------------------------------------------------------------

TEST_F(NetworkDnsTest, CustomDnsOnEveryAdapterWithAGateway) {
    const std::wstring setWifi = L"netsh interface ipv4 set dns name=" + wifiName + L" static 1.1.1.1";
    const std::wstring addWifi = L"netsh interface ipv4 add dns name=" + wifiName + L" 9.9.9.9 index=2";
    const std::wstring setEthernet =
        L"netsh interface ipv4 set dns name=" + ethernetName + L" static 1.1.1.1";
    const std::wstring addEthernet =
        L"netsh interface ipv4 add dns name=" + ethernetName + L" 9.9.9.9 index=2";
    // The adapter in the middle has no usable gateway: it is skipped whatever its name.
    const std::vector<AdapterRecord> three = {adapter(wifiGuid, "192.168.1.1"),
                                              adapter(unsafeGuid, "0.0.0.0"),
                                              adapter(unnamedGuid, "10.0.0.1", "Hyper-V Virtual Ethernet")};
    struct Case {
        const char* name;
        std::vector<AdapterRecord> adapters;
        std::string primary, secondary;
        std::wstring failing; // commands holding this fail
        bool result;
        std::vector<std::wstring> expected;
    };
    const Case cases[] = {
        {"both addresses",
         three,
         "1.1.1.1",
         "9.9.9.9",
         L"",
         true,
         {setWifi, addWifi, setEthernet, addEthernet}},
        {"no secondary", three, "1.1.1.1", "", L"", true, {setWifi, setEthernet}},
        {"secondary not an address", three, "1.1.1.1", "abc", L"", true, {setWifi, setEthernet}},
        {"secondary not ASCII", three, "1.1.1.1", "9.9.9.9\xC2\xA0", L"", true, {setWifi, setEthernet}},
        {"primary too short", three, "1.1.1", "9.9.9.9", L"", false, {}},
        {"primary empty", three, "", "9.9.9.9", L"", false, {}},
        {"primary with a leading zero", three, "01.1.1.1", "", L"", false, {}},
        {"primary not ASCII", three, "1.1.1.\xD9\xA1", "", L"", false, {}},
        {"primary with a stray byte", three, std::string("1.1.1.1\0", 8), "", L"", false, {}},
        // A failed set skips that adapter's add; another adapter that took it makes it a success.
        {"first set fails",
         three,
         "1.1.1.1",
         "9.9.9.9",
         L"\"Wi-Fi 2\" static",
         true,
         {setWifi, setEthernet, addEthernet}},
        {"every set fails", three, "1.1.1.1", "9.9.9.9", L" static ", false, {setWifi, setEthernet}},
        {"only a 0.0.0.0 gateway", {adapter(wifiGuid, "0.0.0.0")}, "1.1.1.1", "9.9.9.9", L"", false, {}},
        {"no gateway at all", {adapter(wifiGuid, "")}, "1.1.1.1", "9.9.9.9", L"", false, {}},
        {"no adapters", {}, "1.1.1.1", "9.9.9.9", L"", false, {}},
        // A name that cannot stand in quotes is refused for its adapter only.
        {"unsafe name",
         {adapter(unsafeGuid, "192.168.1.1"), adapter(wifiGuid, "192.168.1.1")},
         "1.1.1.1",
         "9.9.9.9",
         L"",
         true,
         {setWifi, addWifi}},
        {"unsafe name only", {adapter(unsafeGuid, "192.168.1.1")}, "1.1.1.1", "9.9.9.9", L"", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recorded.clear();
        adapterList = c.adapters;
        failWhenContains = c.failing;
        EXPECT_EQ(setCustomDns(c.primary, c.secondary), c.result);
        EXPECT_EQ(commands(), c.expected);
        for (const RecordedCommand& r : recorded) EXPECT_EQ(r.limitMs, 15000u);
    }
}

// --- DNS over HTTPS, the flush and the system interface -------------------------------------

TEST_F(NetworkDnsTest, DnsOverHttpsIsOnePowerShellCall) {
    const std::wstring enableCloudflare =
        L"powershell.exe -NoProfile -ExecutionPolicy Bypass -Command \""
        L"Add-DnsClientDohServerAddress -ServerAddress '1.1.1.1' -DohTemplate "
        L"'https://cloudflare-dns.com/dns-query' -AllowFallbackToUdp $false -AutoUpgrade $true "
        L"-ErrorAction SilentlyContinue; "
        L"Add-DnsClientDohServerAddress -ServerAddress '1.0.0.1' -DohTemplate "
        L"'https://cloudflare-dns.com/dns-query' -AllowFallbackToUdp $false -AutoUpgrade $true "
        L"-ErrorAction SilentlyContinue; \"";
    const std::wstring disableQuad9 = L"powershell.exe -NoProfile -ExecutionPolicy Bypass -Command \""
                                      L"Remove-DnsClientDohServerAddress -ServerAddress '9.9.9.9' "
                                      L"-ErrorAction SilentlyContinue; "
                                      L"Remove-DnsClientDohServerAddress -ServerAddress '149.112.112.112' "
                                      L"-ErrorAction SilentlyContinue; \"";
    adapterList = {adapter(wifiGuid, "192.168.1.1")}; // the adapters' servers are not touched
    for (const bool answer : {true, false}) {
        recorded.clear();
        runnerAnswer = answer;
        EXPECT_EQ(setDnsOverHttps(1, true), answer);
        EXPECT_EQ(setDnsOverHttps(3, false), answer);
        ASSERT_EQ(recorded.size(), 2u);
        EXPECT_EQ(recorded[0].command, enableCloudflare);
        EXPECT_EQ(recorded[1].command, disableQuad9);
        EXPECT_EQ(recorded[0].limitMs, 30000u);
        EXPECT_EQ(recorded[1].limitMs, 30000u);
    }
    recorded.clear();
    for (const int index : {0, 4, -1}) {
        EXPECT_FALSE(setDnsOverHttps(index, true)) << index;
        EXPECT_FALSE(setDnsOverHttps(index, false)) << index;
    }
    EXPECT_TRUE(recorded.empty());
}

TEST_F(NetworkDnsTest, FlushRunsIpconfig) {
    for (const bool answer : {true, false}) {
        recorded.clear();
        runnerAnswer = answer;
        EXPECT_EQ(flushDnsCache(), answer);
        ASSERT_EQ(recorded.size(), 1u);
        EXPECT_EQ(recorded[0].command, L"ipconfig /flushdns");
        EXPECT_EQ(recorded[0].limitMs, 15000u);
    }
}

TEST_F(NetworkDnsTest, WindowsSystemReachesTheSameCommands) {
    adapterList = {adapter(wifiGuid, "192.168.1.1")};
    network::WindowsSystem windows;
    network::System& system = windows;
    EXPECT_TRUE(system.setDnsProvider(0));
    EXPECT_TRUE(system.setCustomDns("8.8.8.8", ""));
    EXPECT_TRUE(system.setDnsOverHttps(2, false));
    EXPECT_TRUE(system.flushDnsCache());
    EXPECT_TRUE(system.applyNetworkTweak(0, true));
    const std::vector<std::wstring> expected = {
        L"netsh interface ipv4 set dns name=\"Wi-Fi 2\" source=dhcp",
        L"netsh interface ipv4 set dns name=\"Wi-Fi 2\" static 8.8.8.8",
        L"powershell.exe -NoProfile -ExecutionPolicy Bypass -Command \"Remove-DnsClientDohServerAddress "
        L"-ServerAddress '8.8.8.8' -ErrorAction SilentlyContinue; Remove-DnsClientDohServerAddress "
        L"-ServerAddress '8.8.4.4' -ErrorAction SilentlyContinue; \"",
        L"ipconfig /flushdns",
        L"netsh int tcp set global autotuninglevel=normal",
    };
    EXPECT_EQ(commands(), expected);
}

// --- detection and the connection card -------------------------------------------------------

TEST_F(NetworkDnsTest, DetectionReadsTheActiveAdaptersNameServer) {
    const std::wstring key = interfacesKey + L"\\" + std::wstring(wifiGuid.begin(), wifiGuid.end());
    adapterList = {adapter(wifiGuid, "192.168.1.1")};
    EXPECT_EQ(detectDnsProvider(), 0); // no key
    struct Case {
        const wchar_t* nameServer;
        int provider;
    };
    const Case cases[] = {
        {L"8.8.8.8 8.8.4.4", 2},
        {L"1.1.1.1,1.0.0.1", 1},
        {L"9.9.9.9", 3},
        {L"192.168.1.1", 0},
        {L"", 0},
        {L"1.0.0.1,1.1.1.1", 0},
        {L"8.8.8.", 0},
        {L"10.1.1.1,8.8.8.8", 0},
    };
    for (const Case& c : cases) {
        rawSetString(key, L"NameServer", c.nameServer);
        EXPECT_EQ(detectDnsProvider(), c.provider) << c.nameServer;
    }
    rawSetString(key, L"NameServer", L"9.9.9.9");
    EXPECT_EQ(detectDnsProvider(), 3);
    // The model's system reads the same value.
    network::WindowsSystem windows;
    EXPECT_EQ(static_cast<network::System&>(windows).detectDnsProvider(), 3);
    rawSetString(key, L"NameServer", L"8.8.8.8");
    EXPECT_EQ(static_cast<network::System&>(windows).detectDnsProvider(), 2);
    // Without an active adapter there is nothing to read.
    adapterList = {adapter(wifiGuid, "192.168.1.1")};
    adapterList[0].address = "0.0.0.0";
    EXPECT_EQ(detectDnsProvider(), 0);
    adapterList.clear();
    EXPECT_EQ(detectDnsProvider(), 0);
    EXPECT_TRUE(recorded.empty());
}

TEST_F(NetworkDnsTest, ConnectionTextsOfTheActiveAdapter) {
    adapterList = {adapter(wifiGuid, "192.168.1.1", "Intel(R) Wi-Fi 6 AX201")};
    network::ConnectionTexts texts = connectionTexts();
    EXPECT_EQ(texts.adapter, "Intel(R) Wi-Fi 6 AX201");
    EXPECT_EQ(texts.address, "192.168.1.5");
    EXPECT_EQ(texts.gateway, "192.168.1.1");

    adapterList = {adapter(wifiGuid, "0.0.0.0", "Hyper-V Virtual Ethernet")};
    texts = connectionTexts();
    EXPECT_EQ(texts.adapter, "Hyper-V Virtual Ethernet");
    EXPECT_EQ(texts.address, "192.168.1.5");
    EXPECT_EQ(texts.gateway, "-");

    adapterList.clear();
    network::WindowsSystem windows;
    texts = static_cast<network::System&>(windows).connectionTexts();
    EXPECT_EQ(texts.adapter, "Unknown");
    EXPECT_EQ(texts.address, "");
    EXPECT_EQ(texts.gateway, "-");
}

} // namespace
