/*
 * Pins the exact text and values behind the network tweaks: command lines, registry paths, the on
 * and off data of each tweak, and the checks on names. The checks and the builders work as pairs.
 * When a keyword or a braced GUID is refused, the function that would have put it into a command
 * or key returns an empty string, so callers have to treat empty as "do nothing". Expected results
 * are written out as literals, so a change of wording, spacing or value shows up here. The tests
 * share no fixture or state and can run in any order.
 */
#include "network/network_commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(NetworkCommands, TcpAutotuningCommandLines) {
    EXPECT_EQ(tcpAutotuningCommand(true), L"netsh int tcp set global autotuninglevel=normal");
    EXPECT_EQ(tcpAutotuningCommand(false), L"netsh int tcp set global autotuninglevel=disabled");
    EXPECT_EQ(netshLimitMs, 15000u);
    EXPECT_EQ(powerShellLimitMs, 40000u);
}

// One pipeline covers the physical adapters, with one Set-NetAdapterAdvancedProperty call per
// keyword in the order given. The flag picks the value written for all keywords alike: true gives
// 1, false gives 0. SilentlyContinue is part of the expected text, so an adapter lacking one
// property does not stop the calls after it.
TEST(NetworkCommands, AdapterPropertyCommandLines) {
    struct Case {
        std::vector<std::wstring> keywords;
        bool enabled;
        const wchar_t* expected;
    };
    const Case cases[] = {
        {{L"*LsoV2IPv4", L"*LsoV2IPv6"},
         false,
         L"powershell.exe -NoProfile -ExecutionPolicy Bypass -Command \"Get-NetAdapter -Physical | "
         L"ForEach-Object { Set-NetAdapterAdvancedProperty -Name $_.Name -RegistryKeyword '*LsoV2IPv4' "
         L"-RegistryValue 0 -ErrorAction SilentlyContinue; Set-NetAdapterAdvancedProperty -Name $_.Name "
         L"-RegistryKeyword '*LsoV2IPv6' -RegistryValue 0 -ErrorAction SilentlyContinue; }\""},
        {{L"*LsoV2IPv4", L"*LsoV2IPv6"},
         true,
         L"powershell.exe -NoProfile -ExecutionPolicy Bypass -Command \"Get-NetAdapter -Physical | "
         L"ForEach-Object { Set-NetAdapterAdvancedProperty -Name $_.Name -RegistryKeyword '*LsoV2IPv4' "
         L"-RegistryValue 1 -ErrorAction SilentlyContinue; Set-NetAdapterAdvancedProperty -Name $_.Name "
         L"-RegistryKeyword '*LsoV2IPv6' -RegistryValue 1 -ErrorAction SilentlyContinue; }\""},
        {{L"*InterruptModeration"},
         false,
         L"powershell.exe -NoProfile -ExecutionPolicy Bypass -Command \"Get-NetAdapter -Physical | "
         L"ForEach-Object { Set-NetAdapterAdvancedProperty -Name $_.Name -RegistryKeyword "
         L"'*InterruptModeration' -RegistryValue 0 -ErrorAction SilentlyContinue; }\""},
        {{L"*InterruptModeration"},
         true,
         L"powershell.exe -NoProfile -ExecutionPolicy Bypass -Command \"Get-NetAdapter -Physical | "
         L"ForEach-Object { Set-NetAdapterAdvancedProperty -Name $_.Name -RegistryKeyword "
         L"'*InterruptModeration' -RegistryValue 1 -ErrorAction SilentlyContinue; }\""},
    };
    for (const Case& c : cases) EXPECT_EQ(adapterPropertyCommand(c.keywords, c.enabled), c.expected);
}

