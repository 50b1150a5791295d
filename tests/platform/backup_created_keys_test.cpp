// Keys the program created: remembered before the write that creates them, removed by the
// restore once they are empty again, kept while they hold anything else.
#include "backup_test_support.h"

#include "tweaks/probes.h"
#include "tweaks/tweak_actions.h"

#include <set>

namespace {

using testsupport::readFile;
using namespace backuptest;

using Keys = std::set<std::wstring>;

Keys subKeysOf(const std::vector<CreatedKeyRecord>& records, RegRoot root) {
    Keys out;
    for (const CreatedKeyRecord& record : records)
        if (record.root == root) out.insert(record.subKey);
    return out;
}

// The created keys the process-wide store remembers under the test keys.
Keys testKeys() {
    Keys out;
    for (const std::wstring& subKey : subKeysOf(backupStore().createdKeys(), RegRoot::CurrentUser))
        if (lower(subKey).rfind(lower(kBase), 0) == 0) out.insert(subKey);
    return out;
}

// The created-key lines of a backup file under a key (letter case ignored), in file order.
std::vector<std::string> keyLinesUnder(const std::wstring& path, const std::wstring& prefix) {
    std::vector<std::string> out;
    for (const backup::LineRecord& line : backup::parseFile(readFile(path)))
        if (line.createdKey && lower(toUtf16(line.subKey)).rfind(lower(prefix), 0) == 0)
            out.push_back(backup::formatLine(line));
    return out;
}

TEST_F(BackupLayerTest, CreatedKeysAreRemovedDeepestFirstAndOccupiedOnesStay) {
    rawCreateKey(RegRoot::CurrentUser, kBase); // existed before, empty: never removed
    const std::wstring made = kBase + L"\\Made";
    const std::wstring occupied = kBase + L"\\Occupied";
    const std::wstring branch = kBase + L"\\Branch";
    const std::wstring gone = kBase + L"\\Gone";

    EXPECT_TRUE(regWriteDword(RegRoot::CurrentUser, made + L"\\A\\B", L"v", 1));
    EXPECT_TRUE(regWriteString(RegRoot::CurrentUser, made + L"\\a", L"w", L"x")); // exists by now
    EXPECT_TRUE(regWriteDword(RegRoot::CurrentUser, occupied + L"\\Inner", L"v", 2));
    EXPECT_TRUE(regWriteDword(RegRoot::CurrentUser, branch, L"v", 3));
    EXPECT_TRUE(regWriteDword(RegRoot::CurrentUser, gone, L"v", 4));
    EXPECT_EQ(testKeys(),
              (Keys{branch, gone, made, made + L"\\A", made + L"\\A\\B", occupied, occupied + L"\\Inner"}));
    const std::string u8base = "U|" + toUtf8(kBase);
    EXPECT_EQ(keyLinesUnder(backupStore().filePath(), kBase),
              (std::vector<std::string>{u8base + "\\Made||-1||key\n", u8base + "\\Made\\A||-1||key\n",
                                        u8base + "\\Made\\A\\B||-1||key\n", u8base + "\\Occupied||-1||key\n",
                                        u8base + "\\Occupied\\Inner||-1||key\n",
                                        u8base + "\\Branch||-1||key\n", u8base + "\\Gone||-1||key\n"}));

    // Meanwhile, others put things into two of the created keys and delete a third.
    rawSet(RegRoot::CurrentUser, occupied, L"Unrelated", REG_DWORD, dwordBytes(5));
    rawCreateKey(RegRoot::CurrentUser, branch + L"\\Foreign");
    ASSERT_EQ(RegDeleteTreeW(HKEY_CURRENT_USER, gone.c_str()), ERROR_SUCCESS);

    EXPECT_EQ(restoreAllOriginals(), 5);
    EXPECT_FALSE(keyExists(RegRoot::CurrentUser, made));
    EXPECT_FALSE(keyExists(RegRoot::CurrentUser, occupied + L"\\Inner"));
    EXPECT_EQ(rawGet(RegRoot::CurrentUser, occupied, L"Unrelated"), (RawValue{REG_DWORD, dwordBytes(5)}));
    EXPECT_FALSE(rawGet(RegRoot::CurrentUser, branch, L"v").has_value());
    EXPECT_TRUE(keyExists(RegRoot::CurrentUser, branch + L"\\Foreign"));
    EXPECT_TRUE(keyExists(RegRoot::CurrentUser, kBase));
    // The occupied keys stay remembered, in memory and in the file, and count as no value.
    EXPECT_EQ(testKeys(), (Keys{branch, occupied}));
    EXPECT_EQ(keyLinesUnder(backupStore().filePath(), kBase),
              (std::vector<std::string>{u8base + "\\Branch||-1||key\n", u8base + "\\Occupied||-1||key\n"}));
    EXPECT_EQ(BackupStore(backupStore().filePath()).createdKeys().size(), backupStore().createdKeys().size());

    // Once they are empty again, the next restore removes them.
    ASSERT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, (branch + L"\\Foreign").c_str()), ERROR_SUCCESS);
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, occupied.c_str(), 0, KEY_SET_VALUE, &key), ERROR_SUCCESS);
    RegDeleteValueW(key, L"Unrelated");
    RegCloseKey(key);
    EXPECT_EQ(restoreAllOriginals(), 0);
    EXPECT_FALSE(keyExists(RegRoot::CurrentUser, occupied));
    EXPECT_FALSE(keyExists(RegRoot::CurrentUser, branch));
    EXPECT_TRUE(keyExists(RegRoot::CurrentUser, kBase));
    EXPECT_TRUE(testKeys().empty());
    EXPECT_TRUE(keyLinesUnder(backupStore().filePath(), kBase).empty());
}

