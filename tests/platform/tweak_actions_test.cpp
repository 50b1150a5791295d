// Tweak actions against Wine's real registry: every tweak in both states, registry-file batches made
// by the registry layer, reg.exe on a file, and a full restore afterwards.
#include <windows.h>

#include "support/text.h"
#include "support/write_hook.h"
#include "registry/backup_store.h"
#include "registry/reg_text.h"
#include "tweaks/tweak_actions.h"

#include "platform_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cwctype>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using testsupport::fileExists;
using testsupport::narrow;
using testsupport::readFile;

// Every test of this program keeps its backup store in a data folder of its own.
void useOwnDataFolder() {
    static testsupport::TempFolder appData(L"actions_appdata_");
    SetEnvironmentVariableW(L"APPDATA", appData.path.c_str());
}

const HKEY CU = HKEY_CURRENT_USER;
const HKEY LM = HKEY_LOCAL_MACHINE;

// What one value should hold after a tweak was written. Specs: L"d:<number>" a REG_DWORD,
// L"s:<text>" a REG_SZ, L"-" no such value, L"nokey" no such key, L"=" (off only) what the on
// state wrote, because the off state does not write the value.
struct Row {
    int category, index;
    HKEY root;
    const wchar_t* key;
    const wchar_t* name;
    const wchar_t* on;
    const wchar_t* off;
};

const wchar_t* const kGames =
    L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Multimedia\\SystemProfile\\Tasks\\Games";
const wchar_t* const kProfile = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Multimedia\\SystemProfile";
const wchar_t* const kMemory = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Memory Management";
const wchar_t* const kKernel = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\kernel";
const wchar_t* const kDesktop = L"Control Panel\\Desktop";
const wchar_t* const kConfigStore = L"System\\GameConfigStore";
const wchar_t* const kAdvanced = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced";
const wchar_t* const kClassicMenu =
    L"Software\\Classes\\CLSID\\{86ca1aa0-34aa-4e8b-a509-50c905bae2a2}\\InprocServer32";
const wchar_t* const kLanman = L"SYSTEM\\CurrentControlSet\\services\\LanmanServer\\Parameters";
const wchar_t* const kTcpip = L"SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters";

