// Other users' hives under Wine: a second user hive loaded with RegLoadKey from a copy of the
// current user's hive (RegSaveKey), written through the registry layer's hive scope, recorded in
// the backup store under HKEY_USERS, and put back; the command line's --all-users over both
// hives; the default user hive mounted from its file for a run and unmounted after it.
#include "app/command_line.h"
#include "support/data_folder.h"
#include "support/text.h"
#include "registry/backup_format.h"
#include "registry/backup_store.h"
#include "tweaks/probes.h"
#include "registry/reg_text.h"
#include "registry/registry.h"
#include "tweaks/tweak_actions.h"
#include "tweaks/tweak_table.h"
#include "tweaks/tweaks_system.h"
#include "tweaks/user_hives.h"
#include "ui/backup_records.h"

#include "platform_test_support.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using testsupport::fileExists;
using testsupport::readFile;

// A SID no account of the prefix has: the second user.
const std::wstring kOther = L"S-1-5-21-1111-2222-3333-1001";
const std::wstring kScratch = L"Software\\VarnholdTest\\AllUsers";

testsupport::TempFolder& appDataFolder() {
    static testsupport::TempFolder folder(L"varnhold_allusers_");
    return folder;
}

bool enablePrivileges() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) return false;
    bool ok = true;
    for (const wchar_t* name : {L"SeBackupPrivilege", L"SeRestorePrivilege"}) {
        TOKEN_PRIVILEGES privileges{};
        privileges.PrivilegeCount = 1;
        privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
        ok = LookupPrivilegeValueW(nullptr, name, &privileges.Privileges[0].Luid) &&
             AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr) && ok;
    }
    CloseHandle(token);
    return ok;
}

bool hiveLoaded(const std::wstring& name) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_USERS, name.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

// A copy of the current user's hive in a file, as a second user's NTUSER.DAT.
bool saveCurrentUserHive(const std::wstring& file) {
    DeleteFileW(file.c_str());
    return RegSaveKeyW(HKEY_CURRENT_USER, file.c_str(), nullptr) == ERROR_SUCCESS;
}

// Every value of a key as name -> (type, bytes); one "<missing>" entry when the key does not open.
using Values = std::map<std::wstring, std::pair<DWORD, std::vector<BYTE>>>;