// A key removed by the restore can be created and remembered again; one that existed is never
// remembered, and an existing key whose values the program wrote is never removed.
TEST_F(BackupLayerTest, OnlyMissingLevelsAreRemembered) {
    const std::wstring existing = kBase + L"\\Existing";
    rawCreateKey(RegRoot::CurrentUser, existing);
    EXPECT_TRUE(regWriteDword(RegRoot::CurrentUser, existing, L"v", 1));
    EXPECT_TRUE(regDeleteValue(RegRoot::CurrentUser, existing, L"v"));
    EXPECT_FALSE(regDeleteValue(RegRoot::CurrentUser, existing + L"\\NoSuchKey", L"v")); // creates nothing
    EXPECT_TRUE(testKeys().empty());
    EXPECT_EQ(restoreAllOriginals(), 2);
    EXPECT_TRUE(keyExists(RegRoot::CurrentUser, existing));

    for (int round = 0; round < 2; ++round) {
        EXPECT_TRUE(regWriteDword(RegRoot::CurrentUser, existing + L"\\New", L"v", 2));
        EXPECT_EQ(testKeys(), (Keys{existing + L"\\New"})) << round;
        EXPECT_EQ(restoreAllOriginals(), 1);
        EXPECT_FALSE(keyExists(RegRoot::CurrentUser, existing + L"\\New")) << round;
    }
}