const std::vector<Row> kRows = {
    // Performance (0, 3 and 4 are commands)
    {0, 1, CU, L"Software\\Microsoft\\Windows\\CurrentVersion\\BackgroundAccessApplications",
     L"GlobalUserDisabled", L"d:1", L"d:0"},
    {0, 2, CU, L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\VisualEffects", L"VisualFXSetting",
     L"d:2", L"d:0"},
    {0, 5, LM, kProfile, L"SystemResponsiveness", L"d:0", L"d:20"},
    {0, 6, LM, L"SYSTEM\\CurrentControlSet\\Control\\Power\\PowerThrottling", L"PowerThrottlingOff", L"d:1",
     L"d:0"},
    {0, 7, LM, kMemory, L"DisablePagingExecutive", L"d:1", L"d:0"},
    // Gaming
    {1, 0, CU, L"Software\\Microsoft\\GameBar", L"AutoGameModeEnabled", L"d:1", L"d:0"},
    {1, 1, CU, kConfigStore, L"GameDVR_FSEBehaviorMode", L"d:2", L"d:0"},
    {1, 2, LM, L"SYSTEM\\CurrentControlSet\\Control\\GraphicsDrivers", L"HwSchMode", L"d:2", L"d:1"},
    {1, 3, CU, kConfigStore, L"GameDVR_Enabled", L"d:0", L"d:1"},
    {1, 3, CU, L"Software\\Microsoft\\Windows\\CurrentVersion\\GameDVR", L"AppCaptureEnabled", L"d:0",
     L"d:1"},
    {1, 4, CU, L"Control Panel\\Mouse", L"MouseSpeed", L"d:0", L"d:1"},
    {1, 4, CU, L"Control Panel\\Mouse", L"MouseThreshold1", L"s:0", L"s:6"},
    {1, 4, CU, L"Control Panel\\Mouse", L"MouseThreshold2", L"s:0", L"s:10"},
    {1, 5, LM, kKernel, L"GlobalTimerResolutionRequests", L"d:1", L"d:0"},
    {1, 6, LM, kGames, L"Priority", L"d:6", L"d:2"},
    {1, 7, LM, kTcpip, L"TcpNoDelay", L"d:1", L"d:0"},
    {1, 7, LM, kTcpip, L"TcpAckFrequency", L"d:1", L"d:2"},
    // Privacy
    {2, 0, LM, L"SOFTWARE\\Policies\\Microsoft\\Windows\\DataCollection", L"AllowTelemetry", L"d:0", L"d:3"},
    {2, 1, LM, L"SOFTWARE\\Policies\\Microsoft\\Windows\\System", L"EnableActivityFeed", L"d:0", L"d:1"},
    {2, 1, LM, L"SOFTWARE\\Policies\\Microsoft\\Windows\\System", L"PublishUserActivities", L"d:0", L"d:1"},
    {2, 2, CU, L"Software\\Microsoft\\Windows\\CurrentVersion\\AdvertisingInfo", L"Enabled", L"d:0", L"d:1"},
    {2, 3, CU,
     L"Software\\Microsoft\\Windows\\CurrentVersion\\CapabilityAccessManager\\ConsentStore\\location",
     L"Value", L"s:Deny", L"s:Allow"},
    {2, 4, LM, L"SOFTWARE\\Policies\\Microsoft\\Windows\\Windows Search", L"AllowCortana", L"d:0", L"d:1"},
    {2, 5, CU, L"Software\\Microsoft\\Siuf\\Rules", L"NumberOfSIUFInPeriod", L"d:0", L"d:1"},
    {2, 6, CU, L"Software\\Microsoft\\Windows\\CurrentVersion\\Privacy",
     L"TailoredExperiencesWithDiagnosticDataEnabled", L"d:0", L"d:1"},
    {2, 7, LM, L"SOFTWARE\\Microsoft\\Windows\\Windows Error Reporting", L"Disabled", L"d:1", L"d:0"},
    // Visual
    {3, 0, CU, L"Control Panel\\Desktop\\WindowMetrics", L"MinAnimate", L"d:0", L"d:1"},
    {3, 0, CU, kDesktop, L"UserPreferencesMask", L"s:\x0090\x0012\x0003\x0080\x0010",
     L"s:\x009E\x001E\x0007\x0080\x0012"},
    {3, 1, CU, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize", L"EnableTransparency",
     L"d:0", L"d:1"},
    {3, 2, CU, kClassicMenu, L"", L"s:", L"nokey"},
    {3, 3, CU, kAdvanced, L"HideFileExt", L"d:0", L"d:1"},
    {3, 4, CU, kAdvanced, L"Hidden", L"d:1", L"d:2"},
    {3, 5, CU, L"Software\\Microsoft\\Windows\\CurrentVersion\\Search", L"SearchboxTaskbarMode", L"d:0",
     L"d:1"},
    {3, 6, CU, L"Software\\Microsoft\\Windows\\CurrentVersion\\ContentDeliveryManager",
     L"RotatingLockScreenOverlayEnabled", L"d:0", L"d:1"},
    {3, 7, CU, L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Serialize", L"StartupDelayInMSec",
     L"d:0", L"d:1"},
    // Games
    {4, 0, LM, kGames, L"GPU Priority", L"d:8", L"d:2"},
    {4, 0, LM, kGames, L"Priority", L"d:6", L"d:2"},
    {4, 0, LM, kGames, L"Scheduling Category", L"s:High", L"s:Medium"},
    {4, 0, LM, kGames, L"SFIO Priority", L"s:High", L"s:Normal"},
    {4, 1, CU, kConfigStore, L"GameDVR_Enabled", L"d:0", L"d:1"},
    {4, 1, CU, kConfigStore, L"GameDVR_FSEBehaviorMode", L"d:2", L"d:0"},
    {4, 1, LM, L"SOFTWARE\\Policies\\Microsoft\\Windows\\GameDVR", L"AllowGameDVR", L"d:0", L"d:1"},
    {4, 2, LM, kGames, L"Affinity", L"d:0", L"d:0"},
    {4, 2, LM, kGames, L"Background Only", L"s:False", L"s:True"},
    {4, 2, LM, kGames, L"Clock Rate", L"d:10000", L"d:10000"},
    {4, 3, LM, L"SYSTEM\\CurrentControlSet\\Control\\GraphicsDrivers", L"RmGpsPsEnablePerCpuCoreDpc", L"d:1",
     L"-"},
    {4, 3, LM, L"SYSTEM\\CurrentControlSet\\Control\\GraphicsDrivers\\Power", L"RmGpsPsEnablePerCpuCoreDpc",
     L"d:1", L"-"},
    {4, 3, LM, L"SYSTEM\\CurrentControlSet\\Services\\nvlddmkm", L"RmGpsPsEnablePerCpuCoreDpc", L"d:1", L"-"},
    {4, 3, LM, L"SYSTEM\\CurrentControlSet\\Services\\nvlddmkm\\NVAPI", L"RmGpsPsEnablePerCpuCoreDpc", L"d:1",
     L"-"},
    {4, 3, LM, L"SYSTEM\\CurrentControlSet\\Services\\nvlddmkm\\Global\\NVTweak",
     L"RmGpsPsEnablePerCpuCoreDpc", L"d:1", L"-"},
    {4, 4, LM, L"SYSTEM\\CurrentControlSet\\Services\\nvlddmkm\\Parameters", L"ThreadPriority", L"d:31",
     L"-"},
    {4, 5, LM, kMemory, L"DisablePagingExecutive", L"d:1", L"d:0"},
    {4, 6, LM, kMemory, L"LargeSystemCache", L"d:1", L"d:0"},
    {4, 7, LM, kMemory, L"IoPageLockLimit", L"d:1048576", L"-"},
    {4, 7, LM, kMemory, L"PoolUsageMaximum", L"d:96", L"-"},
    {4, 7, LM, kMemory, L"SecondLevelDataCache", L"d:3072", L"-"},
    {4, 7, LM, kMemory, L"SessionPoolSize", L"d:192", L"-"},
    {4, 7, LM, kMemory, L"SessionViewSize", L"d:192", L"-"},
    {4, 7, LM, kMemory, L"PagedPoolSize", L"d:192", L"-"},
    {4, 7, LM, kMemory, L"PagedPoolQuota", L"d:0", L"-"},
    {4, 7, LM, kMemory, L"NonPagedPoolQuota", L"d:0", L"-"},
    {4, 7, LM, kMemory, L"NonPagedPoolSize", L"d:0", L"-"},
    {4, 7, LM, kMemory, L"SystemPages", L"d:0", L"-"},
    // FiveM
    {5, 0, LM, kGames, L"Affinity", L"d:0", L"d:0"},
    {5, 0, LM, kGames, L"Background Only", L"s:False", L"s:True"},
    {5, 0, LM, kGames, L"Clock Rate", L"d:10000", L"d:10000"},
    {5, 0, LM, kGames, L"GPU Priority", L"d:8", L"d:2"},
    {5, 0, LM, kGames, L"Priority", L"d:6", L"d:2"},
    {5, 0, LM, kGames, L"Scheduling Category", L"s:High", L"s:Medium"},
    {5, 0, LM, kGames, L"SFIO Priority", L"s:High", L"s:Normal"},
    {5, 1, LM, kProfile, L"SystemResponsiveness", L"d:0", L"d:20"},
    {5, 2, LM, kProfile, L"NetworkThrottlingIndex", L"d:4294967295", L"d:10"},
    {5, 3, CU, kDesktop, L"MenuShowDelay", L"s:0", L"s:400"},
    {5, 4, CU, kDesktop, L"AutoEndTasks", L"s:1", L"s:0"},
    {5, 4, CU, kDesktop, L"HungAppTimeout", L"s:4000", L"s:5000"},
    {5, 4, CU, kDesktop, L"WaitToKillAppTimeout", L"s:5000", L"s:20000"},
    {5, 5, CU, kDesktop, L"LowLevelHooksTimeout", L"s:1000", L"s:5000"},
    {5, 6, CU, kDesktop, L"WaitToKillServiceTimeout", L"s:1000", L"s:5000"},
    {5, 6, LM, L"SYSTEM\\CurrentControlSet\\Control", L"WaitToKillServiceTimeout", L"s:2000", L"s:5000"},
    {5, 7, CU, kDesktop, L"DragFullWindows", L"s:0", L"s:1"},
    {5, 7, CU, kDesktop, L"ForegroundLockTimeout", L"s:150000", L"s:200000"},
    // Delay
    {6, 0, LM, kKernel, L"GlobalTimerResolutionRequests", L"d:1", L"d:0"},
    {6, 1, LM, kKernel, L"DpcWatchdogProfileOffset", L"d:0", L"-"},
    {6, 1, LM, kKernel, L"SeTokenSingletonAttributesConfig", L"d:3", L"-"},
    {6, 2, LM, kKernel, L"DisableExceptionChainValidation", L"d:1", L"d:0"},
    {6, 2, LM, kKernel, L"KernelSEHOPEnabled", L"d:0", L"d:1"},
    {6, 3, LM, kKernel, L"InterruptSteeringDisabled", L"d:1", L"d:0"},
    {6, 3, LM, kKernel, L"obcaseinsensitive", L"d:1", L"="},
    {6, 4, LM, L"SYSTEM\\CurrentControlSet\\Control\\PriorityControl", L"Win32PrioritySeparation", L"d:40",
     L"d:2"},
    {6, 5, LM, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Reliability", L"TimeStampInterval", L"d:0",
     L"d:1"},
    {6, 6, LM, kLanman, L"autodisconnect", L"d:4294967295", L"d:15"},
    {6, 6, LM, kLanman, L"Size", L"d:3", L"d:1"},
    {6, 6, LM, kLanman, L"EnableOplocks", L"d:0", L"d:1"},
    {6, 6, LM, kLanman, L"IRPStackSize", L"d:32", L"="},
    {6, 6, LM, kLanman, L"SharingViolationDelay", L"d:0", L"-"},
    {6, 6, LM, kLanman, L"SharingViolationRetries", L"d:0", L"-"},
    {6, 7, LM, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\PrecisionTouchPad", L"AAPThreshold", L"d:10",
     L"d:0"},
    {6, 7, LM, kMemory, L"FeatureSettings", L"d:1", L"d:0"},
};

