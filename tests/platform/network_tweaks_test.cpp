/*
 * Checks the network tweaks against the real HKEY_LOCAL_MACHINE registry, with the command runner
 * and the source of the active adapter replaced by fakes. The fixture installs both before a test
 * and takes them out afterwards, so a tweak's command ends in a shared list instead of a process,
 * unless a test puts the real runner back. Results are judged from two sides: raw registry reads
 * that bypass the code under test, and the tweak's own probe. Values changed by a tweak come back
 * through restoreAllOriginals, while keys a test created itself have to be deleted separately.
 */
#include "network/adapter_select.h"
#include "network/adapters.h"
#include "network/network_commands.h"
#include "network/network_tweaks.h"
#include "registry/backup_store.h"
#include "support/text.h"

#include "platform_test_support.h"
#include "raw_registry.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <iphlpapi.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using testsupport::deleteTree;
using testsupport::keyExists;
using testsupport::rawDeleteValue;
using testsupport::rawSetDword;
using testsupport::rawSetString;

// Reads a value without going through the program's registry layer. A missing key, a missing
// value, a value longer than four bytes and a value of another type all give nullopt, so a test
// can compare "before" and "after" and have "absent" count as a state of its own.
std::optional<DWORD> rawDword(const std::wstring& subKey, const std::wstring& name) {
    DWORD value = 0;
    DWORD size = sizeof(value);
    DWORD type = 0;
    // RRF_RT_ANY lets a value of any type through, which is why the type is checked separately.
    // Text short enough to fit the four bytes would otherwise be returned as a number.
    if (RegGetValueW(HKEY_LOCAL_MACHINE, subKey.c_str(), name.c_str(), RRF_RT_ANY, &type, &value, &size) !=
            ERROR_SUCCESS ||
        type != REG_DWORD)
        return std::nullopt;
    return value;
}

// --- seams -----------------------------------------------------------------------------------

struct RecordedCommand {
    std::wstring command;
    // The time limit the tweak asked for, kept so that tests can check it: 15000 for netsh and
    // 40000 for PowerShell.
    unsigned long limitMs;
};
std::vector<RecordedCommand> recorded;
// What the fake runner reports for the next commands. SetUp sets it back to true, so a test that
// leaves it false does not affect the next one.
bool runnerAnswer = true;

// Stands in for the real command runner: it notes the request, starts nothing and returns
// runnerAnswer. The order of the list is the order of the calls, which the tests rely on when they
// index it.
bool recordingRunner(const std::wstring& command, unsigned long limitMs) noexcept {
    recorded.push_back({command, limitMs});
    return runnerAnswer;
}

// Must stay a well-formed braced GUID, because the tweak refuses to build a registry path from
// anything else.
const std::string fakeGuid = "{9A11D7E2-5C3B-4F0E-8E61-7A2B3C4D5E6F}";
ActiveAdapter noAdapter() noexcept {
    return {};
}
ActiveAdapter fakeAdapter() noexcept {
    return ActiveAdapter{"Intel(R) Ethernet Connection I219-V", "192.168.1.5", "192.168.1.1", fakeGuid, true};
}
// The name begins like a braced GUID but carries path separators. Pasted into a registry path
// unchecked, it would lead to keys other than an interface's own.
ActiveAdapter badlyNamedAdapter() noexcept {
    return ActiveAdapter{"Contoso", "192.168.1.5", "192.168.1.1", "{x}\\..\\Run", true};
}

const std::wstring tcpip = L"SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters";
// Built from tcpip and fakeGuid while the program starts, so both must stay above it: objects in
// one source file are initialised in the order they are written.
const std::wstring fakeInterfaceKey = tcpip + L"\\Interfaces\\" + toUtf16(fakeGuid);
const std::wstring classKey =
    L"SYSTEM\\CurrentControlSet\\Control\\Class\\{4d36e972-e325-11ce-bfc1-08002be10318}";
const std::wstring connectionsKey =
    L"SYSTEM\\CurrentControlSet\\Control\\Network\\{4D36E972-E325-11CE-BFC1-08002BE10318}";

// Switching tweak 4 on means writing 0 to the two properties, so "on" for the tweak is "off" for
// the adapter feature. The comparison is exact, down to the spaces and the final semicolon.
const wchar_t* const lsoOnCommand =
    L"powershell.exe -NoProfile -ExecutionPolicy Bypass -Command \"Get-NetAdapter -Physical | ForEach-Object "
    L"{ "
    L"Set-NetAdapterAdvancedProperty -Name $_.Name -RegistryKeyword '*LsoV2IPv4' -RegistryValue 0 "
    L"-ErrorAction "
    L"SilentlyContinue; Set-NetAdapterAdvancedProperty -Name $_.Name -RegistryKeyword '*LsoV2IPv6' "
    L"-RegistryValue 0 -ErrorAction SilentlyContinue; }\"";