Values valuesOf(HKEY root, const std::wstring& subKey) {
    Values out;
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, subKey.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) {
        out[L"<missing>"] = {};
        return out;
    }
    for (DWORD index = 0;; ++index) {
        wchar_t name[16384];
        DWORD nameLength = 16384, type = 0, size = 0;
        if (RegEnumValueW(key, index, name, &nameLength, nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
            break;
        std::vector<BYTE> data(size);
        nameLength = 16384;
        RegEnumValueW(key, index, name, &nameLength, nullptr, &type, data.data(), &size);
        out[std::wstring(name, nameLength)] = {type, data};
    }
    RegCloseKey(key);
    return out;
}

// The current-user and machine keys the tweaks of the profile's categories write.
std::set<std::pair<RegRoot, std::wstring>> keysOf(const std::vector<std::pair<int, int>>& tweaks) {
    std::set<std::pair<RegRoot, std::wstring>> keys;
    for (const auto& [category, index] : tweaks) {
        if (const tweaktable::TweakAction* action = tweaktable::tweakAction(category, index)) {
            for (int v = 0; v < action->valueCount; ++v) {
                const std::u16string subKey = action->values[v].subKey;
                keys.insert({action->values[v].root, std::wstring(subKey.begin(), subKey.end())});
            }
        }
        for (bool on : {false, true}) {
            const char* payload = regPayload(category, index, on);
            if (!payload) continue;
            for (const regtext::NamedValue& named : regtext::namedValues(payload))
                keys.insert({named.localMachine ? RegRoot::LocalMachine : RegRoot::CurrentUser,
                             toUtf16(named.subKey)});
        }
    }
    return keys;
}

// Every value of those keys in the running account's hive, the second hive and the machine.
std::map<std::wstring, Values> snapshot(const std::set<std::pair<RegRoot, std::wstring>>& keys) {
    std::map<std::wstring, Values> out;
    for (const auto& [root, subKey] : keys) {
        if (root == RegRoot::LocalMachine) {
            out[L"HKLM\\" + subKey] = valuesOf(HKEY_LOCAL_MACHINE, subKey);
        } else {
            out[L"HKCU\\" + subKey] = valuesOf(HKEY_CURRENT_USER, subKey);
            out[L"HKU\\" + kOther + L"\\" + subKey] = valuesOf(HKEY_USERS, kOther + L"\\" + subKey);
        }
    }
    return out;
}

DWORD readDword(HKEY root, const std::wstring& subKey, const wchar_t* name, DWORD fallback = 0xDEAD) {
    DWORD value = 0, size = sizeof(value), type = 0;
    if (RegGetValueW(root, subKey.c_str(), name, RRF_RT_ANY, &type, &value, &size) != ERROR_SUCCESS ||
        type != REG_DWORD)
        return fallback;
    return value;
}

class AllUsersTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SetEnvironmentVariableW(L"APPDATA", appDataFolder().path.c_str()));
        ASSERT_EQ(dataFolder(), appDataFolder().path + L"\\Varnhold")
            << "the data folder was fixed before this test: run it in its own process";
        ASSERT_TRUE(enablePrivileges());
        if (hiveLoaded(kOther)) RegUnLoadKeyW(HKEY_USERS, kOther.c_str());
        RegDeleteTreeW(HKEY_CURRENT_USER, kScratch.c_str());
        hiveFile = folder.file(L"NTUSER.DAT");
        ASSERT_TRUE(saveCurrentUserHive(hiveFile));
        ASSERT_EQ(RegLoadKeyW(HKEY_USERS, kOther.c_str(), hiveFile.c_str()), ERROR_SUCCESS);
        ASSERT_TRUE(hiveLoaded(kOther));
    }
    void TearDown() override {
        restoreAllOriginals();
        RegDeleteTreeW(HKEY_CURRENT_USER, kScratch.c_str());
        if (hiveLoaded(kOther)) RegUnLoadKeyW(HKEY_USERS, kOther.c_str());
        DeleteFileW((dataFolder() + L"\\backup.dat").c_str());
    }
    std::string backupText() const { return readFile(dataFolder() + L"\\backup.dat"); }

    testsupport::TempFolder folder{L"varnhold_hive_"};
    std::wstring hiveFile;
};