// The tweaks that run commands Wine does not have (powercfg) or that fail here (no SysMain
// service in the prefix): they report failure in both states.
bool failsUnderWine(int category, int index) {
    return category == 0 && (index == 0 || index == 3 || index == 4);
}

struct RawValue {
    DWORD type = 0;
    std::vector<std::uint8_t> data;
    bool operator==(const RawValue&) const = default;
};

bool keyExists(HKEY root, const std::wstring& key) {
    HKEY h = nullptr;
    if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return false;
    RegCloseKey(h);
    return true;
}

std::optional<RawValue> rawGet(HKEY root, const std::wstring& key, const std::wstring& name) {
    HKEY h = nullptr;
    if (RegOpenKeyExW(root, key.c_str(), 0, KEY_QUERY_VALUE, &h) != ERROR_SUCCESS) return std::nullopt;
    RawValue value;
    DWORD size = 0;
    LSTATUS status = RegQueryValueExW(h, name.c_str(), nullptr, &value.type, nullptr, &size);
    if (status == ERROR_SUCCESS) {
        value.data.resize(size);
        status = RegQueryValueExW(h, name.c_str(), nullptr, &value.type, value.data.data(), &size);
        value.data.resize(size);
    }
    RegCloseKey(h);
    if (status != ERROR_SUCCESS) return std::nullopt;
    return value;
}