const wchar_t* const lsoOffCommand =
    L"powershell.exe -NoProfile -ExecutionPolicy Bypass -Command \"Get-NetAdapter -Physical | ForEach-Object "
    L"{ "
    L"Set-NetAdapterAdvancedProperty -Name $_.Name -RegistryKeyword '*LsoV2IPv4' -RegistryValue 1 "
    L"-ErrorAction "
    L"SilentlyContinue; Set-NetAdapterAdvancedProperty -Name $_.Name -RegistryKeyword '*LsoV2IPv6' "
    L"-RegistryValue 1 -ErrorAction SilentlyContinue; }\"";
const wchar_t* const moderationOnCommand =
    L"powershell.exe -NoProfile -ExecutionPolicy Bypass -Command \"Get-NetAdapter -Physical | ForEach-Object "
    L"{ "
    L"Set-NetAdapterAdvancedProperty -Name $_.Name -RegistryKeyword '*InterruptModeration' -RegistryValue 0 "
    L"-ErrorAction SilentlyContinue; }\"";
const wchar_t* const moderationOffCommand =
    L"powershell.exe -NoProfile -ExecutionPolicy Bypass -Command \"Get-NetAdapter -Physical | ForEach-Object "
    L"{ "
    L"Set-NetAdapterAdvancedProperty -Name $_.Name -RegistryKeyword '*InterruptModeration' -RegistryValue 1 "
    L"-ErrorAction SilentlyContinue; }\"";

// Gives each test the same start: no recorded commands, a runner that reports success and no
// active adapter. Tests that need something else change it after SetUp.
class NetworkTweaksTest : public ::testing::Test {
protected:
    void SetUp() override {
        restoreAllOriginals(); // what an earlier, interrupted run may have left
        recorded.clear();
        runnerAnswer = true;
        setNetworkCommandRunner(&recordingRunner);
        setActiveAdapterSource(&noAdapter);
    }
    void TearDown() override {
        // A null pointer brings back the real runner and the real adapter source, so neither fake
        // stays installed after the test.
        setNetworkCommandRunner(nullptr);
        setActiveAdapterSource(nullptr);
        restoreAllOriginals();
        // The restore deals with the values; the key made for the fake adapter would stay behind,
        // and a later test expects it to be absent.
        deleteTree(fakeInterfaceKey);
    }
};

// --- adapters --------------------------------------------------------------------------------

TEST_F(NetworkTweaksTest, AdapterListIsWhatGetAdaptersInfoReports) {
    ULONG size = 0;
    // The first call has no buffer and serves to learn the size needed.
    GetAdaptersInfo(nullptr, &size);
    // ULONGLONG elements give the buffer the alignment the structures need, and the extra one
    // rounds the size up. A size of 641 gives 641 / 8 + 1 = 81 elements, or 648 bytes; a size of 0
    // still gives one element.
    std::vector<ULONGLONG> buffer(size / sizeof(ULONGLONG) + 1);
    auto* first = reinterpret_cast<IP_ADAPTER_INFO*>(buffer.data());
    std::vector<std::pair<std::string, std::string>> expected; // guid name, address
    if (size != 0 && GetAdaptersInfo(first, &size) == NO_ERROR)
        for (const IP_ADAPTER_INFO* a = first; a != nullptr; a = a->Next)
            expected.emplace_back(a->AdapterName, a->IpAddressList.IpAddress.String);

    const std::vector<AdapterRecord> listed = listAdapters();
    // Stops the test here on a mismatch, since the loop below indexes both lists with the same
    // number.
    ASSERT_EQ(listed.size(), expected.size());
    for (std::size_t i = 0; i < listed.size(); ++i) {
        EXPECT_EQ(listed[i].guidName, expected[i].first);
        EXPECT_EQ(listed[i].address, expected[i].second);
        EXPECT_TRUE(isBracedGuid(listed[i].guidName)) << listed[i].guidName;
    }

    // Wine lists the loopback adapter only on some machines, and a bridged interface with an
    // address and a gateway on others; both ends must come out as the rule says.
    const ActiveAdapter active = findActiveAdapter();
    bool anyAddress = false;
    for (const auto& [guid, address] : expected) anyAddress |= address != "0.0.0.0" && !address.empty();
    EXPECT_EQ(active.found, anyAddress);
    if (!anyAddress) {
        EXPECT_EQ(connectionAdapterText(active), "Unknown");
        EXPECT_EQ(connectionAddressText(active), "");
        EXPECT_EQ(connectionGatewayText(active), "-");
    } else {
        EXPECT_NE(active.address, "0.0.0.0");
        EXPECT_EQ(connectionAddressText(active), active.address);
        EXPECT_TRUE(isBracedGuid(active.guidName));
    }
    // Wine keeps no connection names: every adapter is called "Ethernet".
    if (!keyExists(connectionsKey)) {
        // This also holds when no adapter was found and guidName is empty, because the name falls
        // back to "Ethernet".
        EXPECT_EQ(connectionName(active.guidName), L"Ethernet");
    }
}

