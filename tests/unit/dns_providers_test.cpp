/*
 * Pins the DNS provider table and the exact text of the commands derived from it. A provider is
 * known by its index: detection turns a name server string into one, and the table lookup and the
 * provider and DNS-over-HTTPS command builders take one. The builders are only compared as
 * strings, so nothing here changes the machine's DNS settings. The last test instead runs the
 * network model's comparison as a job against a fake system.
 */
#include "network/dns_providers.h"
#include "network/network_model.h"

#include "fake_network_system.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using Commands = std::vector<std::wstring>;

TEST(DnsProviders, TableInSelectorOrder) {
    struct Row {
        const wchar_t* name;
        const wchar_t* primary;
        const wchar_t* secondary;
        const wchar_t* dohTemplate;
    };
    // The row number is the provider index, so reordering rows changes what every index in the
    // tests below means. Automatic holds empty strings, not null pointers: EXPECT_STREQ treats the
    // two as different.
    const Row rows[] = {
        {L"Automatic", L"", L"", L""},
        {L"Cloudflare", L"1.1.1.1", L"1.0.0.1", L"https://cloudflare-dns.com/dns-query"},
        {L"Google", L"8.8.8.8", L"8.8.4.4", L"https://dns.google/dns-query"},
        {L"Quad9", L"9.9.9.9", L"149.112.112.112", L"https://dns.quad9.net/dns-query"},
    };
    // Fatal on mismatch, because the loop indexes rows with this count and a larger one would read
    // past the four entries.
    ASSERT_EQ(dnsProviderCount, 4);
    for (int i = 0; i < dnsProviderCount; ++i) {
        const DnsProvider* provider = dnsProvider(i);
        // Fatal as well, since the next lines dereference the pointer.
        ASSERT_NE(provider, nullptr);
        EXPECT_STREQ(provider->name, rows[i].name);
        EXPECT_STREQ(provider->primary, rows[i].primary);
        EXPECT_STREQ(provider->secondary, rows[i].secondary);
        EXPECT_STREQ(provider->dohTemplate, rows[i].dohTemplate);
    }
    // Both ends of the range are checked: one below the first index, and 4, the first index past
    // the last row.
    EXPECT_EQ(dnsProvider(-1), nullptr);
    EXPECT_EQ(dnsProvider(4), nullptr);
}

TEST(DnsProviders, DetectFromNameServer) {
    struct Case {
        const wchar_t* nameServer;
        int expected;
    };
    const Case cases[] = {
        {L"8.8.8.8,8.8.4.4", 2},
        {L"192.168.1.1", 0},
        {L"", 0},
        {L"1.1.1.1", 1},
        {L"1.1.1.1,1.0.0.1", 1},
        {L"9.9.9.9 149.112.112.112", 3},
        {L"192.168.1.1,8.8.8.8", 0}, // another server first reads as Automatic
        {L"8.8.4.4,8.8.8.8", 0},
        {L"1.1.1.100", 1}, // only the first seven characters count
        {L"8.8.8", 0},
    };
    // All cases share this line, so the input is printed to tell which one failed.
    for (const Case& c : cases) EXPECT_EQ(detectDnsProvider(c.nameServer), c.expected) << c.nameServer;
}

TEST(DnsProviders, IPv4Addresses) {
    // Covers both limits of a part, 0 and 255, and a lone zero in the middle and at the end.
    const wchar_t* valid[] = {L"1.1.1.1", L"0.0.0.0", L"255.255.255.255", L"149.112.112.112", L"10.0.10.0"};
    // Exactly four parts are required, each a plain decimal from 0 to 255. Refused are too few or
    // too many parts, empty parts, 256, a sign, a fourth digit, a leading zero ("01") and a
    // trailing space; the text is not trimmed first.
    const wchar_t* invalid[] = {L"",          L"1.1.1",    L"abc",      L"1.1.1.1.1",
                                L"256.1.1.1", L"1..1.1",   L"1.1.1.1.", L".1.1.1.1",
                                L"01.1.1.1",  L"1.1.1.1 ", L"1.1.1.-1", L"1234.1.1.1"};
    for (const wchar_t* text : valid) EXPECT_TRUE(isIPv4Address(text)) << text;
    for (const wchar_t* text : invalid) EXPECT_FALSE(isIPv4Address(text)) << text;
}