void rawSet(HKEY root, const std::wstring& key, const std::wstring& name, DWORD type, const void* data,
            DWORD size) {
    HKEY h = nullptr;
    ASSERT_EQ(RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &h, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(h, name.c_str(), 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
    RegCloseKey(h);
}

void rawDelete(HKEY root, const std::wstring& key, const std::wstring& name) {
    HKEY h = nullptr;
    if (RegOpenKeyExW(root, key.c_str(), 0, KEY_SET_VALUE, &h) != ERROR_SUCCESS) return;
    RegDeleteValueW(h, name.c_str());
    RegCloseKey(h);
}

// Checks one value against an expectation (see Row).
void expectValue(const Row& row, const std::wstring& want) {
    SCOPED_TRACE(narrow(row.key) + " \"" + narrow(row.name) + "\" = " + narrow(want));
    if (want == L"nokey") {
        EXPECT_FALSE(keyExists(row.root, row.key));
        return;
    }
    const std::optional<RawValue> value = rawGet(row.root, row.key, row.name);
    if (want == L"-") {
        EXPECT_FALSE(value.has_value());
        return;
    }
    ASSERT_TRUE(value.has_value());
    if (want.rfind(L"d:", 0) == 0) {
        const DWORD expected = static_cast<DWORD>(std::stoul(want.substr(2)));
        EXPECT_EQ(value->type, static_cast<DWORD>(REG_DWORD));
        ASSERT_EQ(value->data.size(), sizeof(DWORD));
        DWORD actual = 0;
        memcpy(&actual, value->data.data(), sizeof(actual));
        EXPECT_EQ(actual, expected);
    } else {
        ASSERT_EQ(want.rfind(L"s:", 0), 0u) << "bad expectation";
        const std::wstring text = want.substr(2);
        EXPECT_EQ(value->type, static_cast<DWORD>(REG_SZ));
        // The text and its terminating zero, nothing else.
        std::vector<std::uint8_t> expected((text.size() + 1) * sizeof(wchar_t), 0);
        memcpy(expected.data(), text.data(), text.size() * sizeof(wchar_t));
        EXPECT_EQ(value->data, expected);
    }
}

// The registry-file names this process leaves in the temporary folder.
std::vector<std::wstring> ownRegFiles() {
    wchar_t folder[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH + 1, folder);
    const std::wstring prefix = L"varnhold_" + std::to_wstring(GetCurrentProcessId()) + L"_";
    std::vector<std::wstring> found;
    for (const std::wstring& name : testsupport::namesIn(folder))
        if (name.rfind(prefix, 0) == 0) found.push_back(name);
    return found;
}

TEST(TweakActionsWalk, EveryTweakInBothStatesWritesItsTable) {
    useOwnDataFolder();
    for (int category = 0; category < 7; ++category) {
        for (int index = 0; index < 8; ++index) {
            for (const bool on : {true, false}) {
                SCOPED_TRACE(std::to_string(category) + "/" + std::to_string(index) + (on ? " on" : " off"));
                EXPECT_EQ(applyTweak(category, index, on), !failsUnderWine(category, index));
                int checked = 0;
                for (const Row& row : kRows) {
                    if (row.category != category || row.index != index) continue;
                    const std::wstring want = on ? row.on : row.off;
                    expectValue(row, want == L"=" ? row.on : want);
                    ++checked;
                }
                EXPECT_EQ(checked == 0, failsUnderWine(category, index));
            }
        }
    }
    EXPECT_TRUE(ownRegFiles().empty());
    restoreAllOriginals();
}

TEST(TweakActionsWalk, InvalidTweaksFail) {
    useOwnDataFolder();
    for (const auto& [category, index] :
         std::vector<std::pair<int, int>>{{-1, 0}, {7, 0}, {0, 8}, {4, -1}, {6, 8}})
        for (const bool on : {true, false})
            EXPECT_FALSE(applyTweak(category, index, on)) << category << "/" << index;
}

TEST(TweakActionsWalk, ClassicContextMenuOffWithoutTheKeyFails) {
    useOwnDataFolder();
    RegDeleteKeyW(CU, kClassicMenu);
    ASSERT_FALSE(keyExists(CU, kClassicMenu));
    EXPECT_FALSE(applyTweak(3, 2, false));
    EXPECT_TRUE(applyTweak(3, 2, true));
    EXPECT_TRUE(keyExists(CU, kClassicMenu));
    EXPECT_TRUE(applyTweak(3, 2, false));
    EXPECT_FALSE(keyExists(CU, kClassicMenu));
    restoreAllOriginals();
}

// ---- Registry-file texts, applied through the registry layer ------------------------------------

// The changes a run reports through the write hook, with what the backup store held and which of
// this process's registry files were in the temporary folder at the first one.
struct Changes {
    std::vector<std::string> kinds;
    std::vector<BackupRecord> recordsAtFirstRegistryChange;
    bool sawRegistryChange = false;
    std::vector<std::wstring> filesSeen;
};
Changes changes;

void noteChange(const char* what) noexcept {
    changes.kinds.emplace_back(what);
    const std::vector<std::wstring> files = ownRegFiles();
    changes.filesSeen.insert(changes.filesSeen.end(), files.begin(), files.end());
    if (std::string(what) == "registry" && !changes.sawRegistryChange) {
        changes.sawRegistryChange = true;
        changes.recordsAtFirstRegistryChange = backupStore().records();
    }
}

class RegFileText : public ::testing::Test {
protected:
    void SetUp() override {
        useOwnDataFolder();
        RegDeleteTreeW(CU, kScratch);
        changes = Changes{};
        previous_ = writehook::install(&noteChange);
    }
    void TearDown() override {
        writehook::install(previous_);
        restoreAllOriginals();
        RegDeleteTreeW(CU, kScratch);
    }
    static constexpr const wchar_t* kScratch = L"Software\\VarnholdTest\\Actions\\Text";

private:
    writehook::Hook previous_ = nullptr;
};

std::vector<std::string> namesOf(const std::string& text) {
    std::vector<std::string> names;
    for (const regtext::NamedValue& v : regtext::namedValues(text))
        names.push_back((v.localMachine ? "M|" : "U|") + v.subKey + "|" + v.valueName);
    return names;
}

// Every value a text names reads as its last line about it says: the DWORD or the text with its
// terminating zero, or no value after a deletion; and every section's key exists.
void expectTextApplied(const std::string& text) {
    const std::optional<std::vector<regtext::Edit>> edits = regtext::parseEdits(text);
    ASSERT_TRUE(edits.has_value()) << text;
    std::map<std::string, const regtext::Edit*> last;
    for (const regtext::Edit& edit : *edits) {
        const HKEY root = edit.localMachine ? LM : CU;
        if (edit.kind == regtext::EditKind::CreateKey) {
            EXPECT_TRUE(keyExists(root, toUtf16(edit.subKey))) << edit.subKey;
            continue;
        }
        last[(edit.localMachine ? "M|" : "U|") + edit.subKey + "|" + edit.valueName] = &edit;
    }
    ASSERT_FALSE(last.empty());
    for (const auto& [name, edit] : last) {
        SCOPED_TRACE(name);
        const std::optional<RawValue> value =
            rawGet(edit->localMachine ? LM : CU, toUtf16(edit->subKey), toUtf16(edit->valueName));
        if (edit->kind == regtext::EditKind::DeleteValue) {
            EXPECT_FALSE(value.has_value());
            continue;
        }
        ASSERT_TRUE(value.has_value());
        if (edit->kind == regtext::EditKind::SetDword) {
            const DWORD dword = edit->dword;
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(&dword);
            EXPECT_EQ(*value, (RawValue{REG_DWORD, {bytes, bytes + sizeof(dword)}}));
        } else {
            std::vector<std::uint8_t> data;
            for (const wchar_t unit : toUtf16(edit->text) + L'\0') {
                data.push_back(static_cast<std::uint8_t>(unit & 0xFF));
                data.push_back(static_cast<std::uint8_t>(unit >> 8));
            }
            EXPECT_EQ(*value, (RawValue{REG_SZ, data}));
        }
    }
}

std::string joinedBatch(int category, const bool* states, int count) {
    std::vector<const char*> kept;
    for (int t = 0; t < count && t < 8; ++t) kept.push_back(regPayload(category, t, states[t]));
    return joinRegPayloads(kept.data(), static_cast<int>(kept.size()));
}

// A batch is made by the registry layer in this process: registry changes and backup lines only,
// no registry file in the temporary folder at any moment and no program started.
TEST_F(RegFileText, BatchesChangeTheRegistryThemselvesWithoutAFileOrAProgram) {
    const bool mixed[8] = {true, false, true, true, false, true, false, false};
    const bool allOn[8] = {true, true, true, true, true, true, true, true};
    const bool allOff[8] = {};
    for (const bool* states : {mixed, allOn, allOff}) {
        for (int category = 4; category <= 6; ++category) {
            SCOPED_TRACE("category " + std::to_string(category) + (states == mixed ? " mixed" : "") +
                         (states == allOn ? " on" : "") + (states == allOff ? " off" : ""));
            changes = Changes{};
            EXPECT_TRUE(applyRegBatch(category, states, 8));
            std::set<std::string> kinds(changes.kinds.begin(), changes.kinds.end());
            kinds.erase("backup");
            EXPECT_EQ(kinds, (std::set<std::string>{"registry"}));
            EXPECT_TRUE(changes.filesSeen.empty()) << narrow(changes.filesSeen.front());
            expectTextApplied(joinedBatch(category, states, 8));
        }
    }
    EXPECT_TRUE(ownRegFiles().empty());
}

TEST_F(RegFileText, OriginalsOfEveryNamedValueAreRecordedBeforeTheFirstChange) {
    const std::wstring key = std::wstring(kScratch) + L"\\Recorded";
    const DWORD before = 7;
    rawSet(CU, key, L"Kept", REG_DWORD, &before, sizeof(before));
    EXPECT_TRUE(
        importRegText("Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\VarnholdTest\\"
                      "Actions\\Text\\Recorded]\n\"Kept\"=dword:00000001\n\"New\"=\"x\"\n\n"
                      "[HKEY_CURRENT_USER\\Software\\VarnholdTest\\Actions\\Text\\Later]\n\"Gone\"=-\n"));
    ASSERT_TRUE(changes.sawRegistryChange);
    std::set<std::wstring> recorded;
    for (const BackupRecord& r : changes.recordsAtFirstRegistryChange)
        if (r.root == RegRoot::CurrentUser && r.subKey.rfind(kScratch, 0) == 0)
            recorded.insert(r.subKey.substr(wcslen(kScratch) + 1) + L"|" + r.valueName);
    EXPECT_EQ(recorded, (std::set<std::wstring>{L"Recorded|Kept", L"Recorded|New", L"Later|Gone"}));
    EXPECT_EQ(rawGet(CU, key, L"Kept"), (RawValue{REG_DWORD, {1, 0, 0, 0}}));
    EXPECT_EQ(rawGet(CU, key, L"New"), (RawValue{REG_SZ, {'x', 0, 0, 0}}));
    EXPECT_EQ(restoreAllOriginals(), 3); // the three values (the two keys made go with them)
    EXPECT_EQ(rawGet(CU, key, L"Kept"), (RawValue{REG_DWORD, {7, 0, 0, 0}}));
    EXPECT_FALSE(rawGet(CU, key, L"New").has_value());
    EXPECT_FALSE(keyExists(CU, std::wstring(kScratch) + L"\\Later"));
}

// As an import does: a section's key is made even when it only deletes, a value that is not there
// is deleted without a failure, an existing one is removed, and the restore puts it back.
TEST_F(RegFileText, DeletionsOfPresentAndMissingValues) {
    const std::wstring present = std::wstring(kScratch) + L"\\Present";
    const DWORD seven = 7;
    rawSet(CU, present, L"Old", REG_DWORD, &seven, sizeof(seven));
    EXPECT_TRUE(importRegText("Windows Registry Editor Version 5.00\r\n\r\n"
                              "[HKEY_CURRENT_USER\\Software\\VarnholdTest\\Actions\\Text\\Present]\r\n"
                              "\"Old\"=-\r\n\"NeverThere\"=-\r\n\r\n"
                              "[HKEY_CURRENT_USER\\Software\\VarnholdTest\\Actions\\Text\\Missing\\Deep]\r\n"
                              "\"Nothing\"=-\r\n"));
    EXPECT_FALSE(rawGet(CU, present, L"Old").has_value());
    EXPECT_TRUE(keyExists(CU, std::wstring(kScratch) + L"\\Missing\\Deep"));
    restoreAllOriginals();
    EXPECT_EQ(rawGet(CU, present, L"Old"), (RawValue{REG_DWORD, {7, 0, 0, 0}}));
    EXPECT_FALSE(keyExists(CU, std::wstring(kScratch) + L"\\Missing"));
}

// One change that cannot be made fails the whole text; every other change is still made. Wine, like
// Windows, refuses a lasting key below a volatile one.
TEST_F(RegFileText, OneFailingChangeFailsTheTextAndTheOthersAreMade) {
    const std::wstring volatileKey = std::wstring(kScratch) + L"\\Volatile";
    const DWORD zero = 0;
    rawSet(CU, kScratch, L"Lasting", REG_DWORD, &zero, sizeof(zero)); // the levels above: not volatile
    HKEY h = nullptr;
    ASSERT_EQ(RegCreateKeyExW(CU, volatileKey.c_str(), 0, nullptr, REG_OPTION_VOLATILE, KEY_WRITE, nullptr,
                              &h, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(h);
    const std::string text = "Windows Registry Editor Version 5.00\n\n"
                             "[HKEY_CURRENT_USER\\Software\\VarnholdTest\\Actions\\Text\\Before]\n"
                             "\"A\"=dword:00000001\n\n"
                             "[HKEY_CURRENT_USER\\Software\\VarnholdTest\\Actions\\Text\\Volatile\\Child]\n"
                             "\"B\"=dword:00000002\n\n"
                             "[HKEY_CURRENT_USER\\Software\\VarnholdTest\\Actions\\Text\\After]\n"
                             "\"C\"=\"3\"\n";
    EXPECT_FALSE(importRegText(text));
    EXPECT_EQ(rawGet(CU, std::wstring(kScratch) + L"\\Before", L"A"), (RawValue{REG_DWORD, {1, 0, 0, 0}}));
    EXPECT_FALSE(keyExists(CU, volatileKey + L"\\Child"));
    EXPECT_EQ(rawGet(CU, std::wstring(kScratch) + L"\\After", L"C"), (RawValue{REG_SZ, {'3', 0, 0, 0}}));
}

// A text that is not understood in full is neither recorded nor written, not even its good part.
TEST_F(RegFileText, TextNotUnderstoodInFullChangesNothing) {
    const std::string good = "[HKEY_CURRENT_USER\\Software\\VarnholdTest\\Actions\\Text\\Good]\n"
                             "\"Fine\"=dword:00000001\n";
    const std::string header = "Windows Registry Editor Version 5.00\n\n";
    for (const std::string& text : {
             header + good + "\"Binary\"=hex:01,02\n",
             header + good + "\"Typed\"=hex(2):41,00,00,00\n",
             header + good + "[-HKEY_CURRENT_USER\\Software\\VarnholdTest\\Actions\\Text\\Other]\n",
             header + good + "[HKEY_CLASSES_ROOT\\VarnholdTest]\n\"x\"=dword:1\n",
             header + good + "\"Trailing\"=dword:00000001 extra\n",
             header + good + "\"Long\"=dword:000000001\n",
             header + "\"Outside\"=dword:00000001\n" + good,
             "REGEDIT4\n\n" + good,
             good,
         }) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(importRegText(text));
        EXPECT_FALSE(keyExists(CU, std::wstring(kScratch) + L"\\Good"));
        EXPECT_TRUE(changes.kinds.empty());
        EXPECT_EQ(backupEntryCount(), 0);
    }
}

TEST_F(RegFileText, NothingToWriteOrNothingGiven) {
    const bool states[8] = {true, true, true, true, true, true, true, true};
    EXPECT_TRUE(applyRegBatch(4, states, 0));
    EXPECT_TRUE(applyRegBatch(6, states, -3));
    EXPECT_FALSE(applyRegBatch(4, nullptr, 8));
    EXPECT_FALSE(applyRegBatch(3, states, 8));
    EXPECT_FALSE(applyRegBatch(7, states, 8));
    EXPECT_FALSE(importRegText(""));
    EXPECT_TRUE(changes.kinds.empty());
    EXPECT_EQ(backupEntryCount(), 0);
}

// Only eight payloads exist per category: a longer count applies those eight, each once.
TEST_F(RegFileText, CountBeyondTheCategoryAppliesItsEight) {
    bool states[20];
    for (bool& s : states) s = true;
    EXPECT_TRUE(applyRegBatch(6, states, 20));
    expectTextApplied(joinedBatch(6, states, 8));
    std::vector<std::string> expected;
    for (int t = 0; t < 8; ++t) {
        const std::vector<std::string> names = namesOf(regPayload(6, t, true));
        expected.insert(expected.end(), names.begin(), names.end());
    }
    std::set<std::string> recorded;
    for (const BackupRecord& r : backupStore().records())
        recorded.insert((r.root == RegRoot::LocalMachine ? "M|" : "U|") + toUtf8(r.subKey) + "|" +
                        toUtf8(r.valueName));
    for (const std::string& name : expected) EXPECT_EQ(recorded.count(name), 1u) << name;
}

// ---- The Delay batch against the tweak table ----------------------------------------------------

TEST(RegFileBatch, DelayBatchWritesItsTable) {
    useOwnDataFolder();
    const bool states[8] = {true, false, true, false, true, false, true, false};
    ASSERT_TRUE(applyRegBatch(6, states, 8));
    // An off state that does not write a value leaves the prefix's own value; check the rest.
    for (const Row& row : kRows) {
        if (row.category != 6) continue;
        const std::wstring want = states[row.index] ? row.on : row.off;
        if (want != L"=") expectValue(row, want);
    }
    EXPECT_TRUE(ownRegFiles().empty());
    restoreAllOriginals();
}

// ---- reg.exe on a file, which the benchmark still compares against --------------------------

TEST(RegImport, QuotedPathWithSpacesAndFailures) {
    useOwnDataFolder();
    testsupport::TempFolder folder(L"actions dir with spaces ");
    const std::wstring path = folder.file(L"import me.reg");
    const std::wstring key = L"Software\\VarnholdTest\\Actions\\Import";
    const std::string text =
        "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\VarnholdTest\\"
        "Actions\\Import]\r\n\"Spaced\"=dword:0000002a\r\n";
    const std::wstring units = toUtf16(text);
    std::string bytes = "\xFF\xFE";
    bytes.append(reinterpret_cast<const char*>(units.data()), units.size() * sizeof(wchar_t));
    testsupport::writeFile(path, bytes);
    EXPECT_TRUE(runRegImport(path));
    const std::optional<RawValue> value = rawGet(CU, key, L"Spaced");
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(value->data, std::vector<std::uint8_t>({42, 0, 0, 0}));
    RegDeleteKeyW(CU, key.c_str());

    EXPECT_FALSE(runRegImport(folder.file(L"missing.reg")));
    testsupport::writeFile(path, "\xFF\xFE");
    EXPECT_FALSE(runRegImport(path)); // no header: reg.exe refuses it
    // importRegText with a text reg.exe refuses: false, and the file is gone.
    EXPECT_FALSE(importRegText("not a registry file\n"));
    EXPECT_TRUE(ownRegFiles().empty());
}

TEST(RunTweakCommand, ExitCodeDecides) {
    EXPECT_TRUE(runTweakCommand(L"cmd.exe /c exit 0"));
    EXPECT_FALSE(runTweakCommand(L"cmd.exe /c exit 3"));
    EXPECT_FALSE(runTweakCommand(L"powercfg /hibernate off"));
}

// ---- Restore after switching everything ------------------------------------------------------

using Snapshot = std::map<std::wstring, std::optional<std::map<std::wstring, RawValue>>>;

std::wstring lower(std::wstring text) {
    for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(c));
    return text;
}

std::optional<std::map<std::wstring, RawValue>> valuesOf(HKEY root, const std::wstring& key) {
    HKEY h = nullptr;
    if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return std::nullopt;
    std::map<std::wstring, RawValue> values;
    for (DWORD i = 0;; ++i) {
        wchar_t name[16384];
        DWORD nameLength = 16384;
        DWORD type = 0;
        std::vector<std::uint8_t> data(65536);
        DWORD size = static_cast<DWORD>(data.size());
        if (RegEnumValueW(h, i, name, &nameLength, nullptr, &type, data.data(), &size) != ERROR_SUCCESS)
            break;
        data.resize(size);
        values[lower(std::wstring(name, nameLength))] = RawValue{type, data};
    }
    RegCloseKey(h);
    return values;
}

// Every key the tweaks touch, with every value in it.
Snapshot snapshot() {
    std::set<std::pair<HKEY, std::wstring>> keys;
    for (const Row& row : kRows) keys.insert({row.root, row.key});
    // The network tweak also writes under the active adapter's interface key.
    const std::wstring interfaces = std::wstring(kTcpip) + L"\\Interfaces";
    HKEY h = nullptr;
    if (RegOpenKeyExW(LM, interfaces.c_str(), 0, KEY_READ, &h) == ERROR_SUCCESS) {
        wchar_t name[256];
        for (DWORD i = 0;; ++i) {
            DWORD length = 256;
            if (RegEnumKeyExW(h, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
                break;
            keys.insert({LM, interfaces + L"\\" + name});
        }
        RegCloseKey(h);
    }
    Snapshot shot;
    for (const auto& [root, key] : keys)
        shot[(root == LM ? L"HKLM\\" : L"HKCU\\") + lower(key)] = valuesOf(root, key);
    return shot;
}

void expectRestored(const Snapshot& before, const Snapshot& after) {
    for (const auto& [key, values] : before) {
        SCOPED_TRACE(narrow(key));
        const auto found = after.find(key);
        const std::map<std::wstring, RawValue> none;
        const std::map<std::wstring, RawValue>& now =
            found != after.end() && found->second.has_value() ? *found->second : none;
        // A key the program created may remain, empty.
        const std::map<std::wstring, RawValue>& was = values.has_value() ? *values : none;
        for (const auto& [name, value] : was) {
            const auto it = now.find(name);
            if (it == now.end()) {
                ADD_FAILURE() << "value lost: " << narrow(name);
            } else {
                EXPECT_EQ(it->second, value) << narrow(name);
            }
        }
        for (const auto& [name, value] : now)
            if (was.find(name) == was.end()) ADD_FAILURE() << "value left behind: " << narrow(name);
    }
}

void applyAll(bool on, bool batched) {
    for (int category = 0; category < 7; ++category) {
        if (batched && category >= 4) {
            bool states[8];
            for (bool& s : states) s = on;
            EXPECT_TRUE(applyRegBatch(category, states, 8)) << category;
            continue;
        }
        for (int index = 0; index < 8; ++index)
            EXPECT_EQ(applyTweak(category, index, on), !failsUnderWine(category, index))
                << category << "/" << index;
    }
}

class RestoreAfterAll : public ::testing::TestWithParam<std::tuple<bool, bool>> {};

TEST_P(RestoreAfterAll, PutsBackEveryTouchedKey) {
    const auto [alsoOff, batched] = GetParam();
    useOwnDataFolder();
    restoreAllOriginals(); // an empty store to start with
    // Originals of every kind: another type, another value, a missing value and a missing key.
    const wchar_t before[] = L"before";
    rawSet(CU, L"Software\\Microsoft\\GameBar", L"AutoGameModeEnabled", REG_SZ, before, sizeof(before));
    const DWORD seventySeven = 77;
    rawSet(LM, kGames, L"Priority", REG_DWORD, &seventySeven, sizeof(seventySeven));
    rawSet(CU, kDesktop, L"MenuShowDelay", REG_EXPAND_SZ, before, sizeof(before));
    rawDelete(LM, kKernel, L"GlobalTimerResolutionRequests");
    rawDelete(LM, kKernel, L"obcaseinsensitive");
    RegDeleteKeyW(CU, kClassicMenu);
    RegDeleteKeyW(LM, L"SYSTEM\\CurrentControlSet\\Services\\nvlddmkm\\Parameters");
    const Snapshot was = snapshot();
    // The restore has type changes to undo: Wine keeps the mouse values as texts.
    ASSERT_TRUE(was.at(L"HKCU\\control panel\\mouse").has_value());
    EXPECT_EQ(was.at(L"HKCU\\control panel\\mouse")->at(L"mousespeed").type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(was.at(L"HKCU\\software\\microsoft\\gamebar")->at(L"autogamemodeenabled").type,
              static_cast<DWORD>(REG_SZ));

    applyAll(true, batched);
    if (alsoOff) applyAll(false, batched);
    EXPECT_GT(restoreAllOriginals(), 0);
    expectRestored(was, snapshot());
    EXPECT_EQ(backupEntryCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(TweakSequences, RestoreAfterAll,
                         ::testing::Combine(::testing::Bool(), ::testing::Bool()), [](const auto& info) {
                             return std::string(std::get<0>(info.param) ? "OnThenOff" : "On") +
                                    (std::get<1>(info.param) ? "Batched" : "OneByOne");
                         });

} // namespace