TEST_F(NetworkTweaksTest, ConnectionNameComesFromTheConnectionKey) {
    // Has to be read before the writes below, which can bring the key into being.
    const bool hadConnections = keyExists(connectionsKey);
    const std::string named = "{0F0E0D0C-0B0A-4909-8807-060504030201}";
    const std::string blank = "{0F0E0D0C-0B0A-4909-8807-060504030202}";
    const std::wstring namedKey = connectionsKey + L"\\" + toUtf16(named);
    const std::wstring blankKey = connectionsKey + L"\\" + toUtf16(blank);
    // A name that is not a GUID must not reach a key, even one that exists.
    const std::wstring strayKey = connectionsKey + L"\\Stray";
    rawSetString(namedKey + L"\\Connection", L"Name", L"Wi-Fi 2");
    // An empty stored name must be treated like a missing one and give the fallback.
    rawSetString(blankKey + L"\\Connection", L"Name", L"");
    rawSetString(strayKey + L"\\Connection", L"Name", L"Stray name");

    EXPECT_EQ(connectionName(named), L"Wi-Fi 2");
    EXPECT_EQ(connectionName(blank), L"Ethernet");
    EXPECT_EQ(connectionName("{0F0E0D0C-0B0A-4909-8807-060504030203}"), L"Ethernet");
    EXPECT_EQ(connectionName(""), L"Ethernet");
    EXPECT_EQ(connectionName("Stray"), L"Ethernet");
    // The text starts with a valid GUID that has a name of its own, so a check of the beginning
    // alone would let it through.
    EXPECT_EQ(connectionName(named + "\\..\\Stray"), L"Ethernet");

    deleteTree(namedKey);
    deleteTree(blankKey);
    deleteTree(strayKey);
    // The parent goes only if this test created it; otherwise the connections already on the
    // machine would be lost.
    if (!hadConnections) deleteTree(connectionsKey);
}

// --- tweak 0: TCP auto-tuning ----------------------------------------------------------------

TEST_F(NetworkTweaksTest, AutotuningRunsNetshAndAlwaysReadsOn) {
    for (const bool answer : {true, false}) {
        runnerAnswer = answer;
        recorded.clear();
        // The return value is simply what the runner said. Running both answers shows that a
        // failed netsh is passed on to the caller.
        EXPECT_EQ(applyNetworkTweak(0, false), answer);
        EXPECT_EQ(applyNetworkTweak(0, true), answer);
        ASSERT_EQ(recorded.size(), 2u);
        EXPECT_EQ(recorded[0].command, L"netsh int tcp set global autotuninglevel=disabled");
        EXPECT_EQ(recorded[1].command, L"netsh int tcp set global autotuninglevel=normal");
        EXPECT_EQ(recorded[0].limitMs, 15000u);
        EXPECT_EQ(recorded[1].limitMs, 15000u);
        EXPECT_TRUE(probeNetworkTweak(0)); // switched off, read back on
    }
    EXPECT_EQ(recorded.size(), 2u); // the probe ran nothing
}

// --- tweak 1: Nagle --------------------------------------------------------------------------