TEST(NetworkCommands, KeywordsThatCouldLeaveTheQuotedTextAreRefused) {
    // A keyword ends up in single quotes inside a double-quoted -Command argument, so either kind
    // of quote could end its text early. Spaces, separators, pipes, line breaks, the backtick and
    // the dollar sign are refused as well, and so is an empty keyword.
    const std::wstring refused[] = {
        L"",
        L"*Lso'; Remove-Item C:\\ -Recurse; '",
        L"*Lso\" & calc & \"",
        L"*Lso V2",
        L"$env:PATH",
        L"*Lso`n",
        L"*Lso|Out-Null",
        L"*Lso;x",
        L"*Lso\u2019", // a typographic quote PowerShell also takes as a quote
        L"*Lso\n",
    };
    for (const std::wstring& keyword : refused) {
        EXPECT_FALSE(isSafePropertyKeyword(keyword));
        // The refused keyword comes second, after a valid one: a single bad entry voids the whole
        // command instead of being left out of it.
        EXPECT_EQ(adapterPropertyCommand({L"*LsoV2IPv4", keyword}, false), L"");
    }
    for (const wchar_t* keyword : {L"*LsoV2IPv4", L"*InterruptModeration", L"Jumbo_Packet-9014.x"})
        EXPECT_TRUE(isSafePropertyKeyword(keyword)) << keyword;
    // With no keywords there is nothing to set, so the result is empty rather than a loop with an
    // empty body.
    EXPECT_EQ(adapterPropertyCommand({}, true), L"");
}

TEST(NetworkCommands, GuidNamesAndTheKeysBuiltFromThem) {
    const std::string good[] = {"{4D36E972-E325-11CE-BFC1-08002BE10318}",
                                "{00000004-0000-0000-0000-4e6574446576}"};
    // Each entry breaks one part of the form: missing braces, a last group of 11 or 13 digits, a
    // non-hex G, a wrong separator, or a backslash inside or after the GUID, which would lead to a
    // different registry key.
    const std::string bad[] = {
        "",
        "4D36E972-E325-11CE-BFC1-08002BE10318",
        "{4D36E972-E325-11CE-BFC1-08002BE1031}",
        "{4D36E972-E325-11CE-BFC1-08002BE103189}",
        "{4D36E972-E325-11CE-BFC1-08002BE1031G}",
        "{4D36E972xE325-11CE-BFC1-08002BE10318}",
        "{4D36E972-E325-11CE-BFC1-08002BE1\\318}",
        "{..\\..\\..\\..\\..\\..\\..\\SOFTWARE\\Run}",
        "{4D36E972-E325-11CE-BFC1-08002BE10318}\\x",
    };
    for (const std::string& name : good) {
        EXPECT_TRUE(isBracedGuid(name)) << name;
        // Widening character by character is enough because these names are plain ASCII.
        const std::wstring wide(name.begin(), name.end());
        EXPECT_EQ(tcpipInterfaceKey(wide),
                  L"SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters\\Interfaces\\" + wide);
        EXPECT_EQ(connectionKey(wide), L"SYSTEM\\CurrentControlSet\\Control\\Network\\"
                                       L"{4D36E972-E325-11CE-BFC1-08002BE10318}\\" +
                                           wide + L"\\Connection");
    }
    for (const std::string& name : bad) {
        EXPECT_FALSE(isBracedGuid(name)) << name;
        const std::wstring wide(name.begin(), name.end());
        EXPECT_EQ(tcpipInterfaceKey(wide), L"") << name;
        EXPECT_EQ(connectionKey(wide), L"") << name;
    }
}

