/*
 * Checks the text record of each adapter's DNS servers and the commands that put them back.
 * Addresses are checked as literals, a name server value becomes an adapter record, and records
 * are written to text, parsed again and turned into netsh commands. The same rule runs through all
 * the steps: input that doesn't fit exactly gives no result at all, never a partial one. The tests
 * call plain functions and share only two adapter GUIDs, so they can run in any order.
 */
#include "network/dns_memory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using network::AdapterDns;
using network::DnsMemory;

// The two differ only in the last digit, so they are valid but distinct adapters.
const std::string guidA = "{5B1E3C70-2D4A-4E8F-9A01-0C1D2E3F4A51}";
const std::string guidB = "{5B1E3C70-2D4A-4E8F-9A01-0C1D2E3F4A52}";

TEST(DnsMemory, AddressLiteralsAreAcceptedExactlyAsTheSystemParsesThem) {
    struct Case {
        const char* text;
        bool v4;
        bool v6;
    };
    const Case cases[] = {
        {"192.168.1.1", true, false},
        {"0.0.0.0", true, false},
        {"255.255.255.255", true, false},
        {"256.1.1.1", false, false},
        {"1.2.3", false, false},
        {"01.2.3.4", false, false},
        {"1.2.3.4 ", false, false},
        {"2001:db8::1", false, true},
        {"::1", false, true},
        {"::", false, true},
        {"fe80::", false, true},
        {"2001:0db8:0000:0000:0000:ff00:0042:8329", false, true},
        {"::ffff:192.0.2.128", false, true},
        {"1:2:3:4:5:6:1.2.3.4", false, true},
        {"1:2:3:4:5:6:7:8:9", false, false},
        {"1:2:3:4:5:6:7", false, false},
        {"1::2::3", false, false},
        {"12345::1", false, false},
        {":1:2:3:4:5:6:7", false, false},
        {"1:2:3:4:5:6:7:", false, false},
        {"fe80::1%12", false, false},
        {"[::1]", false, false},
        {"g::1", false, false},
        {"::1.2.3", false, false},
        {"1.2.3.4::", false, false},
        {"", false, false},
        {"name=x", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(network::isIPv4Literal(c.text), c.v4) << c.text;
        EXPECT_EQ(network::isIPv6Literal(c.text), c.v6) << c.text;
        // The general check must be exactly the union of the other two, with nothing accepted by
        // it alone.
        EXPECT_EQ(network::isIpLiteral(c.text), c.v4 || c.v6) << c.text;
    }
}

TEST(DnsMemory, ANameServerValueGivesStaticServersInOrderOrDhcp) {
    // Commas and spaces both separate servers, even mixed in one value, and the order is kept
    // because it is the order of preference.
    std::optional<AdapterDns> read =
        network::adapterDnsFromNameServer(guidA, "10.0.0.53,10.0.0.54 192.168.1.1");
    ASSERT_TRUE(read);
    EXPECT_FALSE(read->dhcp);
    EXPECT_EQ(read->servers, (std::vector<std::string>{"10.0.0.53", "10.0.0.54", "192.168.1.1"}));
    EXPECT_EQ(read->guid, guidA);

    // An empty value is a valid reading that means DHCP, unlike the refusals below, which return
    // no value.
    read = network::adapterDnsFromNameServer(guidA, "");
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->dhcp);
    EXPECT_TRUE(read->servers.empty());

    // Not addresses, too many of them, an adapter name that is not a GUID: nothing is read.
    EXPECT_FALSE(network::adapterDnsFromNameServer(guidA, "10.0.0.53,evil\" & calc"));
    // Nine addresses, each valid by itself, so only their number can be the reason for refusal.
    EXPECT_FALSE(network::adapterDnsFromNameServer(guidA, "1.1.1.1,1.1.1.2,1.1.1.3,1.1.1.4,1.1.1.5,1.1.1.6,"
                                                          "1.1.1.7,1.1.1.8,1.1.1.9"));
    EXPECT_FALSE(network::adapterDnsFromNameServer("Ethernet", "1.1.1.1"));
}

TEST(DnsMemory, TheFileTextReadsBackAsWritten) {
    DnsMemory memory;
    memory.adapters.push_back({guidA, false, {"10.0.0.53", "2001:db8::53"}});
    memory.adapters.push_back({guidB, true, {}});
    memory.doh.push_back({1, false});
    memory.doh.push_back({3, true});
    const std::string text = network::formatDnsMemory(memory);
    // The exact text is pinned, not just the round trip, because the parser accepts no other
    // spacing or line ends. A change to the writer alone would make its output unreadable.
    EXPECT_EQ(text, "varnhold-dns-original 1\n"
                    "adapter " +
                        guidA +
                        " static 10.0.0.53 2001:db8::53\n"
                        "adapter " +
                        guidB +
                        " dhcp\n"
                        "doh 1 off\n"
                        "doh 3 on\n");
    EXPECT_EQ(network::parseDnsMemory(text), memory);
    // The header alone is a valid record with no adapters and no providers, whereas an empty text
    // is refused.
    EXPECT_EQ(network::parseDnsMemory("varnhold-dns-original 1\n"), DnsMemory{});
}