TEST_F(NetworkTweaksTest, NagleWithoutAdapterWritesTheTwoGlobalValues) {
    // Either may be nullopt on a fresh prefix, and then the restore at the end must remove the
    // value rather than set it to some default.
    const std::optional<DWORD> noDelayBefore = rawDword(tcpip, L"TcpNoDelay");
    const std::optional<DWORD> ackBefore = rawDword(tcpip, L"TcpAckFrequency");

    EXPECT_TRUE(applyNetworkTweak(1, true));
    EXPECT_EQ(rawDword(tcpip, L"TcpNoDelay"), 1u);
    EXPECT_EQ(rawDword(tcpip, L"TcpAckFrequency"), 1u);
    EXPECT_TRUE(probeNetworkTweak(1));

    EXPECT_TRUE(applyNetworkTweak(1, false));
    EXPECT_EQ(rawDword(tcpip, L"TcpNoDelay"), 0u);
    // Off is written as explicit numbers, 0 for TcpNoDelay and 2 for TcpAckFrequency, not by
    // deleting the values.
    EXPECT_EQ(rawDword(tcpip, L"TcpAckFrequency"), 2u);
    EXPECT_FALSE(probeNetworkTweak(1));
    EXPECT_FALSE(keyExists(fakeInterfaceKey));
    EXPECT_TRUE(recorded.empty());

    // "Restore original values" puts back what was there before.
    restoreAllOriginals();
    EXPECT_EQ(rawDword(tcpip, L"TcpNoDelay"), noDelayBefore);
    EXPECT_EQ(rawDword(tcpip, L"TcpAckFrequency"), ackBefore);
}

TEST_F(NetworkTweaksTest, NagleWritesTheActiveAdaptersInterfaceKeyAndProbesItSecond) {
    setActiveAdapterSource(&fakeAdapter);
    EXPECT_TRUE(applyNetworkTweak(1, true));
    EXPECT_EQ(rawDword(fakeInterfaceKey, L"TcpNoDelay"), 1u);
    EXPECT_EQ(rawDword(fakeInterfaceKey, L"TcpAckFrequency"), 1u);
    EXPECT_EQ(rawDword(tcpip, L"TcpNoDelay"), 1u);

    EXPECT_TRUE(applyNetworkTweak(1, false));
    EXPECT_EQ(rawDword(fakeInterfaceKey, L"TcpNoDelay"), 0u);
    EXPECT_EQ(rawDword(fakeInterfaceKey, L"TcpAckFrequency"), 2u);

    struct Case {
        DWORD global, perInterface;
        bool on;
    };
    // The probe is on when either value is exactly 1. {0, 1} is on through the adapter alone,
    // while {2, 2} is off, so a test for "not zero" would be wrong.
    const Case cases[] = {{1, 0, true}, {0, 1, true}, {0, 0, false}, {2, 2, false}, {1, 1, true}};
    for (const Case& c : cases) {
        rawSetDword(tcpip, L"TcpNoDelay", c.global);
        rawSetDword(fakeInterfaceKey, L"TcpNoDelay", c.perInterface);
        EXPECT_EQ(probeNetworkTweak(1), c.on) << c.global << " " << c.perInterface;
    }
    // Without an adapter only the global value counts.
    rawSetDword(tcpip, L"TcpNoDelay", 0);
    // The adapter's value is left at 1 on purpose: if the probe still looked at it, the result
    // would be on.
    rawSetDword(fakeInterfaceKey, L"TcpNoDelay", 1);
    setActiveAdapterSource(&noAdapter);
    EXPECT_FALSE(probeNetworkTweak(1));
}

TEST_F(NetworkTweaksTest, NagleRefusesAnAdapterNameThatIsNotAGuid) {
    setActiveAdapterSource(&badlyNamedAdapter);
    EXPECT_FALSE(applyNetworkTweak(1, true)); // the global writes happen, the adapter's cannot
    EXPECT_EQ(rawDword(tcpip, L"TcpNoDelay"), 1u);
    EXPECT_FALSE(keyExists(tcpip + L"\\Interfaces\\{x}"));
    EXPECT_FALSE(keyExists(tcpip + L"\\Run"));
    // With the global value at 0, the probe could come out on only through the adapter's key,
    // which the bad name must keep it from using.
    rawSetDword(tcpip, L"TcpNoDelay", 0);
    EXPECT_FALSE(probeNetworkTweak(1));
}