TEST(NetworkCommands, RegistryValuesOfEachTweak) {
    // The vectors keys, names, on and off run in parallel: position i in each describes the same
    // registry value. They must have equal lengths, since the loop below indexes all four by the
    // tweak's value count.
    struct Expected {
        int index;
        NetworkTweakKind kind;
        std::vector<std::u16string> keys;
        std::vector<std::u16string> names;
        std::vector<std::uint32_t> on;
        std::vector<std::uint32_t> off;
        std::vector<std::u16string> keywords;
    };
    const std::u16string tcpip = u"SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters";
    // On is not always the larger number: tweak 3 writes 0 for on and 20 for off. Tweak 2 needs
    // the full unsigned 32-bit range for 0xFFFFFFFF.
    const Expected table[] = {
        {0, NetworkTweakKind::Command, {}, {}, {}, {}, {}},
        {1,
         NetworkTweakKind::NoDelay,
         {tcpip, tcpip},
         {u"TcpNoDelay", u"TcpAckFrequency"},
         {1, 1},
         {0, 2},
         {}},
        {2,
         NetworkTweakKind::Dword,
         {u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Multimedia\\SystemProfile"},
         {u"NetworkThrottlingIndex"},
         {0xFFFFFFFFu},
         {10},
         {}},
        {3,
         NetworkTweakKind::Dword,
         {u"SOFTWARE\\Policies\\Microsoft\\Windows\\Psched"},
         {u"NonBestEffortLimit"},
         {0},
         {20},
         {}},
        {4, NetworkTweakKind::AdapterProperty, {}, {}, {}, {}, {u"*LsoV2IPv4", u"*LsoV2IPv6"}},
        {5, NetworkTweakKind::AdapterProperty, {}, {}, {}, {}, {u"*InterruptModeration"}},
    };
    for (const Expected& e : table) {
        SCOPED_TRACE(e.index);
        const NetworkTweakDef* def = networkTweakDef(e.index);
        ASSERT_NE(def, nullptr);
        EXPECT_EQ(def->kind, e.kind);
        // Fatal on purpose: a larger valueCount would make the loop read past the end of the
        // expected vectors.
        ASSERT_EQ(def->valueCount, static_cast<int>(e.names.size()));
        for (int i = 0; i < def->valueCount; ++i) {
            EXPECT_EQ(def->values[i].subKey, e.keys[i]);
            EXPECT_EQ(def->values[i].valueName, e.names[i]);
            EXPECT_EQ(def->values[i].onValue, e.on[i]);
            EXPECT_EQ(def->values[i].offValue, e.off[i]);
        }
        ASSERT_EQ(def->keywordCount, static_cast<int>(e.keywords.size()));
        for (int i = 0; i < def->keywordCount; ++i) EXPECT_EQ(def->keywords[i], e.keywords[i]);
    }
    // Valid indexes run from 0 to 5, so -1 and 6 are the nearest misses on either side; callers
    // must check for null.
    for (const int invalid : {-1, 6, 7, 1000}) EXPECT_EQ(networkTweakDef(invalid), nullptr);
}

TEST(NetworkCommands, AdapterPropertyReadBackRule) {
    struct Case {
        std::vector<std::wstring> found;
        bool allZero;
    };
    // No values found counts as false, so a property that was not found is not reported as zero.
    // The comparison is on the exact text: "00" and "0 " do not count as zero, and one "1" among
    // zeros makes the answer false.
    const Case cases[] = {
        {{}, false},     {{L"0"}, true},   {{L"0", L"0", L"0"}, true}, {{L"0", L"1"}, false},
        {{L"1"}, false}, {{L"00"}, false}, {{L"0 "}, false},           {{L""}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(allPropertiesZero(c.found), c.allZero) << c.found.size();

    // Four characters pass whether or not they are digits, as "Prop" shows; three, five or the ten
    // of "Properties" do not.
    for (const wchar_t* name : {L"0000", L"0001", L"0123", L"Prop"}) EXPECT_TRUE(isAdapterInstanceName(name));
    for (const wchar_t* name : {L"", L"000", L"00000", L"Properties"})
        EXPECT_FALSE(isAdapterInstanceName(name));
}

TEST(NetworkCommands, ConnectionNamesThatCanStandInQuotes) {
    for (const wchar_t* name :
         {L"Ethernet", L"Wi-Fi 2", L"vEthernet (Default Switch)", L"Connexion r\u00e9seau"})
        EXPECT_TRUE(isSafeConnectionName(name)) << name;
    // A double quote would close the quoted name and let the rest, such as source=static, be read
    // as a further argument. The explicit length 5 keeps the embedded null and the x after it;
    // without it the string would end at "Eth" and test nothing.
    const std::wstring refused[] = {
        L"",           L"Wi-Fi\" source=static", L"%PATH%",
        L"Eth\nernet", std::wstring(257, L'a'),  std::wstring(L"Eth\0x", 5),
    };
    for (const std::wstring& name : refused) EXPECT_FALSE(isSafeConnectionName(name));
    // 256 characters is the longest name accepted; the 257 in the list above is the first length
    // refused.
    EXPECT_TRUE(isSafeConnectionName(std::wstring(256, L'a')));
}

} // namespace
