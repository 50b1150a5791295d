// The RAM profile against Wine's real registry and reg.exe: reading the threshold back, writing it
// to both control sets and putting the originals back.
#include <windows.h>

#include "registry/backup_store.h"
#include "tweaks/ram_profile.h"

#include "platform_test_support.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// Fixture tests drive the profile code against the live registry. Setup records the threshold
// under both control paths and teardown writes it back or deletes it, so a test may leave values
// behind. The raw helpers plant and read values without the code under test, which keeps a mistake
// there from hiding itself. Tests that apply a profile also call restoreAllOriginals, because the
// backup store outlives a single test.
const wchar_t* const kControlKeys[2] = {L"SYSTEM\\CurrentControlSet\\Control",
                                        L"SYSTEM\\ControlSet001\\Control"};
const wchar_t* const kValueName = L"SvcHostSplitThresholdInKB";

// The value as RegQueryValueExW reads it: nothing when it is missing.
std::optional<DWORD> readThreshold(const wchar_t* key) {
    HKEY h = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key, 0, KEY_READ, &h) != ERROR_SUCCESS) return std::nullopt;
    // The size goes in as the buffer's capacity and comes back as the value's length in bytes.
    DWORD type = 0, value = 0, size = sizeof(value);
    const LONG status =
        RegQueryValueExW(h, kValueName, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(h);
    if (status != ERROR_SUCCESS) return std::nullopt;
    // EXPECT rather than ASSERT, since a fatal assertion can only stand in a function that returns
    // void.
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(size, sizeof(DWORD));
    return value;
}

// Sets or deletes the value directly, without the backup store.
void setRaw(const wchar_t* key, DWORD type, const void* data, DWORD size) {
    HKEY h = nullptr;
    // Creates the key when it is absent. On failure this returns from setRaw alone, and the
    // calling test goes on.
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &h, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExW(h, kValueName, 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
    RegCloseKey(h);
}

void setThreshold(const std::optional<DWORD>& value) {
    for (const wchar_t* key : kControlKeys) {
        if (value) {
            setRaw(key, REG_DWORD, &*value, sizeof(DWORD));
        } else {
            // The result is ignored because the value may already be missing, which is the state
            // wanted.
            RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, key, kValueName);
        }
    }
}

class RamProfileTest : public ::testing::Test {
public:
    void SetUp() override {
        // The backup store lives in a data folder of this test's own.
        static testsupport::TempFolder appData(L"ramprofile_appdata_");
        // The folder object is static, so this path stays valid for the later tests of the
        // process.
        SetEnvironmentVariableW(L"APPDATA", appData.path.c_str());
        for (int k = 0; k < 2; ++k) saved[k] = readThreshold(kControlKeys[k]);
    }
    // Also runs after a failed ASSERT, which merely leaves the test body.
    void TearDown() override {
        for (int k = 0; k < 2; ++k) {
            if (saved[k]) {
                setRaw(kControlKeys[k], REG_DWORD, &*saved[k], sizeof(DWORD));
            } else {
                RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, kControlKeys[k], kValueName);
            }
        }
    }
    // Same order as kControlKeys; an empty entry means the value was missing and teardown deletes
    // it.
    std::optional<DWORD> saved[2];
};

TEST_F(RamProfileTest, ReadsNoValueAsDefaultAndAnUnknownOneAsCustom) {
    const struct {
        std::optional<DWORD> value;
        int profile;
    } cases[] = {
        {std::nullopt, 0}, {0x380000, 0}, {16u << 20, 5}, {4u << 20, 1},
        {512u << 20, 13},  {12345, -1},   {0, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value ? static_cast<long long>(*c.value) : -1LL);
        // Both paths get the same value. For example 16u << 20 is 16777216 KB, or 16 GB, and must
        // read as profile 5.
        setThreshold(c.value);
        EXPECT_EQ(readRamProfile(), c.profile);
    }
    // A value too long for a DWORD matches no row.
    const unsigned long long wide = 16ull << 20;
    // The number equals the one that read as profile 5 above, so looking at its low four bytes
    // alone would give 5.
    setRaw(kControlKeys[0], REG_QWORD, &wide, sizeof(wide));
    EXPECT_EQ(readRamProfile(), -1);
}

TEST_F(RamProfileTest, InstalledMemoryIsOneOfTheTableSizes) {
    MEMORYSTATUSEX status = {};
    status.dwLength = sizeof(status);
    ASSERT_TRUE(GlobalMemoryStatusEx(&status));
    const int size = installedMemoryGB();
    // Bytes divided by 2^30 give GB as a fraction: 17179869184 becomes 16.0.
    EXPECT_EQ(size, ramSizeForMemory(static_cast<double>(status.ullTotalPhys) / (1ull << 30)));
    bool inTable = false;
    // Starts at 1 because index 0 is the default profile.
    for (int i = 1; i < ramProfileCount; ++i) inTable = inTable || ramProfileSizeGB(i) == size;
    EXPECT_TRUE(inTable) << size;
}

TEST_F(RamProfileTest, DefaultWritesTheWindowsValueToBothControlSets) {
    // Starting from profile 5 makes the default a real change; 0x380000 is 3670016 KB, or 3.5 GB.
    setThreshold(16u << 20);
    ASSERT_EQ(readRamProfile(), 5);
    EXPECT_TRUE(applyRamProfile(0));
    for (const wchar_t* key : kControlKeys) {
        SCOPED_TRACE(testsupport::narrow(key));
        EXPECT_EQ(readThreshold(key), std::optional<DWORD>(0x380000));
    }
    EXPECT_EQ(readRamProfile(), 0);
    // An index past the table is the default as well.
    setThreshold(8u << 20);
    EXPECT_TRUE(applyRamProfile(14));
    for (const wchar_t* key : kControlKeys) EXPECT_EQ(readThreshold(key), std::optional<DWORD>(0x380000));
    restoreAllOriginals();
}

TEST_F(RamProfileTest, RestoreOfOriginalsPutsBothControlSetsBackOrDeletesTheValue) {
    const std::optional<DWORD> originals[] = {std::nullopt, 8u << 20, 0x380000};
    for (const auto& original : originals) {
        SCOPED_TRACE(original ? static_cast<long long>(*original) : -1LL);
        setThreshold(original);
        // Profile 7 writes 33554432 KB, which differs from all three originals, so the restore has
        // something to undo.
        ASSERT_TRUE(applyRamProfile(7));
        for (const wchar_t* key : kControlKeys)
            EXPECT_EQ(readThreshold(key), std::optional<DWORD>(32u << 20));
        EXPECT_EQ(readRamProfile(), 7);
        EXPECT_GE(backupEntryCount(), 2);
        EXPECT_GE(restoreAllOriginals(), 1);
        for (const wchar_t* key : kControlKeys) {
            SCOPED_TRACE(testsupport::narrow(key));
            EXPECT_EQ(readThreshold(key), original);
        }
        // An empty store lets the next round record its own original.
        EXPECT_EQ(backupEntryCount(), 0);
    }
}

} // namespace