TEST(DnsProviders, ProviderCommandLines) {
    struct Case {
        int index;
        const wchar_t* connection;
        // An empty list means the request was refused and there is nothing to run.
        Commands expected;
    };
    // Index 0 needs one command, which hands DNS back to DHCP. The others need two in this order:
    // "set ... static" replaces the whole server list, so it has to come before the "add" that
    // puts the secondary at index 2. A space in the name is fine because the name is quoted, while
    // an empty name or an index outside 0 to 3 yields no commands.
    const Case cases[] = {
        {0, L"Ethernet", {L"netsh interface ipv4 set dns name=\"Ethernet\" source=dhcp"}},
        {1,
         L"Wi-Fi 2",
         {L"netsh interface ipv4 set dns name=\"Wi-Fi 2\" static 1.1.1.1",
          L"netsh interface ipv4 add dns name=\"Wi-Fi 2\" 1.0.0.1 index=2"}},
        {2,
         L"Ethernet",
         {L"netsh interface ipv4 set dns name=\"Ethernet\" static 8.8.8.8",
          L"netsh interface ipv4 add dns name=\"Ethernet\" 8.8.4.4 index=2"}},
        {3,
         L"Ethernet",
         {L"netsh interface ipv4 set dns name=\"Ethernet\" static 9.9.9.9",
          L"netsh interface ipv4 add dns name=\"Ethernet\" 149.112.112.112 index=2"}},
        {4, L"Ethernet", {}},
        {-1, L"Ethernet", {}},
        // A name that would break out of the quotes is refused.
        {3, L"Eth\"ernet", {}},
        {0, L"Eth\" & calc & \"", {}},
        {1, L"Ethernet\r\nnetsh", {}},
        {2, L"Ether\nnet", {}},
        {0, L"", {}},
    };
    // Whole lists are compared, so a missing, extra or swapped command fails the case.
    for (const Case& c : cases)
        EXPECT_EQ(dnsProviderCommands(c.index, c.connection), c.expected) << c.index << " " << c.connection;
}

