// Tweak probes against the real (Wine) registry: each probe read back from values written
// here directly, then from the program's own tweak actions, and the drift check noticing a
// change that reg.exe makes from outside.
#include "network/network_tweaks.h"
#include "storage/settings.h"
#include "support/command_runner.h"
#include "tweaks/apply_run.h"
#include "registry/backup_store.h"
#include "tweaks/catalogue.h"
#include "tweaks/probe_table.h"
#include "tweaks/probes.h"
#include "registry/registry.h"
#include "tweaks/tweak_actions.h"
#include "tweaks/tweaks_model.h"
#include "tweaks/tweaks_system.h"
#include "ui/toasts.h"
#include "ui/tweak_texts.h"

#include "platform_test_support.h"
#include "registry/registry_root_win32.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using testsupport::TempFolder;

// Short names keep the long case table below readable.
constexpr RegRoot CU = RegRoot::CurrentUser;
constexpr RegRoot LM = RegRoot::LocalMachine;

// One change made to the registry by the test itself.
struct RawWrite {
    // Dword, Text and Remove act on a value inside a key; MakeKey and DropKey act on the key
    // itself and leave name, dword and text unused. The fixture's apply() handles the two groups
    // differently when it comes to putting things back.
    enum Kind { Dword, Text, Remove, MakeKey, DropKey } kind;
    RegRoot root;
    // The pointers are borrowed, so they must refer to text that outlives the write. The table
    // uses string literals and the constants below.
    const wchar_t* key;
    const wchar_t* name = L"";
    DWORD dword = 0;
    const wchar_t* text = L"";
};

// Describes a REG_DWORD write. Like its two neighbours it changes nothing by itself; apply()
// carries it out. The braces fill the fields in the order they are declared, so reordering
// RawWrite would break all three helpers.
RawWrite D(RegRoot root, const wchar_t* key, const wchar_t* name, DWORD value) {
    return {RawWrite::Dword, root, key, name, value, L""};
}
// Describes a REG_SZ write. Several cases use it with text such as "0" to show that a number
// stored as text is not the same as a DWORD.
RawWrite S(RegRoot root, const wchar_t* key, const wchar_t* name, const wchar_t* text) {
    return {RawWrite::Text, root, key, name, 0, text};
}
// Describes removing one value, for the cases where a probe must decide what an absent value
// means. The key stays.
RawWrite X(RegRoot root, const wchar_t* key, const wchar_t* name) {
    return {RawWrite::Remove, root, key, name, 0, L""};
}

// Key names as the tweaks' descriptions give them.
const wchar_t* const kClassicMenuParent = L"Software\\Classes\\CLSID\\{86ca1aa0-34aa-4e8b-a509-50c905bae2a2}";
// Tweak 3/2 depends on whether this key exists, not on a value in it, so its cases use MakeKey and
// DropKey. Creating it also creates the parent above when that is missing, which is why clean-up
// needs both names.
const wchar_t* const kClassicMenu =
    L"Software\\Classes\\CLSID\\{86ca1aa0-34aa-4e8b-a509-50c905bae2a2}\\InprocServer32";
const wchar_t* const kPowerSchemes = L"SYSTEM\\CurrentControlSet\\Control\\Power\\User\\PowerSchemes";
const wchar_t* const kProfile = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Multimedia\\SystemProfile";
// Several tweaks read this key. 1/6 needs Priority 6; 4/0 needs that and GPU Priority 8; 4/2 and
// 5/0 need Background Only "False" together with Clock Rate 10000. A write for one of them can
// therefore change what another shows.
const wchar_t* const kGames =
    L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Multimedia\\SystemProfile\\Tasks\\Games";
const wchar_t* const kMm = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Memory Management";
const wchar_t* const kKernel = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\kernel";
const wchar_t* const kGpu = L"SYSTEM\\CurrentControlSet\\Control\\GraphicsDrivers";
const wchar_t* const kGameStore = L"System\\GameConfigStore";
const wchar_t* const kExplorerAdv = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced";
// Tweaks 5/3 to 5/7 read text values here. For 5/6 the table also writes a value of the same name
// under the LocalMachine Control key and expects off, so the probe must not fall back to that one.
const wchar_t* const kDesk = L"Control Panel\\Desktop";
const wchar_t* const kLocation =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\CapabilityAccessManager\\ConsentStore\\location";

// One row of the table. Rows run from top to bottom within a single test and nothing is reset
// between them, so a row must write all the values its result depends on instead of counting on a
// clean registry.
struct ProbeCase {
    int category;
    int index;
    // Must hold at least one write, because the failure message takes the name from the first.
    // Tweaks that need two values list both, and with one right and one wrong the expected state
    // is off.
    std::vector<RawWrite> writes;
    bool expected;
};