TEST_F(NetworkTweaksTest, NagleOnTheAdapterWineReports) {
    setActiveAdapterSource(nullptr);
    const ActiveAdapter active = findActiveAdapter();
    const std::wstring key = tcpip + L"\\Interfaces\\" + toUtf16(active.guidName);
    // Remembers whether the interface key was there, because the restore handles values and the
    // key itself is removed at the end if it is new.
    const bool hadKey = active.found && keyExists(key);
    EXPECT_TRUE(applyNetworkTweak(1, true));
    if (active.found) {
        EXPECT_EQ(rawDword(key, L"TcpNoDelay"), 1u);
        EXPECT_EQ(rawDword(key, L"TcpAckFrequency"), 1u);
        // Taking the global value away leaves the adapter's 1 as the one reason for the probe to
        // be on.
        rawSetDword(tcpip, L"TcpNoDelay", 0);
        EXPECT_TRUE(probeNetworkTweak(1)); // through the adapter's value
    }
    EXPECT_TRUE(applyNetworkTweak(1, false));
    EXPECT_FALSE(probeNetworkTweak(1));
    restoreAllOriginals();
    if (active.found && !hadKey) deleteTree(key);
}

// --- tweaks 2 and 3: one DWORD each ----------------------------------------------------------

TEST_F(NetworkTweaksTest, SingleValueTweaksInBothStates) {
    struct Case {
        int index;
        std::wstring key, name;
        DWORD on, off;
    };
    const Case cases[] = {
        {2, L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Multimedia\\SystemProfile",
         L"NetworkThrottlingIndex", 0xFFFFFFFFu, 10},
        {3, L"SOFTWARE\\Policies\\Microsoft\\Windows\\Psched", L"NonBestEffortLimit", 0, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        const std::optional<DWORD> before = rawDword(c.key, c.name);
        EXPECT_TRUE(applyNetworkTweak(c.index, true));
        EXPECT_EQ(rawDword(c.key, c.name), c.on);
        EXPECT_TRUE(probeNetworkTweak(c.index));
        EXPECT_TRUE(applyNetworkTweak(c.index, false));
        EXPECT_EQ(rawDword(c.key, c.name), c.off);
        EXPECT_FALSE(probeNetworkTweak(c.index));
        // 5 is neither the on nor the off number of either tweak. The probe compares with the on
        // number exactly, so it reads off.
        rawSetDword(c.key, c.name, 5);
        EXPECT_FALSE(probeNetworkTweak(c.index));
        // This matters most for tweak 3, whose on number is 0: a probe that took a missing value
        // for 0 would report it as on.
        rawDeleteValue(c.key, c.name);
        EXPECT_FALSE(probeNetworkTweak(c.index)); // absent reads as the off default
        restoreAllOriginals();
        EXPECT_EQ(rawDword(c.key, c.name), before);
    }
    EXPECT_TRUE(recorded.empty());
}

// --- tweaks 4 and 5: adapter properties --------------------------------------------------------

TEST_F(NetworkTweaksTest, AdapterPropertyTweaksRunPowerShellAndJudgeByTheClassKey) {
    if (keyExists(classKey)) GTEST_SKIP() << "this machine has network adapter instances";
    // No adapter instance holds the properties: both read off, so switching on fails and
    // switching off succeeds, whatever the command did.
    for (const bool answer : {true, false}) {
        runnerAnswer = answer;
        recorded.clear();
        EXPECT_FALSE(applyNetworkTweak(4, true));
        EXPECT_TRUE(applyNetworkTweak(4, false));
        EXPECT_FALSE(applyNetworkTweak(5, true));
        EXPECT_TRUE(applyNetworkTweak(5, false));
        // The four calls above give four commands in the same order, which is what the fixed
        // indexes below depend on.
        ASSERT_EQ(recorded.size(), 4u);
        EXPECT_EQ(recorded[0].command, lsoOnCommand);
        EXPECT_EQ(recorded[1].command, lsoOffCommand);
        EXPECT_EQ(recorded[2].command, moderationOnCommand);
        EXPECT_EQ(recorded[3].command, moderationOffCommand);
        for (const RecordedCommand& r : recorded) EXPECT_EQ(r.limitMs, 40000u);
        EXPECT_FALSE(probeNetworkTweak(4));
        EXPECT_FALSE(probeNetworkTweak(5));
    }
    EXPECT_EQ(recorded.size(), 4u); // probes run nothing
}

TEST_F(NetworkTweaksTest, WinePowerShellChangesNothing) {
    if (keyExists(classKey)) GTEST_SKIP() << "this machine has network adapter instances";
    setNetworkCommandRunner(nullptr); // the real powershell.exe: prints nothing, exits 0
    // Succeeds because the process ended with 0, although no property was written. The next line
    // shows that the tweak itself does not take that for success.
    EXPECT_TRUE(setAdapterAdvancedProperty({L"*LsoV2IPv4", L"*LsoV2IPv6"}, false));
    EXPECT_FALSE(applyNetworkTweak(4, true));
    EXPECT_FALSE(probeNetworkTweak(4));
    EXPECT_FALSE(keyExists(classKey));
}

TEST_F(NetworkTweaksTest, ReadBackOverAdapterInstances) {
    if (keyExists(classKey)) GTEST_SKIP() << "this machine has network adapter instances";
    const std::wstring lso = L"*LsoV2IPv4";
    rawSetString(classKey + L"\\0000", lso, L"0");
    rawSetString(classKey + L"\\0001", lso, L"1");
    EXPECT_FALSE(adapterPropertyAllZero(lso)); // one "0", one "1": off
    EXPECT_FALSE(probeNetworkTweak(4));

    // Tweak 4's probe, checked further down, comes out on although *LsoV2IPv6 exists in no
    // instance: the IPv4 property is enough for it.
    rawSetString(classKey + L"\\0001", lso, L"0");
    EXPECT_TRUE(adapterPropertyAllZero(lso));
    // Names that are not four characters long are skipped, whatever they hold; a name too
    // long for the 64-character buffer does not end the walk either.
    rawSetString(classKey + L"\\000", lso, L"1");
    rawSetString(classKey + L"\\00000", lso, L"1");
    rawSetString(classKey + L"\\Properties", lso, L"1");
    rawSetString(classKey + L"\\0000" + std::wstring(70, L'x'), lso, L"1");
    rawSetDword(classKey + L"\\0002", lso, 1); // not REG_SZ: the instance lacks the property
    rawSetString(classKey + L"\\0003", L"DriverDesc", L"no LSO here");
    EXPECT_TRUE(adapterPropertyAllZero(lso));
    EXPECT_TRUE(probeNetworkTweak(4));
    EXPECT_FALSE(probeNetworkTweak(5)); // nobody has *InterruptModeration

    // Only the read-back decides: the recorded command did nothing.
    EXPECT_TRUE(applyNetworkTweak(4, true));
    // Switching off fails because both instances still hold "0", so the read-back contradicts the
    // request even though the runner answered true.
    EXPECT_FALSE(applyNetworkTweak(4, false));
    rawSetString(classKey + L"\\0004", lso, L"1");
    EXPECT_FALSE(adapterPropertyAllZero(lso)); // seen after the long name
    EXPECT_TRUE(applyNetworkTweak(4, false));

    rawSetString(classKey + L"\\0001", L"*InterruptModeration", L"0");
    EXPECT_TRUE(probeNetworkTweak(5));
    // The comparison is by text: "00" is zero as a number but not the string "0", and one such
    // instance turns the result off.
    rawSetString(classKey + L"\\0002", L"*InterruptModeration", L"00");
    EXPECT_FALSE(probeNetworkTweak(5));
    // The fixture does not remove this key, and the tests that skip when it exists would be
    // skipped from then on.
    deleteTree(classKey);
}

// --- the rest --------------------------------------------------------------------------------

TEST_F(NetworkTweaksTest, UnsafeKeywordsRunNothing) {
    // The first keyword is fine and the second is not. The whole list is refused, so no command
    // runs for the good one either.
    EXPECT_FALSE(setAdapterAdvancedProperty({L"*LsoV2IPv4", L"x' ; Stop-Computer; '"}, true));
    EXPECT_FALSE(setAdapterAdvancedProperty({L"*Lso\" & calc & \""}, true));
    // An empty list leaves nothing to do and counts as success, still without a command.
    EXPECT_TRUE(setAdapterAdvancedProperty({}, true));
    EXPECT_TRUE(recorded.empty());
    // True as the last argument writes 1, the same command that switching tweak 5 off gives.
    EXPECT_TRUE(setAdapterAdvancedProperty({L"*InterruptModeration"}, true));
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].command, moderationOffCommand);
}

TEST_F(NetworkTweaksTest, InvalidIndexesWriteNothing) {
    const int entriesBefore = backupEntryCount();
    // Valid indexes are 0 to 5, so -1 and 6 are the nearest ones outside on either side.
    for (const int index : {-1, 6, 7, 100}) {
        EXPECT_FALSE(applyNetworkTweak(index, true));
        EXPECT_FALSE(applyNetworkTweak(index, false));
        EXPECT_FALSE(probeNetworkTweak(index));
    }
    EXPECT_TRUE(recorded.empty());
    // An unchanged count shows that nothing was even recorded for a later restore.
    EXPECT_EQ(backupEntryCount(), entriesBefore);
}

} // namespace