TEST(DnsProviders, CustomCommandLines) {
    struct Case {
        const wchar_t* connection;
        const wchar_t* primary;
        const wchar_t* secondary;
        Commands expected;
    };
    const Case cases[] = {
        {L"Ethernet",
         L"94.140.14.14",
         L"94.140.15.15",
         {L"netsh interface ipv4 set dns name=\"Ethernet\" static 94.140.14.14",
          L"netsh interface ipv4 add dns name=\"Ethernet\" 94.140.15.15 index=2"}},
        {L"Ethernet", L"1.1.1.1", L"abc", {L"netsh interface ipv4 set dns name=\"Ethernet\" static 1.1.1.1"}},
        {L"Ethernet", L"1.1.1.1", L"", {L"netsh interface ipv4 set dns name=\"Ethernet\" static 1.1.1.1"}},
        {L"Ethernet", L"1.1.1", L"1.0.0.1", {}},
        {L"Ethernet", L"", L"1.0.0.1", {}},
        {L"Ethernet", L"1.1.1.1 & calc", L"", {}},
        {L"Ethernet",
         L"1.1.1.1",
         L"1.0.0.1 & calc",
         {L"netsh interface ipv4 set dns name=\"Ethernet\" static 1.1.1.1"}},
        {L"Local \"Area\"", L"1.1.1.1", L"1.0.0.1", {}},
        {L"Local\nArea", L"1.1.1.1", L"1.0.0.1", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(customDnsCommands(c.connection, c.primary, c.secondary), c.expected)
            << c.connection << " / " << c.primary << " / " << c.secondary;
}

// The one-command builders signal refusal with an empty string, where the list builders above
// return an empty list. They check the connection name themselves, so calling them directly does
// not bypass the quote and line break rule.
TEST(DnsProviders, SingleCommandsRefuseUnsafeNames) {
    EXPECT_EQ(setStaticDnsCommand(L"Ethernet", L"1.1.1.1"),
              L"netsh interface ipv4 set dns name=\"Ethernet\" static 1.1.1.1");
    EXPECT_EQ(addSecondaryDnsCommand(L"Ethernet", L"1.0.0.1"),
              L"netsh interface ipv4 add dns name=\"Ethernet\" 1.0.0.1 index=2");
    EXPECT_EQ(setStaticDnsCommand(L"a\"b", L"1.1.1.1"), L"");
    EXPECT_EQ(addSecondaryDnsCommand(L"a\nb", L"1.0.0.1"), L"");
}

TEST(DnsProviders, DnsOverHttpsCommandLines) {
    struct Case {
        int index;
        bool enable;
        const wchar_t* expected;
    };
    // Both of a provider's addresses go into one PowerShell call, primary first, and every
    // statement ends in "; ", including the last one before the closing quote. Adding repeats the
    // same template for each address; removing needs only the address. Automatic has no template,
    // so index 0 gives an empty string both ways, as does index 4.
    const Case cases[] = {
        {1, true,
         L"powershell.exe -NoProfile -ExecutionPolicy Bypass -Command \""
         L"Add-DnsClientDohServerAddress -ServerAddress '1.1.1.1' -DohTemplate "
         L"'https://cloudflare-dns.com/dns-query' -AllowFallbackToUdp $false -AutoUpgrade $true "
         L"-ErrorAction SilentlyContinue; "
         L"Add-DnsClientDohServerAddress -ServerAddress '1.0.0.1' -DohTemplate "
         L"'https://cloudflare-dns.com/dns-query' -AllowFallbackToUdp $false -AutoUpgrade $true "
         L"-ErrorAction SilentlyContinue; \""},
        {1, false,
         L"powershell.exe -NoProfile -ExecutionPolicy Bypass -Command \""
         L"Remove-DnsClientDohServerAddress -ServerAddress '1.1.1.1' -ErrorAction SilentlyContinue; "
         L"Remove-DnsClientDohServerAddress -ServerAddress '1.0.0.1' -ErrorAction SilentlyContinue; \""},
        {2, true,
         L"powershell.exe -NoProfile -ExecutionPolicy Bypass -Command \""
         L"Add-DnsClientDohServerAddress -ServerAddress '8.8.8.8' -DohTemplate "
         L"'https://dns.google/dns-query' -AllowFallbackToUdp $false -AutoUpgrade $true "
         L"-ErrorAction SilentlyContinue; "
         L"Add-DnsClientDohServerAddress -ServerAddress '8.8.4.4' -DohTemplate "
         L"'https://dns.google/dns-query' -AllowFallbackToUdp $false -AutoUpgrade $true "
         L"-ErrorAction SilentlyContinue; \""},
        {3, true,
         L"powershell.exe -NoProfile -ExecutionPolicy Bypass -Command \""
         L"Add-DnsClientDohServerAddress -ServerAddress '9.9.9.9' -DohTemplate "
         L"'https://dns.quad9.net/dns-query' -AllowFallbackToUdp $false -AutoUpgrade $true "
         L"-ErrorAction SilentlyContinue; "
         L"Add-DnsClientDohServerAddress -ServerAddress '149.112.112.112' -DohTemplate "
         L"'https://dns.quad9.net/dns-query' -AllowFallbackToUdp $false -AutoUpgrade $true "
         L"-ErrorAction SilentlyContinue; \""},
        {3, false,
         L"powershell.exe -NoProfile -ExecutionPolicy Bypass -Command \""
         L"Remove-DnsClientDohServerAddress -ServerAddress '9.9.9.9' -ErrorAction SilentlyContinue; "
         L"Remove-DnsClientDohServerAddress -ServerAddress '149.112.112.112' -ErrorAction SilentlyContinue; "
         L"\""},
        {0, true, L""},
        {0, false, L""},
        {4, true, L""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dnsOverHttpsCommand(c.index, c.enable), c.expected) << c.index << " " << c.enable;
    EXPECT_EQ(dnsOverHttpsLimitMs, 30000u);
}

// The comparison probes the four addresses the model is given, in order, and keeps the names of
// the list: the end-to-end tests' program compares four loopback addresses this way.
TEST(DnsProviders, ComparisonProbesTheAddressesItIsGiven) {
    // Declared before the service and the model, so it is destroyed last and outlives the jobs
    // that call into it.
    testfake::NetworkSystem fake;
    jobs::JobService service;
    {
        const network::ProbeTargets targets{"127.0.0.1",
                                            {"127.0.0.1", "127.0.0.2", "127.0.0.3", "127.0.0.4"}};
        network::Model model(fake, service, targets);
        fake.addressAnswers = {{"127.0.0.1", 3}, {"127.0.0.2", 0}, {"127.0.0.4", 11}}; // .3 fails
        ASSERT_TRUE(model.startCompare());
        // The job must be done before the tick below, which is where the model takes in its
        // results.
        ASSERT_TRUE(testfake::settle(service));
        model.tick(0.0);
        // Results keep the position of their address: the failed third probe leaves -1 in its slot
        // and 11 stays fourth.
        EXPECT_EQ(model.compareResults(), (std::array<std::int32_t, 4>{3, 0, -1, 11}));
        EXPECT_EQ(fake.probedAddresses,
                  (std::vector<std::string>{"127.0.0.1", "127.0.0.2", "127.0.0.3", "127.0.0.4"}));
    }
    // Comes after the inner block, so the model is already destroyed while the service it refers
    // to still exists.
    service.shutdown(std::chrono::milliseconds(20000));
}

} // namespace