TEST_F(AllUsersTest, InsideAHiveScopeTheRegistryLayerWritesThatHiveAndRecordsItUnderUsers) {
    const std::wstring subKey = kScratch + L"\\Deep";
    {
        UserHiveScope scope(kOther);
        EXPECT_TRUE(regWriteDword(RegRoot::CurrentUser, subKey, L"V", 5));
        EXPECT_EQ(regReadDword(RegRoot::CurrentUser, subKey, L"V", 0), 5u);
        // The machine is not redirected.
        EXPECT_EQ(regTarget(RegRoot::LocalMachine, L"SOFTWARE\\X").root, RegRoot::LocalMachine);
    }
    EXPECT_EQ(readDword(HKEY_USERS, kOther + L"\\" + subKey, L"V"), 5u);
    EXPECT_EQ(readDword(HKEY_CURRENT_USER, subKey, L"V"), 0xDEADu)
        << "the running account's hive was written";
    EXPECT_EQ(regReadDword(RegRoot::CurrentUser, subKey, L"V", 7), 7u) << "the scope outlived its end";

    const std::string text = backupText();
    const std::string hive = toUtf8(kOther);
    EXPECT_NE(text.find("H|" + hive + "\\Software\\VarnholdTest\\AllUsers\\Deep|V|-1|\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("H|" + hive + "\\Software\\VarnholdTest\\AllUsers\\Deep||-1||key\n"),
              std::string::npos)
        << text;
    // The hive itself is never a created key, and nothing went to the current user's lines.
    EXPECT_EQ(text.find("H|" + hive + "|"), std::string::npos) << text;
    EXPECT_EQ(text.find("U|"), std::string::npos) << text;

    EXPECT_EQ(restoreAllOriginals(), 1);
    EXPECT_EQ(valuesOf(HKEY_USERS, kOther + L"\\" + kScratch).count(L"<missing>"), 1u);
    EXPECT_FALSE(fileExists(dataFolder() + L"\\backup.dat"));
}

TEST_F(AllUsersTest, SettingsListShowsAnotherHivesRecordAndRestoresItAlone) {
    {
        UserHiveScope scope(kOther);
        EXPECT_TRUE(regWriteDword(RegRoot::CurrentUser, kScratch, L"Listed", 9));
    }
    std::vector<backuprecords::Row> rows;
    for (const backuprecords::Row& row : backuprecords::readStoreRows())
        if (row.valueName == L"Listed") rows.push_back(row);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_TRUE(rows[0].users);
    EXPECT_EQ(rows[0].key, "HKU\\" + toUtf8(kOther) + "\\" + toUtf8(kScratch));

    EXPECT_TRUE(backuprecords::restoreStoreRow(rows[0]));
    EXPECT_EQ(valuesOf(HKEY_USERS, kOther + L"\\" + kScratch).count(L"Listed"), 0u);
    EXPECT_EQ(readDword(HKEY_CURRENT_USER, kScratch, L"Listed"), 0xDEADu)
        << "the running account's hive was written";
}

TEST_F(AllUsersTest, InsideAHiveScopeTheWriteEngineLeavesTheMachineAlone) {
    // Games 0 is a machine registry file, Games 1 has a current-user section and a machine one;
    // Performance 5 writes a machine value.
    ASSERT_FALSE(userhives::writesPerUser(0, 5));
    const std::wstring gameConfig = L"System\\GameConfigStore";
    const DWORD planted = 7;
    ASSERT_EQ(RegSetKeyValueW(HKEY_USERS, (kOther + L"\\" + gameConfig).c_str(), L"GameDVR_Enabled",
                              REG_DWORD, &planted, sizeof(planted)),
              ERROR_SUCCESS);
    const auto keys = keysOf({{4, 0}, {4, 1}, {0, 5}});
    const std::map<std::wstring, Values> before = snapshot(keys);
    const bool states[] = {true, true};
    bool batch = false, machineOnly = false, machineFile = false;
    {
        UserHiveScope scope(kOther);
        batch = applyRegBatch(4, states, 2);
        machineOnly = applyTweak(0, 5, true);
        machineFile = applyTweak(4, 0, true);
    }
    EXPECT_TRUE(batch && machineOnly && machineFile);
    // The second hive holds the payload's current-user values; every other value of every key
    // those tweaks name, in the running account's hive and the machine, is as it was.
    std::map<std::wstring, Values> after = snapshot(keys);
    const std::wstring other = L"HKU\\" + kOther + L"\\" + gameConfig;
    using Value = std::pair<DWORD, std::vector<BYTE>>;
    EXPECT_EQ(after[other][L"GameDVR_Enabled"], (Value{REG_DWORD, {0, 0, 0, 0}}));
    EXPECT_EQ(after[other][L"GameDVR_FSEBehaviorMode"], (Value{REG_DWORD, {2, 0, 0, 0}}));
    after[other].erase(L"GameDVR_Enabled");
    after[other].erase(L"GameDVR_FSEBehaviorMode");
    std::map<std::wstring, Values> expected = before;
    expected[other].erase(L"GameDVR_Enabled");
    expected[other].erase(L"GameDVR_FSEBehaviorMode");
    EXPECT_TRUE(after == expected) << "a value outside the second hive's current-user section changed";
    // Only the hive's originals were recorded.
    const std::string lines = backupText();
    EXPECT_NE(lines.find("H|" + toUtf8(kOther) + "\\System\\GameConfigStore|GameDVR_Enabled|4|07000000\n"),
              std::string::npos)
        << lines;
    EXPECT_EQ(lines.find("M|"), std::string::npos) << lines;
    EXPECT_EQ(lines.find("U|"), std::string::npos) << lines;
}

// A check with --all-users probes each hive inside its scope: every kind of per-user probe must
// read that hive. Visual 1 reads a value, Visual 2 (classic context menu) whether a key opens.
TEST_F(AllUsersTest, ProbesInsideAHiveScopeReadThatHive) {
    for (const int index : {1, 2}) {
        SCOPED_TRACE(index);
        ASSERT_TRUE(userhives::writesPerUser(3, index));
        (void)applyTweak(3, index, false); // the running account's hive: off (the menu's key gone)
        ASSERT_FALSE(probeTweak(3, index));
        ASSERT_TRUE(userhives::applyTweakToHive(kOther, 3, index, true));
        {
            UserHiveScope scope(kOther);
            EXPECT_TRUE(probeTweak(3, index)) << "the probe read the running account's hive";
        }
        EXPECT_FALSE(probeTweak(3, index));
    }
}

TEST_F(AllUsersTest, AHiveThatIsNotLoadedIsNeitherWrittenNorForgottenByARestore) {
    const std::wstring subKey = kScratch;
    {
        UserHiveScope scope(kOther);
        ASSERT_TRUE(regWriteDword(RegRoot::CurrentUser, subKey, L"V", 5));
    }
    ASSERT_EQ(backupEntryCount(), 1);
    ASSERT_EQ(RegUnLoadKeyW(HKEY_USERS, kOther.c_str()), ERROR_SUCCESS);

    // Wine would make a plain key under HKEY_USERS; the layer and the store must not.
    {
        UserHiveScope scope(kOther);
        EXPECT_FALSE(regWriteDword(RegRoot::CurrentUser, subKey, L"W", 6));
    }
    EXPECT_EQ(restoreAllOriginals(), 0);
    EXPECT_FALSE(hiveLoaded(kOther)) << "the restore made a key where the hive belongs";
    EXPECT_EQ(backupEntryCount(), 1);
    EXPECT_NE(backupText().find("H|" + toUtf8(kOther) + "\\"), std::string::npos);

    // Loaded again (under Wine from the unchanged file), the record is put back and forgotten.
    ASSERT_EQ(RegLoadKeyW(HKEY_USERS, kOther.c_str(), hiveFile.c_str()), ERROR_SUCCESS);
    EXPECT_EQ(restoreAllOriginals(), 1);
    EXPECT_EQ(backupEntryCount(), 0);
}

TEST_F(AllUsersTest, ApplyAndRestoreWithAllUsersPutBothHivesBackByteForByte) {
    // Category 3: 0 and 1 write current-user values; category 4: 0 is a machine registry file,
    // 1 writes the current user's GameConfigStore.
    const std::vector<std::pair<int, int>> tweaks = {{3, 0}, {3, 1}, {4, 0}, {4, 1}};
    for (const auto& [c, i] : tweaks)
        ASSERT_EQ(userhives::writesPerUser(c, i), !(c == 4 && i == 0)) << c << "/" << i;
    // The second user's originals differ from the running account's.
    const std::wstring personalize = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_USERS, (kOther + L"\\" + personalize).c_str(), 0, nullptr, 0,
                              KEY_SET_VALUE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const BYTE odd[] = {1, 2, 3};
    RegSetValueExW(key, L"EnableTransparency", 0, REG_BINARY, odd, sizeof(odd));
    RegCloseKey(key);

    const auto keys = keysOf(tweaks);
    const auto before = snapshot(keys);
    testsupport::writeFile(folder.file(L"p.json"), R"({"tweaks": {"3": [1, 1], "4": [0, 1]}})");
    tweaks::WindowsSystem system;
    const auto hives = cli::makeWindowsUserHives();
    const std::wstring reportPath = folder.file(L"r.json");
    int code = -1;
    const auto run = [&](std::vector<std::wstring> arguments) {
        arguments.insert(arguments.begin(), L"Varnhold.exe");
        const std::vector<std::wstring> more = {L"--all-users", L"--report", reportPath};
        arguments.insert(arguments.end(), more.begin(), more.end());
        struct File : cli::ReportFile {
            std::string text;
            bool prepare(const std::wstring&) noexcept override { return true; }
            bool commit(const std::string& t) noexcept override { return text = t, true; }
            void discard() noexcept override {}
        } file;
        EXPECT_TRUE(
            cli::runRequest(cli::parseArguments(arguments), system, system, code, &file, hives.get()));
        return file.text;
    };

    const std::string applied = run({L"--apply", folder.file(L"p.json")});
    EXPECT_EQ(code, cli::exitSuccess) << applied;
    // Both hives read the tweaks as on: the running account's and the second user's.
    EXPECT_EQ(readDword(HKEY_CURRENT_USER, personalize, L"EnableTransparency"), 0u);
    EXPECT_EQ(readDword(HKEY_USERS, kOther + L"\\" + personalize, L"EnableTransparency"), 0u);
    EXPECT_EQ(readDword(HKEY_USERS, kOther + L"\\System\\GameConfigStore", L"GameDVR_Enabled"), 0u);
    EXPECT_EQ(readDword(HKEY_CURRENT_USER, L"System\\GameConfigStore", L"GameDVR_Enabled"), 0u);
    const std::string hive = toUtf8(kOther);
    for (const char* entry : {"\"category\": 3, ", "\"category\": 4, "})
        EXPECT_NE(applied.find(entry), std::string::npos) << applied;
    EXPECT_NE(applied.find("\"after\": true, \"result\": \"written\", \"hive\": \"" + hive + "\""),
              std::string::npos)
        << applied;
    EXPECT_NE(applied.find("{\"hive\": \"" + hive + "\", \"loaded\": true}"), std::string::npos) << applied;
    // No default user hive in this prefix: said so, and nothing mounted.
    EXPECT_NE(applied.find("{\"hive\": \"Varnhold.DefaultUser\", \"loaded\": false}"), std::string::npos)
        << applied;
    EXPECT_FALSE(hiveLoaded(L"Varnhold.DefaultUser"));
    // The machine's value is recorded once, the second user's under HKEY_USERS.
    const std::string lines = backupText();
    EXPECT_NE(lines.find("H|" + hive +
                         "\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize|"
                         "EnableTransparency|3|010203\n"),
              std::string::npos)
        << lines;

    const std::string restored = run({L"--restore"});
    EXPECT_EQ(code, cli::exitSuccess) << restored;
    EXPECT_EQ(snapshot(keys), before);
    EXPECT_EQ(backupEntryCount(), 0);
}

TEST_F(AllUsersTest, TheDefaultUserHiveIsMountedFromItsFileForTheRunAndUnmountedAfter) {
    const std::wstring file = userhives::defaultHiveFile();
    ASSERT_FALSE(file.empty());
    ASSERT_FALSE(fileExists(file)) << "the prefix has a default user hive of its own";
    const std::wstring folderPath = file.substr(0, file.rfind(L'\\'));
    const bool madeFolder = CreateDirectoryW(folderPath.c_str(), nullptr) != FALSE;
    ASSERT_TRUE(saveCurrentUserHive(file));

    // The hive is a copy of this account's: ask for the opposite of what it holds now, so the
    // default user hive's entry is a write whatever earlier runs left in the prefix.
    tweaks::WindowsSystem system;
    const bool transparencyOff = system.probeAll().tweaks[3][1];
    const std::string wanted = transparencyOff ? "0" : "1";
    testsupport::writeFile(folder.file(L"p.json"), R"({"tweaks": {"3": [0, )" + wanted + "]}}");
    const auto hives = cli::makeWindowsUserHives();
    struct File : cli::ReportFile {
        std::string text;
        bool prepare(const std::wstring&) noexcept override { return true; }
        bool commit(const std::string& t) noexcept override { return text = t, true; }
        void discard() noexcept override {}
    } report;
    int code = -1;
    EXPECT_TRUE(cli::runRequest(cli::parseArguments({L"Varnhold.exe", L"--apply", folder.file(L"p.json"),
                                                     L"--all-users", L"--report", L"r.json"}),
                                system, system, code, &report, hives.get()));
    EXPECT_EQ(code, cli::exitSuccess) << report.text;
    EXPECT_NE(report.text.find("{\"hive\": \"Varnhold.DefaultUser\", \"loaded\": true}"), std::string::npos)
        << report.text;
    // Written while it was mounted: its probe read the tweak as on.
    EXPECT_NE(report.text.find("\"index\": 1, \"name\": \"Disable transparency\", \"wanted\": " +
                               std::string(transparencyOff ? "false" : "true") + ", \"before\": "),
              std::string::npos);
    EXPECT_NE(report.text.find("\"after\": " + std::string(transparencyOff ? "false" : "true") +
                               ", \"result\": \"written\", \"hive\": \"Varnhold.DefaultUser\""),
              std::string::npos)
        << report.text;
    EXPECT_FALSE(hiveLoaded(L"Varnhold.DefaultUser")) << "the default user hive stayed mounted";
    EXPECT_NE(backupText().find("H|Varnhold.DefaultUser\\Software\\"), std::string::npos);

    // The restore mounts it again to put its values back, and unmounts it.
    EXPECT_TRUE(cli::runRequest(cli::parseArguments({L"Varnhold.exe", L"--restore", L"--all-users"}), system,
                                system, code, nullptr, hives.get()));
    EXPECT_EQ(backupEntryCount(), 0);
    EXPECT_FALSE(hiveLoaded(L"Varnhold.DefaultUser"));

    DeleteFileW(file.c_str());
    if (madeFolder) RemoveDirectoryW(folderPath.c_str());
}

} // namespace