// The classic context menu tweak creates its InprocServer32 key (and the class key above it
// when that is missing too); after the restore both are gone and the tweak reads off.
TEST_F(BackupLayerTest, ClassicContextMenuKeyIsGoneAfterTheRestore) {
    const std::wstring clsid = L"Software\\Classes\\CLSID";
    const std::wstring classKey = clsid + L"\\{86ca1aa0-34aa-4e8b-a509-50c905bae2a2}";
    const std::wstring menuKey = classKey + L"\\InprocServer32";
    constexpr int kVisual = 3;
    constexpr int kClassicMenu = 2;
    RegDeleteKeyW(HKEY_CURRENT_USER, menuKey.c_str()); // the test prefix's, if a run left them
    RegDeleteKeyW(HKEY_CURRENT_USER, classKey.c_str());
    ASSERT_FALSE(keyExists(RegRoot::CurrentUser, classKey));
    const bool clsidExisted = keyExists(RegRoot::CurrentUser, clsid);
    ASSERT_FALSE(probeTweak(kVisual, kClassicMenu));

    ASSERT_TRUE(applyTweak(kVisual, kClassicMenu, true));
    ASSERT_TRUE(probeTweak(kVisual, kClassicMenu));
    std::set<std::wstring> remembered;
    for (const CreatedKeyRecord& record : backupStore().createdKeys()) remembered.insert(record.subKey);
    EXPECT_TRUE(remembered.count(classKey));
    EXPECT_TRUE(remembered.count(menuKey));

    EXPECT_GE(restoreAllOriginals(), 1);
    EXPECT_FALSE(keyExists(RegRoot::CurrentUser, menuKey));
    EXPECT_FALSE(keyExists(RegRoot::CurrentUser, classKey));
    EXPECT_EQ(keyExists(RegRoot::CurrentUser, clsid), clsidExisted);
    EXPECT_FALSE(probeTweak(kVisual, kClassicMenu));
    EXPECT_TRUE(backupStore().createdKeys().empty());
}

// reg.exe creates the key of every section it imports, with the levels above it.
TEST_F(BackupLayerTest, KeysCreatedByARegistryFileImportAreRemoved) {
    const std::wstring existing = kBase + L"\\Existing";
    const std::wstring imported = kBase + L"\\Imported";
    const std::wstring deep = imported + L"\\Deep";
    rawSet(RegRoot::CurrentUser, existing, L"Other", REG_DWORD, dwordBytes(7));
    const std::string text = "Windows Registry Editor Version 5.00\n\n"
                             "[HKEY_CURRENT_USER\\" +
                             toUtf8(deep) +
                             "]\n"
                             "\"Fresh\"=dword:00000001\n"
                             "@=\"default\"\n\n"
                             "[HKEY_CURRENT_USER\\" +
                             toUtf8(existing) +
                             "]\n"
                             "\"Other\"=dword:00000002\n";
    ASSERT_TRUE(importRegText(text));
    ASSERT_EQ(rawGet(RegRoot::CurrentUser, deep, L"Fresh"), (RawValue{REG_DWORD, dwordBytes(1)}));
    EXPECT_EQ(testKeys(), (Keys{imported, deep}));

    EXPECT_EQ(restoreAllOriginals(), 3);
    EXPECT_FALSE(keyExists(RegRoot::CurrentUser, imported));
    EXPECT_EQ(rawGet(RegRoot::CurrentUser, existing, L"Other"), (RawValue{REG_DWORD, dwordBytes(7)}));
    EXPECT_TRUE(testKeys().empty());
}

// A store of its own: the keys of the sections are remembered before the import runs.
TEST_F(BackupTest, RegTextSectionsRememberTheirMissingKeys) {
    const std::wstring path = temp.file(L"backup.dat");
    rawCreateKey(RegRoot::LocalMachine, kBase);
    const std::wstring machine = kBase + L"\\Text\\Machine";
    const std::wstring user = kBase + L"\\Text\\User";
    const std::string text = "Windows Registry Editor Version 5.00\r\n\r\n"
                             "[HKEY_LOCAL_MACHINE\\" +
                             toUtf8(machine) +
                             "]\r\n"
                             "\"a\"=dword:00000001\r\n"
                             "\"b\"=dword:00000001\r\n"
                             "[-HKEY_CURRENT_USER\\" +
                             toUtf8(user) +
                             "]\r\n"
                             "[HKEY_CLASSES_ROOT\\VarnholdTestBackup]\r\n"
                             "\"c\"=dword:00000001\r\n";
    BackupStore store(path, &scratchplaces::isScratchOrWritten);
    store.recordRegTextOriginals(text);
    EXPECT_EQ(subKeysOf(store.createdKeys(), RegRoot::LocalMachine), (Keys{kBase + L"\\Text", machine}));
    EXPECT_EQ(store.createdKeys().size(), 2u);
    EXPECT_EQ(store.entryCount(), 2);
    EXPECT_EQ(BackupStore(path).createdKeys(), store.createdKeys());
}

} // namespace