// What each probe must say after the given values are in place (typically the tweak's on and off
// values, then the edge cases).
const std::vector<ProbeCase>& probeCases() {
    // Built on the first call and kept. The rows for 0/0 show a search for the lower-case text
    // e9a42b02: "{e9a42b02}" is on, "e9a42b0" is one character short and off, and the upper-case
    // GUID is off too. Absent values differ by tweak: 1/0 reads on without its value, while 0/4
    // reads off although its on number is 0. Types count as well: 1/4 needs a DWORD 0 and rejects
    // the text "0", while 5/3 needs the text and rejects the DWORD.
    static const std::vector<ProbeCase> cases = {
        // Performance
        {0, 0, {S(LM, kPowerSchemes, L"ActivePowerScheme", L"e9a42b02-d5df-448d-aa00-03f14749eb61")}, true},
        {0, 0, {S(LM, kPowerSchemes, L"ActivePowerScheme", L"381b4222-f694-41f0-9685-ff5bb260df2e")}, false},
        {0, 0, {S(LM, kPowerSchemes, L"ActivePowerScheme", L"E9A42B02-D5DF-448D-AA00-03F14749EB61")}, false},
        {0, 0, {S(LM, kPowerSchemes, L"ActivePowerScheme", L"{e9a42b02}")}, true},
        {0, 0, {S(LM, kPowerSchemes, L"ActivePowerScheme", L"e9a42b0")}, false},
        {0, 0, {X(LM, kPowerSchemes, L"ActivePowerScheme")}, false},
        {0,
         1,
         {D(CU, L"Software\\Microsoft\\Windows\\CurrentVersion\\BackgroundAccessApplications",
            L"GlobalUserDisabled", 1)},
         true},
        {0,
         1,
         {D(CU, L"Software\\Microsoft\\Windows\\CurrentVersion\\BackgroundAccessApplications",
            L"GlobalUserDisabled", 0)},
         false},
        {0,
         2,
         {D(CU, L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\VisualEffects", L"VisualFXSetting",
            2)},
         true},
        {0,
         2,
         {D(CU, L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\VisualEffects", L"VisualFXSetting",
            0)},
         false},
        {0, 3, {D(LM, L"SYSTEM\\CurrentControlSet\\Services\\SysMain", L"Start", 4)}, true},
        {0, 3, {D(LM, L"SYSTEM\\CurrentControlSet\\Services\\SysMain", L"Start", 2)}, false},
        {0, 3, {X(LM, L"SYSTEM\\CurrentControlSet\\Services\\SysMain", L"Start")}, false},
        {0, 4, {D(LM, L"SYSTEM\\CurrentControlSet\\Control\\Power", L"HibernateEnabled", 0)}, true},
        {0, 4, {D(LM, L"SYSTEM\\CurrentControlSet\\Control\\Power", L"HibernateEnabled", 1)}, false},
        {0, 4, {X(LM, L"SYSTEM\\CurrentControlSet\\Control\\Power", L"HibernateEnabled")}, false},
        {0, 5, {D(LM, kProfile, L"SystemResponsiveness", 0)}, true},
        {0, 5, {D(LM, kProfile, L"SystemResponsiveness", 20)}, false},
        {0, 5, {X(LM, kProfile, L"SystemResponsiveness")}, false},
        {0,
         6,
         {D(LM, L"SYSTEM\\CurrentControlSet\\Control\\Power\\PowerThrottling", L"PowerThrottlingOff", 1)},
         true},
        {0,
         6,
         {D(LM, L"SYSTEM\\CurrentControlSet\\Control\\Power\\PowerThrottling", L"PowerThrottlingOff", 0)},
         false},
        {0, 7, {D(LM, kMm, L"DisablePagingExecutive", 1)}, true},
        {0, 7, {D(LM, kMm, L"DisablePagingExecutive", 0)}, false},
        // Gaming
        {1, 0, {D(CU, L"Software\\Microsoft\\GameBar", L"AutoGameModeEnabled", 1)}, true},
        {1, 0, {D(CU, L"Software\\Microsoft\\GameBar", L"AutoGameModeEnabled", 0)}, false},
        {1, 0, {X(CU, L"Software\\Microsoft\\GameBar", L"AutoGameModeEnabled")}, true},
        {1, 1, {D(CU, kGameStore, L"GameDVR_FSEBehaviorMode", 2)}, true},
        {1, 1, {D(CU, kGameStore, L"GameDVR_FSEBehaviorMode", 0)}, false},
        {1, 2, {D(LM, kGpu, L"HwSchMode", 2)}, true},
        {1, 2, {D(LM, kGpu, L"HwSchMode", 1)}, false},
        {1, 3, {D(CU, kGameStore, L"GameDVR_Enabled", 0)}, true},
        {1, 3, {D(CU, kGameStore, L"GameDVR_Enabled", 1)}, false},
        {1, 3, {X(CU, kGameStore, L"GameDVR_Enabled")}, false},
        {1, 4, {D(CU, L"Control Panel\\Mouse", L"MouseSpeed", 0)}, true},
        {1, 4, {D(CU, L"Control Panel\\Mouse", L"MouseSpeed", 1)}, false},
        {1, 4, {S(CU, L"Control Panel\\Mouse", L"MouseSpeed", L"0")}, false},
        {1, 5, {D(LM, kKernel, L"GlobalTimerResolutionRequests", 1)}, true},
        {1, 5, {D(LM, kKernel, L"GlobalTimerResolutionRequests", 0)}, false},
        {1, 6, {D(LM, kGames, L"Priority", 6)}, true},
        {1, 6, {D(LM, kGames, L"Priority", 2)}, false},
        {1, 6, {X(LM, kGames, L"Priority")}, false},
        // Privacy
        {2,
         0,
         {D(LM, L"SOFTWARE\\Policies\\Microsoft\\Windows\\DataCollection", L"AllowTelemetry", 0)},
         true},
        {2,
         0,
         {D(LM, L"SOFTWARE\\Policies\\Microsoft\\Windows\\DataCollection", L"AllowTelemetry", 3)},
         false},
        {2, 0, {X(LM, L"SOFTWARE\\Policies\\Microsoft\\Windows\\DataCollection", L"AllowTelemetry")}, false},
        {2, 1, {D(LM, L"SOFTWARE\\Policies\\Microsoft\\Windows\\System", L"EnableActivityFeed", 0)}, true},
        {2, 1, {D(LM, L"SOFTWARE\\Policies\\Microsoft\\Windows\\System", L"EnableActivityFeed", 1)}, false},
        {2,
         2,
         {D(CU, L"Software\\Microsoft\\Windows\\CurrentVersion\\AdvertisingInfo", L"Enabled", 0)},
         true},
        {2,
         2,
         {D(CU, L"Software\\Microsoft\\Windows\\CurrentVersion\\AdvertisingInfo", L"Enabled", 1)},
         false},
        {2, 3, {S(CU, kLocation, L"Value", L"Deny")}, true},
        {2, 3, {S(CU, kLocation, L"Value", L"Allow")}, false},
        {2, 3, {S(CU, kLocation, L"Value", L"deny")}, false},
        {2, 3, {S(CU, kLocation, L"Value", L"Deny ")}, false},
        {2, 3, {S(CU, kLocation, L"Value", L"Den")}, false},
        {2, 3, {D(CU, kLocation, L"Value", 0)}, false},
        {2, 3, {X(CU, kLocation, L"Value")}, false},
        {2, 4, {D(LM, L"SOFTWARE\\Policies\\Microsoft\\Windows\\Windows Search", L"AllowCortana", 0)}, true},
        {2, 4, {D(LM, L"SOFTWARE\\Policies\\Microsoft\\Windows\\Windows Search", L"AllowCortana", 1)}, false},
        {2, 5, {D(CU, L"Software\\Microsoft\\Siuf\\Rules", L"NumberOfSIUFInPeriod", 0)}, true},
        {2, 5, {D(CU, L"Software\\Microsoft\\Siuf\\Rules", L"NumberOfSIUFInPeriod", 1)}, false},
        {2,
         6,
         {D(CU, L"Software\\Microsoft\\Windows\\CurrentVersion\\Privacy",
            L"TailoredExperiencesWithDiagnosticDataEnabled", 0)},
         true},
        {2,
         6,
         {D(CU, L"Software\\Microsoft\\Windows\\CurrentVersion\\Privacy",
            L"TailoredExperiencesWithDiagnosticDataEnabled", 1)},
         false},
        {2, 7, {D(LM, L"SOFTWARE\\Microsoft\\Windows\\Windows Error Reporting", L"Disabled", 1)}, true},
        {2, 7, {D(LM, L"SOFTWARE\\Microsoft\\Windows\\Windows Error Reporting", L"Disabled", 0)}, false},
        // Visual
        {3, 0, {D(CU, L"Control Panel\\Desktop\\WindowMetrics", L"MinAnimate", 0)}, true},
        {3, 0, {D(CU, L"Control Panel\\Desktop\\WindowMetrics", L"MinAnimate", 1)}, false},
        {3,
         1,
         {D(CU, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize", L"EnableTransparency",
            0)},
         true},
        {3,
         1,
         {D(CU, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize", L"EnableTransparency",
            1)},
         false},
        {3, 2, {{RawWrite::MakeKey, CU, kClassicMenu}}, true},
        {3, 2, {{RawWrite::DropKey, CU, kClassicMenu}}, false},
        {3, 3, {D(CU, kExplorerAdv, L"HideFileExt", 0)}, true},
        {3, 3, {D(CU, kExplorerAdv, L"HideFileExt", 1)}, false},
        {3, 4, {D(CU, kExplorerAdv, L"Hidden", 1)}, true},
        {3, 4, {D(CU, kExplorerAdv, L"Hidden", 2)}, false},
        {3,
         5,
         {D(CU, L"Software\\Microsoft\\Windows\\CurrentVersion\\Search", L"SearchboxTaskbarMode", 0)},
         true},
        {3,
         5,
         {D(CU, L"Software\\Microsoft\\Windows\\CurrentVersion\\Search", L"SearchboxTaskbarMode", 1)},
         false},
        {3,
         6,
         {D(CU, L"Software\\Microsoft\\Windows\\CurrentVersion\\ContentDeliveryManager",
            L"RotatingLockScreenOverlayEnabled", 0)},
         true},
        {3,
         6,
         {D(CU, L"Software\\Microsoft\\Windows\\CurrentVersion\\ContentDeliveryManager",
            L"RotatingLockScreenOverlayEnabled", 1)},
         false},
        {3,
         7,
         {D(CU, L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Serialize", L"StartupDelayInMSec",
            0)},
         true},
        {3,
         7,
         {D(CU, L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Serialize", L"StartupDelayInMSec",
            1)},
         false},
        // Games
        {4, 0, {D(LM, kGames, L"GPU Priority", 8), D(LM, kGames, L"Priority", 6)}, true},
        {4, 0, {D(LM, kGames, L"GPU Priority", 2), D(LM, kGames, L"Priority", 2)}, false},
        {4, 0, {D(LM, kGames, L"GPU Priority", 8), D(LM, kGames, L"Priority", 2)}, false},
        {4, 0, {D(LM, kGames, L"GPU Priority", 2), D(LM, kGames, L"Priority", 6)}, false},
        {4, 1, {D(CU, kGameStore, L"GameDVR_FSEBehaviorMode", 2)}, true},
        {4, 1, {D(CU, kGameStore, L"GameDVR_FSEBehaviorMode", 0)}, false},
        {4, 2, {S(LM, kGames, L"Background Only", L"False"), D(LM, kGames, L"Clock Rate", 10000)}, true},
        {4, 2, {S(LM, kGames, L"Background Only", L"True"), D(LM, kGames, L"Clock Rate", 10000)}, false},
        {4, 2, {S(LM, kGames, L"Background Only", L"False"), X(LM, kGames, L"Clock Rate")}, false},
        {4, 2, {S(LM, kGames, L"Background Only", L"false"), D(LM, kGames, L"Clock Rate", 10000)}, false},
        {4, 3, {D(LM, kGpu, L"RmGpsPsEnablePerCpuCoreDpc", 1)}, true},
        {4, 3, {X(LM, kGpu, L"RmGpsPsEnablePerCpuCoreDpc")}, false},
        {4,
         4,
         {D(LM, L"SYSTEM\\CurrentControlSet\\Services\\nvlddmkm\\Parameters", L"ThreadPriority", 31)},
         true},
        {4,
         4,
         {X(LM, L"SYSTEM\\CurrentControlSet\\Services\\nvlddmkm\\Parameters", L"ThreadPriority")},
         false},
        {4, 5, {D(LM, kMm, L"DisablePagingExecutive", 1)}, true},
        {4, 5, {D(LM, kMm, L"DisablePagingExecutive", 0)}, false},
        {4, 6, {D(LM, kMm, L"LargeSystemCache", 1)}, true},
        {4, 6, {D(LM, kMm, L"LargeSystemCache", 0)}, false},
        {4, 7, {D(LM, kMm, L"IoPageLockLimit", 0x100000)}, true},
        {4, 7, {X(LM, kMm, L"IoPageLockLimit")}, false},
        // FiveM
        {5, 0, {S(LM, kGames, L"Background Only", L"False"), D(LM, kGames, L"Clock Rate", 10000)}, true},
        {5, 0, {S(LM, kGames, L"Background Only", L"True"), D(LM, kGames, L"Clock Rate", 10000)}, false},
        {5, 1, {D(LM, kProfile, L"SystemResponsiveness", 0)}, true},
        {5, 1, {D(LM, kProfile, L"SystemResponsiveness", 20)}, false},
        {5, 2, {D(LM, kProfile, L"NetworkThrottlingIndex", 0xFFFFFFFF)}, true},
        {5, 2, {D(LM, kProfile, L"NetworkThrottlingIndex", 10)}, false},
        {5, 2, {X(LM, kProfile, L"NetworkThrottlingIndex")}, false},
        {5, 3, {S(CU, kDesk, L"MenuShowDelay", L"0")}, true},
        {5, 3, {S(CU, kDesk, L"MenuShowDelay", L"400")}, false},
        {5, 3, {D(CU, kDesk, L"MenuShowDelay", 0)}, false},
        {5, 4, {S(CU, kDesk, L"AutoEndTasks", L"1")}, true},
        {5, 4, {S(CU, kDesk, L"AutoEndTasks", L"0")}, false},
        {5, 5, {S(CU, kDesk, L"LowLevelHooksTimeout", L"1000")}, true},
        {5, 5, {S(CU, kDesk, L"LowLevelHooksTimeout", L"5000")}, false},
        {5, 6, {S(CU, kDesk, L"WaitToKillServiceTimeout", L"1000")}, true},
        {5, 6, {S(CU, kDesk, L"WaitToKillServiceTimeout", L"5000")}, false},
        {5,
         6,
         {X(CU, kDesk, L"WaitToKillServiceTimeout"),
          S(LM, L"SYSTEM\\CurrentControlSet\\Control", L"WaitToKillServiceTimeout", L"1000")},
         false},
        {5, 7, {S(CU, kDesk, L"DragFullWindows", L"0")}, true},
        {5, 7, {S(CU, kDesk, L"DragFullWindows", L"1")}, false},
        // Delay
        {6, 0, {D(LM, kKernel, L"GlobalTimerResolutionRequests", 1)}, true},
        {6, 0, {D(LM, kKernel, L"GlobalTimerResolutionRequests", 0)}, false},
        {6, 1, {D(LM, kKernel, L"DpcWatchdogProfileOffset", 0)}, true},
        {6, 1, {X(LM, kKernel, L"DpcWatchdogProfileOffset")}, false},
        {6, 2, {D(LM, kKernel, L"DisableExceptionChainValidation", 1)}, true},
        {6, 2, {D(LM, kKernel, L"DisableExceptionChainValidation", 0)}, false},
        {6, 3, {D(LM, kKernel, L"InterruptSteeringDisabled", 1)}, true},
        {6, 3, {D(LM, kKernel, L"InterruptSteeringDisabled", 0)}, false},
        {6,
         4,
         {D(LM, L"SYSTEM\\CurrentControlSet\\Control\\PriorityControl", L"Win32PrioritySeparation", 0x28)},
         true},
        {6,
         4,
         {D(LM, L"SYSTEM\\CurrentControlSet\\Control\\PriorityControl", L"Win32PrioritySeparation", 2)},
         false},
        {6,
         5,
         {D(LM, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Reliability", L"TimeStampInterval", 0)},
         true},
        {6,
         5,
         {D(LM, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Reliability", L"TimeStampInterval", 1)},
         false},
        {6,
         6,
         {D(LM, L"SYSTEM\\CurrentControlSet\\services\\LanmanServer\\Parameters", L"SharingViolationDelay",
            0)},
         true},
        {6,
         6,
         {X(LM, L"SYSTEM\\CurrentControlSet\\services\\LanmanServer\\Parameters", L"SharingViolationDelay")},
         false},
        {6,
         7,
         {D(LM, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\PrecisionTouchPad", L"AAPThreshold", 10)},
         true},
        {6,
         7,
         {D(LM, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\PrecisionTouchPad", L"AAPThreshold", 0)},
         false},
    };
    // Returning a reference is fine because the static list lives until the program ends.
    return cases;
}

// Tweaks that read one shared value and so always show the same state.
constexpr std::pair<std::pair<int, int>, std::pair<int, int>> kSharedProbes[] = {
    {{0, 5}, {5, 1}}, {{0, 7}, {4, 5}}, {{1, 1}, {4, 1}}, {{1, 5}, {6, 0}}, {{4, 2}, {5, 0}},
};

// Switches tweak 3/3 on from a separate process, without the program's own registry code knowing.
// The /f makes reg.exe overwrite the existing value without asking, since a question would leave
// it waiting for an answer.
const wchar_t* const kShowExtensions =
    L"reg add \"HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced\" /v HideFileExt "
    L"/t REG_DWORD /d 0 /f";

// Any failure to open the key counts as "not there", including one for lack of access.
bool keyExists(RegRoot root, const wchar_t* key) {
    HKEY h = nullptr;
    if (RegOpenKeyExW(regRootKey(root), key, 0, KEY_READ, &h) != ERROR_SUCCESS) return false;
    RegCloseKey(h);
    return true;
}

// Every change made through this fixture, and every change the program's actions make through
// the registry layer, is put back at the end: the prefix is shared by all platform tests.
class ProbeRegistry : public ::testing::Test {
protected:
    // The folders, the stores and the model are members, so they already exist when this runs. The
    // environment variable has to be set before a test calls applyTweak, which records its
    // originals in the program's store.
    void SetUp() override {
        // The program's own backup store (used by applyTweak) lives in a fresh data folder.
        ASSERT_TRUE(SetEnvironmentVariableW(L"APPDATA", appData.path.c_str()));
        // The state of the two keys is noted before a test can touch them, because apply() keeps
        // no original for changes to whole keys.
        classicMenuExisted = keyExists(CU, kClassicMenu);
        classicParentExisted = keyExists(CU, kClassicMenuParent);
        clearToasts();
    }

    void TearDown() override {
        // Background work has to end before the values are put back, or a late job could write
        // over them. The huge time makes anything that waits for a certain GUI time due at once.
        while (model.jobsInFlight()) {
            tweakui::tick(model, 1e9);
            Sleep(20);
        }
        // The order matters. If the real value is 0, the test writes 1 and an action then changes
        // it, the program's store holds 1 as its original and the test's store holds 0. Restoring
        // the test's store last brings back 0.
        restoreAllOriginals();
        mine.restoreAllOriginals();
        // RegDeleteKeyW refuses a key that has subkeys, so the inner key goes before its parent.
        // The results are ignored because the key may well be gone already.
        if (!classicMenuExisted) RegDeleteKeyW(HKEY_CURRENT_USER, kClassicMenu);
        if (!classicParentExisted) RegDeleteKeyW(HKEY_CURRENT_USER, kClassicMenuParent);
        clearToasts();
    }

    // Carries out one RawWrite with plain Windows calls, so that the probes are not tested through
    // the program's own writing code. The assertions in it only leave this function, which is why
    // callers wrap the call in ASSERT_NO_FATAL_FAILURE to stop the test as well.
    void apply(const RawWrite& w) {
        HKEY key = nullptr;
        switch (w.kind) {
        case RawWrite::MakeKey:
            ASSERT_EQ(
                RegCreateKeyExW(regRootKey(w.root), w.key, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
                ERROR_SUCCESS);
            RegCloseKey(key);
            return;
        case RawWrite::DropKey: {
            const LSTATUS s = RegDeleteKeyW(regRootKey(w.root), w.key);
            // A key that was not there is as good as a deleted one, so this step works on a fresh
            // prefix too.
            ASSERT_TRUE(s == ERROR_SUCCESS || s == ERROR_FILE_NOT_FOUND) << s;
            return;
        }
        default:
            break;
        }
        // Must come before the key is created or the value changed; afterwards the original could
        // no longer be read. Whole-key changes have returned above and do not get here.
        mine.recordOriginal(w.root, w.key, w.name);
        // The key is created even for a removal, so that the delete below has an open key to work
        // on and the case starts from "key present, value absent".
        ASSERT_EQ(
            RegCreateKeyExW(regRootKey(w.root), w.key, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
        LSTATUS s = ERROR_SUCCESS;
        if (w.kind == RawWrite::Dword) {
            s = RegSetValueExW(key, w.name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&w.dword),
                               sizeof(DWORD));
        } else if (w.kind == RawWrite::Text) {
            const std::wstring t = w.text;
            // The size is in bytes and includes the terminating zero: "Deny" takes (4 + 1) * 2 =
            // 10 bytes, and empty text takes 2.
            s = RegSetValueExW(key, w.name, 0, REG_SZ, reinterpret_cast<const BYTE*>(t.c_str()),
                               static_cast<DWORD>((t.size() + 1) * sizeof(wchar_t)));
        } else {
            s = RegDeleteValueW(key, w.name);
            // Removing an absent value already gives the state asked for, so it counts as success.
            if (s == ERROR_FILE_NOT_FOUND) s = ERROR_SUCCESS;
        }
        // Closed before the assertion, which returns on failure and would otherwise leave the
        // handle open.
        RegCloseKey(key);
        ASSERT_EQ(s, ERROR_SUCCESS) << testsupport::narrow(w.key) << " " << testsupport::narrow(w.name);
    }

    void expectSharedProbesAgree(const std::string& when) {
        // The names a and b are two (category, index) pairs that depend on the same stored value,
        // such as 0/5 and 5/1 with SystemResponsiveness. Comparing them after a write shows if the
        // two probes have drifted apart, whatever the state itself is.
        for (const auto& [a, b] : kSharedProbes)
            EXPECT_EQ(probeTweak(a.first, a.second), probeTweak(b.first, b.second))
                << when << ": " << a.first << "/" << a.second << " and " << b.first << "/" << b.second;
    }

    // Every toggle and the baseline from the real probes, as start-up does.
    void probeAllTweaks() { model.startUp(); }
    // One frame's drift check at `now`: the model's tick, and when the check's probe was started,
    // the frames until it is folded in (all at `now`).
    void driftCheck(double now) {
        // If no check is due, this tick starts nothing and the loop below ends before its first
        // pass.
        tweakui::tick(model, now);
        // Waits at most 600 * 5 ms, about 3 seconds of real time, while the GUI time stands still.
        // When the limit is reached the helper just returns, and the caller's expectations show
        // the missing result.
        for (int i = 0; i < 600 && model.driftCheckInFlight(); ++i) {
            Sleep(5);
            tweakui::tick(model, now);
        }
    }
    // Collects the apply run started by the test at the GUI time given (0.6 s after its start at
    // the least).
    bool finishApplyRun(double now) {
        // Up to 600 rounds of 50 ms, about 30 seconds. The ticks use a fixed GUI time, so a value
        // less than 0.6 s after the start would use up all the rounds without collecting the run.
        for (int i = 0; i < 600 && model.applyRunning(); ++i) {
            tweakui::tick(model, now);
            // Asked again after the tick so that no 50 ms are wasted once the run has been
            // collected.
            if (model.applyRunning()) Sleep(50);
        }
        return !model.applyRunning();
    }
    bool on(int category, int index) const { return model.isOn(category, index); }

    tweaks::WindowsSystem system;
    jobs::JobService jobs;
    // The model is built from the two members above it, and members are initialised in the order
    // they are declared, so it must stay below them. The same order makes it go first at the end,
    // while both still exist.
    tweaks::Model model{system, system, jobs};
    TempFolder appData{L"vh_probes_"};
    TempFolder storeFolder{L"vh_probes_store_"};
    // Holds the originals of the test's own writes, apart from the program's store in the APPDATA
    // folder. It takes its file path from storeFolder, which therefore has to be declared first.
    BackupStore mine{storeFolder.file(L"raw.dat")};
    bool classicMenuExisted = false;
    bool classicParentExisted = false;
};

} // namespace

TEST_F(ProbeRegistry, EveryProbeReadsTheValuesWrittenDirectly) {
    // Collects the tweaks that the rows touch, so that one missing from the table is noticed and
    // not silently left untested.
    std::set<std::pair<int, int>> covered;
    for (const ProbeCase& p : probeCases()) {
        // A failed write ends the test, since the probe would then be judged against values that
        // are not in place.
        for (const RawWrite& w : p.writes) ASSERT_NO_FATAL_FAILURE(apply(w));
        const std::string where = std::to_string(p.category) + "/" + std::to_string(p.index) + " after " +
                                  testsupport::narrow(p.writes.front().name);
        EXPECT_EQ(probeTweak(p.category, p.index), p.expected) << where;
        // Done after each row, because a write meant for one tweak can also change its partner in
        // a shared pair.
        expectSharedProbesAgree(where);
        covered.insert({p.category, p.index});
    }
    // Every tweak but Gaming 7, which is network tweak 1's probe.
    EXPECT_EQ(covered.size(), 55u);
    EXPECT_EQ(probeTweak(1, 7), probeNetworkTweak(1));
    // Positions outside the catalogue must read as off. Category 7 and index 8 are each one past
    // the highest number used in the table.
    EXPECT_FALSE(probeTweak(7, 0));
    EXPECT_FALSE(probeTweak(-1, 0));
    EXPECT_FALSE(probeTweak(0, 8));
}

TEST_F(ProbeRegistry, StringComparisonIsExactAndCaseSensitive) {
    ASSERT_NO_FATAL_FAILURE(apply(S(CU, kLocation, L"Value", L"Deny")));
    EXPECT_TRUE(regStringEquals(CU, kLocation, L"Value", L"Deny"));
    EXPECT_FALSE(regStringEquals(CU, kLocation, L"Value", L"deny"));
    EXPECT_FALSE(regStringEquals(CU, kLocation, L"Value", L"Den"));
    // The longer and the shorter text guard against a comparison that stops at the end of one of
    // the two strings.
    EXPECT_FALSE(regStringEquals(CU, kLocation, L"Value", L"Deny!"));
    // A missing value is not the same as empty text. The last check in this test stores empty text
    // and expects a match.
    EXPECT_FALSE(regStringEquals(CU, kLocation, L"Missing", L""));
    ASSERT_NO_FATAL_FAILURE(apply(S(CU, kLocation, L"Value", L"")));
    EXPECT_TRUE(regStringEquals(CU, kLocation, L"Value", L""));
}

TEST_F(ProbeRegistry, ProbeAllSetsTogglesBaselineAndNetworkList) {
    // Fixes a few values so that the expected toggles further down do not depend on the machine:
    // the first makes 3/3 on, the second makes both 1/5 and 6/0 on, and the third makes 5/4 off.
    ASSERT_NO_FATAL_FAILURE(apply(D(CU, kExplorerAdv, L"HideFileExt", 0)));
    ASSERT_NO_FATAL_FAILURE(apply(D(LM, kKernel, L"GlobalTimerResolutionRequests", 1)));
    ASSERT_NO_FATAL_FAILURE(apply(S(CU, kDesk, L"AutoEndTasks", L"0")));
    // Fills the toggles with an alternating pattern that start-up has to overwrite. It cannot
    // match the system by chance: 0/5 gets off (sum 5) and 5/1 gets on (sum 6), yet both read the
    // same value and must end up equal.
    for (int c = 0; c < tweakCategoryCount; ++c)
        for (int i = 0; i < tweakCount(c); ++i) model.setOn(c, i, (c + i) % 2 == 0);
    probeAllTweaks();
    EXPECT_TRUE(on(3, 3));
    EXPECT_TRUE(on(1, 5));
    EXPECT_TRUE(on(6, 0));
    EXPECT_FALSE(on(5, 4));
    for (int c = 0; c < tweakCategoryCount; ++c) {
        for (int i = 0; i < tweakCount(c); ++i) {
            EXPECT_EQ(on(c, i), probeTweak(c, i)) << c << "/" << i;
            // The baseline has to move with the toggle; if it lagged behind, unchanged tweaks
            // would count as waiting to be applied.
            EXPECT_EQ(model.lastProbed(c, i), on(c, i)) << c << "/" << i;
        }
    }
    for (int i = 0; i < tweakCount(networkCategory); ++i)
        EXPECT_EQ(on(networkCategory, i), probeNetworkTweak(i)) << i;
    // Pending means that a toggle differs from its baseline, so right after start-up there is
    // nothing.
    EXPECT_EQ(model.pendingCount(), 0);
    model.setOn(3, 3, false);
    // The state of 2/0 is not fixed by this test, so it is inverted rather than set. Together with
    // 3/3, which was on, that makes two differences whatever the machine holds.
    model.setOn(2, 0, !on(2, 0));
    EXPECT_EQ(model.pendingCount(), 2);
}

TEST_F(ProbeRegistry, OutsideChangeByRegExeIsNoticedAtTheNextCheck) {
    // Both tweaks start as off, so each outside change later in the test is a real change of
    // state.
    ASSERT_NO_FATAL_FAILURE(apply(D(CU, kExplorerAdv, L"HideFileExt", 1)));
    ASSERT_NO_FATAL_FAILURE(apply(D(CU, kExplorerAdv, L"Hidden", 2)));
    probeAllTweaks();
    ASSERT_FALSE(on(3, 3));
    ASSERT_FALSE(on(3, 4));

    driftCheck(10.0); // nothing is due yet
    // Another program shows file extensions.
    ASSERT_TRUE(runCommandWait(kShowExtensions, 20000));
    driftCheck(29.5);
    EXPECT_FALSE(on(3, 3)) << "the first check comes after 30 s";
    EXPECT_TRUE(toastQueue().empty());

    driftCheck(30.2);
    EXPECT_TRUE(on(3, 3));
    EXPECT_TRUE(model.lastProbed(3, 3));
    ASSERT_EQ(toastQueue().size(), 1u);
    EXPECT_EQ(toastQueue().front().kind, toastWarning);
    EXPECT_EQ(toastQueue().front().title, "Settings changed outside Varnhold");
    EXPECT_EQ(toastQueue().front().body, "1 tweak(s) were changed by another program.");
    // The next check is counted from when this one ran, not from when it was due: 30.2 + 60 =
    // 90.2.
    EXPECT_DOUBLE_EQ(model.nextDriftCheckTime(), 90.2);

    // The user switches "Show hidden files" on without applying; another program then shows
    // hidden files and hides extensions again.
    clearToasts();
    model.setOn(3, 4, true);
    // Tweak 3/4 now shows on while its baseline is still off, which makes it the one pending
    // change.
    ASSERT_EQ(model.pendingCount(), 1);
    ASSERT_TRUE(
        runCommandWait(L"reg add \"HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced\" "
                       L"/v Hidden /t REG_DWORD /d 1 /f",
                       20000));
    ASSERT_TRUE(
        runCommandWait(L"reg add \"HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced\" "
                       L"/v HideFileExt /t REG_DWORD /d 1 /f",
                       20000));
    driftCheck(60.0);
    EXPECT_TRUE(on(3, 3)) << "no check between the minutes";
    driftCheck(90.3);
    // This toggle agreed with its baseline before the check, so the user had no choice of their
    // own there and it follows the system back to off.
    EXPECT_FALSE(on(3, 3));
    EXPECT_TRUE(on(3, 4)) << "the user's choice stays";
    EXPECT_TRUE(model.lastProbed(3, 4));
    // The baseline of 3/4 has moved to on, which is what the user had picked, so nothing is left
    // to apply.
    EXPECT_EQ(model.pendingCount(), 0);
    ASSERT_EQ(toastQueue().size(), 1u);
    // Two values changed outside, yet the message speaks of one: the toggle of 3/3 moved, while
    // 3/4 already showed the new state.
    EXPECT_EQ(toastQueue().front().body, "1 tweak(s) were changed by another program.");
    EXPECT_DOUBLE_EQ(model.nextDriftCheckTime(), 150.3);

    // A minute with no outside change: no toast.
    clearToasts();
    // At 150.4 the check due at 150.3 does run, so the empty queue means that it found nothing,
    // not that it was skipped.
    driftCheck(150.4);
    EXPECT_TRUE(toastQueue().empty());
}

TEST_F(ProbeRegistry, ActionsReadBackInBothStates) {
    // Tweaks whose write needs a command that this system lacks or that fails here.
    std::set<std::pair<int, int>> failed[2];
    // On comes first, so the second pass has something to switch off and does not just confirm the
    // default.
    for (const bool state : {true, false}) {
        for (int c = 0; c < tweakCategoryCount; ++c) {
            for (int i = 0; i < tweakCount(c); ++i) {
                const std::string where =
                    std::to_string(c) + "/" + std::to_string(i) + (state ? " on" : " off");
                const bool wrote = applyTweak(c, i, state);
                const bool reads = probeTweak(c, i);
                if (wrote) {
                    // The probe must agree with the action that reported success. This ties the
                    // write and the read of a tweak together without naming the values here.
                    EXPECT_EQ(reads, state) << where;
                } else {
                    failed[state].insert({c, i});
                    // The write failed: the probe shows what the system holds, here the default.
                    EXPECT_FALSE(reads) << where;
                }
                // Writing one half of a shared pair has to show up at once in the other half, even
                // if that one has not had its turn in this pass.
                expectSharedProbesAgree(where);
            }
        }
        // After the whole pass, every written tweak still shows the state written.
        for (int c = 0; c < tweakCategoryCount; ++c) {
            for (int i = 0; i < tweakCount(c); ++i) {
                // Tweaks that could not be written have no state of their own to keep, so they are
                // left out. For the others this catches a later action that undoes an earlier one,
                // as could happen with Priority, which both 1/6 and 4/0 read.
                if (failed[state].count({c, i})) continue;
                EXPECT_EQ(probeTweak(c, i), state) << c << "/" << i << " at the end";
            }
        }
    }
    // powercfg does not exist here and there is no SysMain service for sc to configure.
    const std::set<std::pair<int, int>> expectedFailures = {{0, 0}, {0, 3}, {0, 4}};
    // The comparison is with the whole set, so an action that starts to fail is noticed, and so is
    // one that unexpectedly begins to work.
    EXPECT_EQ(failed[1], expectedFailures);
    EXPECT_EQ(failed[0], expectedFailures);
}

TEST_F(ProbeRegistry, ChangeDuringAPreviewRunIsNoticedAtTheFirstCheckAfterIt) {
    ASSERT_NO_FATAL_FAILURE(apply(D(CU, kExplorerAdv, L"HideFileExt", 1)));
    probeAllTweaks();
    settings().dryRun = true;
    // The run covers category 3, where tweak 3/3 itself belongs. As a preview it must leave alone
    // the value that reg.exe changes in the meantime.
    model.startApply({3}, 0.0);
    ASSERT_TRUE(model.applyRunning());
    // The change falls while the run is in progress, the time in which drift checks are held back.
    ASSERT_TRUE(runCommandWait(kShowExtensions, 20000));
    driftCheck(31.0);
    EXPECT_FALSE(on(3, 3)) << "no check while the run is in progress";
    // The check is put off, not used up. Had the time moved on by a minute, the change would stay
    // unnoticed until then.
    EXPECT_DOUBLE_EQ(model.nextDriftCheckTime(), firstDriftCheckTime);
    // Collected at 31.2: that frame's drift check still sees the run and waits.
    ASSERT_TRUE(finishApplyRun(31.2));
    EXPECT_FALSE(on(3, 3)) << "a preview run does not probe";
    EXPECT_DOUBLE_EQ(model.nextDriftCheckTime(), firstDriftCheckTime);
    clearToasts();
    // The run is over and the first check is still due, so it takes place in this frame and finds
    // the change made during the run.
    driftCheck(31.5);
    EXPECT_TRUE(on(3, 3));
    ASSERT_EQ(toastQueue().size(), 1u);
    EXPECT_EQ(toastQueue().front().body, "1 tweak(s) were changed by another program.");
}

TEST_F(ProbeRegistry, ChangeTakenInByTheRunsOwnProbeIsNotDrift) {
    ASSERT_NO_FATAL_FAILURE(apply(D(CU, kExplorerAdv, L"HideFileExt", 1)));
    probeAllTweaks();
    settings().dryRun = false;
    // Category 2 does not contain 3/3, so the run has no reason to write HideFileExt, and the
    // change seen later can come only from reg.exe.
    model.startApply({2}, 0.0); // writes the Privacy states the toggles already show
    ASSERT_TRUE(model.applyRunning());
    ASSERT_TRUE(runCommandWait(kShowExtensions, 20000));
    // 1.0 is past the 0.6 s that a run lasts at the least, and well before the first drift check
    // at 30 s, so no check can take part in this.
    ASSERT_TRUE(finishApplyRun(1.0));
    EXPECT_TRUE(on(3, 3)) << "the run's probe shows the system";
    // The baseline has taken in the outside change as well, which leaves the later check no
    // difference to report.
    EXPECT_TRUE(model.lastProbed(3, 3));
    // Clears whatever the run itself may have announced, so that a toast found below could come
    // only from the drift check.
    clearToasts();
    driftCheck(31.0);
    EXPECT_TRUE(on(3, 3));
    EXPECT_TRUE(toastQueue().empty());
    // 31.0 + 60 = 91.0 proves that the check did run, so the absence of a toast is its result and
    // not a sign that it was put off.
    EXPECT_DOUBLE_EQ(model.nextDriftCheckTime(), 91.0);
}