// Anything but the program's own text is refused whole, so nothing in a planted file reaches a
// command line.
TEST(DnsMemory, AnyTextThatIsNotExactlyTheProgramsIsRefused) {
    // A valid header starts most of the cases, so that the refusal comes from what follows it.
    const std::string head = "varnhold-dns-original 1\n";
    const std::string a = "adapter " + guidA;
    // Grows line by line until it is just over the size limit.
    std::string longText = head;
    while (longText.size() <= network::dnsMemoryLimitBytes) longText += "doh 1 on\n";
    std::string manyAdapters = head;
    for (int i = 0; i < 33; ++i) {
        char guid[64];
        // The counter fills the last four digits, 0000 to 0020 in hex, so all 33 GUIDs are well
        // formed and different. That leaves their number as the reason for refusal, not a repeated
        // adapter.
        std::snprintf(guid, sizeof(guid), "{5B1E3C70-2D4A-4E8F-9A01-0C1D2E3F%04X}", i);
        manyAdapters += std::string("adapter ") + guid + " dhcp\n";
    }
    const std::string cases[] = {
        "",
        head.substr(0, head.size() - 1),        // no final line end
        "varnhold-dns-original 2\n",            // another version
        head + a + " dhcp",                     // the last line unended
        head + a + " dhcp\r\n",                 // a carriage return
        head + a + "  dhcp\n",                  // two spaces
        head + a + " dhcp \n",                  // a trailing space
        head + a + " dhcp 1.1.1.1\n",           // DHCP with servers
        head + a + " static\n",                 // static without servers
        head + a + " static 1.1.1.1 \"&calc\n", // not an address
        head + a + " static 1.1.1.1;calc\n",    // not an address
        head + a + " static 1.1.1.1 1.1.1.2 1.1.1.3 1.1.1.4 1.1.1.5 1.1.1.6 1.1.1.7 1.1.1.8 1.1.1.9\n",
        head + "adapter Ethernet dhcp\n", // not a braced GUID
        head + "adapter {5B1E3C70-2D4A-4E8F-9A01-0C1D2E3F4A5} dhcp\n",
        head + a + " dhcp\n" + a + " static 1.1.1.1\n", // the same adapter twice
        head + "doh 0 on\n",                            // Automatic has no DNS over HTTPS
        head + "doh 4 on\n",
        head + "doh 1 yes\n",
        head + "doh 1 on\ndoh 1 off\n",      // the same provider twice
        head + "doh 1 on\n" + a + " dhcp\n", // an adapter after the providers
        head + "\n",                         // an empty line
        head + a + " dhcp\nextra line\n",
        head + "adapter " + guidA + " dhcp\xC2\xA0\n", // a byte outside printable ASCII
        longText,
        manyAdapters,
    };
    for (const std::string& text : cases) EXPECT_FALSE(network::parseDnsMemory(text)) << text;
}

TEST(DnsMemory, PutBackCommandsRestoreStaticServersInOrderOrDhcp) {
    using Commands = std::vector<std::wstring>;
    // The connection name goes inside quotes, as it may contain spaces. DHCP takes a single
    // command, for IPv4 only.
    EXPECT_EQ(network::putBackDnsCommands({guidA, true, {}}, L"Wi-Fi 2"),
              (Commands{L"netsh interface ipv4 set dns name=\"Wi-Fi 2\" source=dhcp"}));
    // The first server uses "set", which replaces the current list, and the later ones use "add"
    // with an index counted from 2. The commands must run in this order, or the "set" would wipe
    // out servers already added.
    EXPECT_EQ(
        network::putBackDnsCommands({guidA, false, {"10.0.0.53", "10.0.0.54", "192.168.1.1"}}, L"Ethernet"),
        (Commands{L"netsh interface ipv4 set dns name=\"Ethernet\" static 10.0.0.53",
                  L"netsh interface ipv4 add dns name=\"Ethernet\" 10.0.0.54 index=2",
                  L"netsh interface ipv4 add dns name=\"Ethernet\" 192.168.1.1 index=3"}));
    // Each family keeps its own order and numbering.
    EXPECT_EQ(
        network::putBackDnsCommands({guidA, false, {"2001:db8::53", "10.0.0.53", "2001:db8::54"}}, L"LAN"),
        (Commands{L"netsh interface ipv4 set dns name=\"LAN\" static 10.0.0.53",
                  L"netsh interface ipv6 set dns name=\"LAN\" static 2001:db8::53",
                  L"netsh interface ipv6 add dns name=\"LAN\" 2001:db8::54 index=2"}));
    // A name that would leave its quotes, or a record that is not one the program writes: nothing.
    EXPECT_TRUE(network::putBackDnsCommands({guidA, true, {}}, L"Wi\"Fi").empty());
    // The first address is good, but no command is given for it either: one bad server empties the
    // whole result.
    EXPECT_TRUE(network::putBackDnsCommands({guidA, false, {"10.0.0.53", "1.1.1.1 & calc"}}, L"LAN").empty());
    // Neither DHCP nor any server: there is nothing to restore, so no command may touch the
    // adapter.
    EXPECT_TRUE(network::putBackDnsCommands({guidA, false, {}}, L"LAN").empty());
}

} // namespace
