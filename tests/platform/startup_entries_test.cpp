// Start-up entries against the prefix's real registry: the Run key and the StartupApproved key of
// HKEY_CURRENT_USER, and test keys of their own under both roots for the cases that need a
// registry without other entries or a key that cannot be written. Every value and key a test
// creates is removed at its end.
#include "tools/startup_entries.h"

#include "support/jobs.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using tools::StartupEntry;
using tools::StartupLocations;

const StartupLocations realKeys{};

struct RawValue {
    DWORD type = 0;
    std::vector<BYTE> bytes;
    bool operator==(const RawValue&) const = default;
};

HKEY rootKey(bool machineWide) {
    return machineWide ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}

bool writeRaw(HKEY root, const std::wstring& key, const std::wstring& name, DWORD type,
              const std::vector<BYTE>& bytes) {
    HKEY k = nullptr;
    if (RegCreateKeyExW(root, key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr, &k,
                        nullptr) != ERROR_SUCCESS)
        return false;
    const LSTATUS status = RegSetValueExW(k, name.c_str(), 0, type, bytes.empty() ? nullptr : bytes.data(),
                                          static_cast<DWORD>(bytes.size()));
    RegCloseKey(k);
    return status == ERROR_SUCCESS;
}

// A string value's bytes with their terminator, as the registry editor stores them.
std::vector<BYTE> stringBytes(const std::wstring& text) {
    const auto* p = reinterpret_cast<const BYTE*>(text.c_str());
    return std::vector<BYTE>(p, p + (text.size() + 1) * sizeof(wchar_t));
}

bool writeString(HKEY root, const std::wstring& key, const std::wstring& name, const std::wstring& text,
                 DWORD type = REG_SZ) {
    return writeRaw(root, key, name, type, stringBytes(text));
}

std::optional<RawValue> readRaw(HKEY root, const std::wstring& key, const std::wstring& name) {
    HKEY k = nullptr;
    if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return std::nullopt;
    RawValue value;
    DWORD size = 0;
    LSTATUS status = RegQueryValueExW(k, name.c_str(), nullptr, &value.type, nullptr, &size);
    if (status == ERROR_SUCCESS) {
        value.bytes.resize(size);
        status = RegQueryValueExW(k, name.c_str(), nullptr, &value.type, value.bytes.data(), &size);
        value.bytes.resize(size);
    }
    RegCloseKey(k);
    if (status != ERROR_SUCCESS) return std::nullopt;
    return value;
}

void deleteValue(HKEY root, const std::wstring& key, const std::wstring& name) {
    HKEY k = nullptr;
    if (RegOpenKeyExW(root, key.c_str(), 0, KEY_SET_VALUE, &k) != ERROR_SUCCESS) return;
    RegDeleteValueW(k, name.c_str());
    RegCloseKey(k);
}

std::vector<BYTE> approvedBytes(BYTE first) {
    std::vector<BYTE> bytes(12, 0);
    bytes[0] = first;
    return bytes;
}

// Ticks the model until its listing and switches are back (a wall-clock guard of about 10 s);
// the events of those ticks.
std::vector<tools::StartupEvent> settle(tools::StartupModel& model) {
    std::vector<tools::StartupEvent> events;
    for (int i = 0; i < 10000; ++i) {
        for (tools::StartupEvent& e : model.tick()) events.push_back(e);
        if (!model.scanning() && model.switchesRunning() == 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return events;
}

const StartupEntry* find(const std::vector<StartupEntry>& entries, const std::string& name,
                         bool machineWide = false) {
    for (const StartupEntry& e : entries)
        if (e.name == name && e.machineWide == machineWide) return &e;
    return nullptr;
}

// Names of this process's values (VarnholdStartupTest_<pid>_<suffix>), and their removal from the
// Run and approval keys of `where` under both roots at the end of the test.
class StartupEntriesTest : public ::testing::Test {
protected:
    ~StartupEntriesTest() override {
        for (const std::wstring& name : created_)
            for (const bool machineWide : {false, true}) {
                deleteValue(rootKey(machineWide), realKeys.runKey, name);
                deleteValue(rootKey(machineWide), realKeys.approvedKey, name);
            }
        for (const std::wstring& key : createdKeys_)
            for (const bool machineWide : {false, true}) RegDeleteTreeW(rootKey(machineWide), key.c_str());
    }

    std::wstring name(const std::wstring& suffix) {
        const std::wstring full =
            L"VarnholdStartupTest_" + std::to_wstring(GetCurrentProcessId()) + L"_" + suffix;
        created_.push_back(full);
        return full;
    }
    static std::string utf8(const std::wstring& ascii) { return std::string(ascii.begin(), ascii.end()); }

    // Locations of their own under both roots: Software\VarnholdStartupTest_<pid>_<suffix>\Run and
    // ...\Approved, removed at the end.
    StartupLocations ownKeys(const std::wstring& suffix) {
        const std::wstring base =
            L"Software\\VarnholdStartupTest_" + std::to_wstring(GetCurrentProcessId()) + L"_" + suffix;
        createdKeys_.push_back(base);
        return {base + L"\\Run", base + L"\\Approved"};
    }

private:
    std::vector<std::wstring> created_;
    std::vector<std::wstring> createdKeys_;
};

TEST_F(StartupEntriesTest, AnEntryWithoutApprovalIsOnAndItsSwitchWritesOnlyTheApprovalValue) {
    const std::wstring n = name(L"Plain");
    const std::wstring command = L"\"C:\\Apps\\Plain\\plain.exe\" --quiet";
    ASSERT_TRUE(writeString(HKEY_CURRENT_USER, realKeys.runKey, n, command));
    deleteValue(HKEY_CURRENT_USER, realKeys.approvedKey, n);
    const std::optional<RawValue> runBefore = readRaw(HKEY_CURRENT_USER, realKeys.runKey, n);
    ASSERT_TRUE(runBefore);

    std::vector<StartupEntry> listed = tools::listStartupEntries();
    const StartupEntry* entry = find(listed, utf8(n));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->command, utf8(command));
    EXPECT_EQ(entry->scope, "HKCU");
    EXPECT_FALSE(entry->machineWide);
    EXPECT_TRUE(entry->enabled);

    // Off: a 12-byte REG_BINARY value starting 0x03 appears; the Run value stays as it was.
    ASSERT_TRUE(tools::setStartupEnabled(*entry, false));
    EXPECT_EQ(readRaw(HKEY_CURRENT_USER, realKeys.approvedKey, n),
              (RawValue{REG_BINARY, approvedBytes(0x03)}));
    EXPECT_EQ(readRaw(HKEY_CURRENT_USER, realKeys.runKey, n), runBefore);
    listed = tools::listStartupEntries();
    entry = find(listed, utf8(n));
    ASSERT_NE(entry, nullptr);
    EXPECT_FALSE(entry->enabled);

    // Back on: 0x02, the Run value still untouched.
    ASSERT_TRUE(tools::setStartupEnabled(*entry, true));
    EXPECT_EQ(readRaw(HKEY_CURRENT_USER, realKeys.approvedKey, n),
              (RawValue{REG_BINARY, approvedBytes(0x02)}));
    EXPECT_EQ(readRaw(HKEY_CURRENT_USER, realKeys.runKey, n), runBefore);
    listed = tools::listStartupEntries();
    entry = find(listed, utf8(n));
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(entry->enabled);
}

TEST_F(StartupEntriesTest, ApprovalValuesCountOnlyByTheLowestBitOfABinaryFirstByte) {
    std::vector<BYTE> long03(20, 0);
    long03[0] = 0x03;
    const struct {
        const wchar_t* suffix;
        DWORD type;
        std::vector<BYTE> bytes;
        bool enabled;
    } cases[] = {
        {L"A02", REG_BINARY, approvedBytes(0x02), true},
        {L"A03", REG_BINARY, approvedBytes(0x03), false},
        {L"A06", REG_BINARY, approvedBytes(0x06), true},
        {L"A07", REG_BINARY, approvedBytes(0x07), false},
        {L"AOneByte", REG_BINARY, {0x01}, false},
        {L"AEmpty", REG_BINARY, {}, true},
        {L"ADword", REG_DWORD, {0x03, 0, 0, 0}, true},
        // Longer than the 16 bytes it is read into: the query fails, so the entry is on.
        {L"ALong", REG_BINARY, long03, true},
    };
    for (const auto& c : cases) {
        const std::wstring n = name(c.suffix);
        ASSERT_TRUE(writeString(HKEY_CURRENT_USER, realKeys.runKey, n, L"C:\\x.exe"));
        ASSERT_TRUE(writeRaw(HKEY_CURRENT_USER, realKeys.approvedKey, n, c.type, c.bytes));
    }
    const std::vector<StartupEntry> listed = tools::listStartupEntries();
    for (const auto& c : cases) {
        SCOPED_TRACE(utf8(c.suffix));
        const StartupEntry* entry = find(listed, utf8(name(c.suffix)));
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->enabled, c.enabled);
    }
}

TEST_F(StartupEntriesTest, OnlyStringValuesThatFitTheBuffersAreListedInTheirOrder) {
    const std::wstring first = name(L"First"), expand = name(L"Expand"), dword = name(L"Dword"),
                       binary = name(L"Binary"), multi = name(L"Multi"), tooLong = name(L"TooLong"),
                       fits = name(L"Fits"), last = name(L"Last");
    const std::wstring nearFull(1000, L'x'); // 2002 bytes with the terminator
    const std::wstring overFull(1100, L'y'); // 2202 bytes
    ASSERT_TRUE(writeString(HKEY_CURRENT_USER, realKeys.runKey, first, L"C:\\first.exe"));
    ASSERT_TRUE(
        writeString(HKEY_CURRENT_USER, realKeys.runKey, expand, L"%SystemRoot%\\tool.exe /s", REG_EXPAND_SZ));
    ASSERT_TRUE(writeRaw(HKEY_CURRENT_USER, realKeys.runKey, dword, REG_DWORD, {1, 0, 0, 0}));
    ASSERT_TRUE(writeRaw(HKEY_CURRENT_USER, realKeys.runKey, binary, REG_BINARY, stringBytes(L"C:\\b.exe")));
    ASSERT_TRUE(writeRaw(HKEY_CURRENT_USER, realKeys.runKey, multi, REG_MULTI_SZ, stringBytes(L"C:\\m.exe")));
    ASSERT_TRUE(writeString(HKEY_CURRENT_USER, realKeys.runKey, tooLong, overFull));
    ASSERT_TRUE(writeString(HKEY_CURRENT_USER, realKeys.runKey, fits, nearFull));
    ASSERT_TRUE(writeString(HKEY_CURRENT_USER, realKeys.runKey, last, L"C:\\last.exe"));

    const std::vector<StartupEntry> listed = tools::listStartupEntries();
    EXPECT_EQ(find(listed, utf8(dword)), nullptr);
    EXPECT_EQ(find(listed, utf8(binary)), nullptr);
    EXPECT_EQ(find(listed, utf8(multi)), nullptr);
    EXPECT_EQ(find(listed, utf8(tooLong)), nullptr);
    const StartupEntry* e = find(listed, utf8(expand));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->command, "%SystemRoot%\\tool.exe /s"); // not expanded
    e = find(listed, utf8(fits));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->command, utf8(nearFull));
    // The registry's enumeration order (creation order on Windows, name order under Wine): the
    // entries come in the order the key's values enumerate in.
    std::vector<std::string> enumerated;
    HKEY run = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, realKeys.runKey.c_str(), 0, KEY_READ, &run), ERROR_SUCCESS);
    for (DWORD i = 0;; ++i) {
        wchar_t valueName[256];
        DWORD length = 256;
        if (RegEnumValueW(run, i, valueName, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        const std::wstring w(valueName, length);
        for (const std::wstring& mine : {first, expand, fits, last})
            if (w == mine) enumerated.push_back(utf8(w));
    }
    RegCloseKey(run);
    std::vector<std::string> order;
    for (const StartupEntry& entry : listed)
        for (const std::wstring& mine : {first, expand, fits, last})
            if (entry.name == utf8(mine)) order.push_back(entry.name);
    EXPECT_EQ(enumerated.size(), 4u);
    EXPECT_EQ(order, enumerated);
}

TEST_F(StartupEntriesTest, NamesAndCommandsComeBackAsUtf8) {
    const std::wstring n = name(L"Caf\u00e9 \u00fcber");
    ASSERT_TRUE(writeString(HKEY_CURRENT_USER, realKeys.runKey, n, L"C:\\Programme\\\u00e9t\u00e9.exe"));
    const std::vector<StartupEntry> listed = tools::listStartupEntries();
    const std::string expectedName = "VarnholdStartupTest_" + std::to_string(GetCurrentProcessId()) +
                                     "_Caf\xC3\xA9 \xC3\xBC"
                                     "ber";
    const StartupEntry* entry = find(listed, expectedName);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->command, "C:\\Programme\\\xC3\xA9t\xC3\xA9.exe");
    // The switch finds the value by the name converted back.
    ASSERT_TRUE(tools::setStartupEnabled(*entry, false));
    EXPECT_EQ(readRaw(HKEY_CURRENT_USER, realKeys.approvedKey, n),
              (RawValue{REG_BINARY, approvedBytes(0x03)}));
}

TEST_F(StartupEntriesTest, WithoutRunEntriesTheListAndTheCountsAreEmpty) {
    const StartupLocations where = ownKeys(L"Empty");
    EXPECT_TRUE(tools::listStartupEntries(where).empty());
    // A Run key that exists but holds only values that are not entries.
    ASSERT_TRUE(writeRaw(HKEY_CURRENT_USER, where.runKey, L"Number", REG_DWORD, {1, 0, 0, 0}));
    EXPECT_TRUE(tools::listStartupEntries(where).empty());

    const std::unique_ptr<tools::StartupSystem> system = tools::makeStartupSystem(where);
    jobs::JobService service;
    tools::StartupModel model(*system, service);
    ASSERT_TRUE(model.startUp());
    const std::vector<tools::StartupEvent> events = settle(model);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, tools::StartupEvent::Kind::StartUpCounted);
    EXPECT_EQ(events[0].disabled, 0);
    EXPECT_EQ(model.counts(), (tools::StartupCounts{0, 0}));
    EXPECT_TRUE(model.listKnown());
}

TEST_F(StartupEntriesTest, MachineWideEntriesFollowTheUserOnesAndSwitchUnderTheirOwnRoot) {
    const StartupLocations where = ownKeys(L"Roots");
    // Created in name order, so creation order and name order agree whatever the registry
    // enumerates by.
    if (!writeString(HKEY_LOCAL_MACHINE, where.runKey, L"Beta", L"C:\\beta.exe"))
        GTEST_SKIP() << "HKEY_LOCAL_MACHINE is not writable here";
    ASSERT_TRUE(writeString(HKEY_LOCAL_MACHINE, where.runKey, L"Shared", L"C:\\shared.exe"));
    ASSERT_TRUE(writeString(HKEY_CURRENT_USER, where.runKey, L"Mine", L"C:\\mine.exe"));
    ASSERT_TRUE(writeString(HKEY_CURRENT_USER, where.runKey, L"Shared", L"C:\\user-shared.exe"));

    std::vector<StartupEntry> listed = tools::listStartupEntries(where);
    const std::vector<StartupEntry> expected = {
        {"Mine", "C:\\mine.exe", "HKCU", false, true},
        {"Shared", "C:\\user-shared.exe", "HKCU", false, true},
        {"Beta", "C:\\beta.exe", "HKLM", true, true},
        {"Shared", "C:\\shared.exe", "HKLM", true, true},
    };
    ASSERT_EQ(listed, expected);

    // The machine-wide "Shared" switches under HKLM only; the user's value of the same name stays on.
    ASSERT_TRUE(tools::setStartupEnabled(listed[3], false, where));
    EXPECT_EQ(readRaw(HKEY_LOCAL_MACHINE, where.approvedKey, L"Shared"),
              (RawValue{REG_BINARY, approvedBytes(0x03)}));
    EXPECT_FALSE(readRaw(HKEY_CURRENT_USER, where.approvedKey, L"Shared"));
    listed = tools::listStartupEntries(where);
    ASSERT_EQ(listed.size(), 4u);
    EXPECT_TRUE(listed[1].enabled);
    EXPECT_TRUE(listed[2].enabled);
    EXPECT_FALSE(listed[3].enabled);
}

// The per-user Run key is deleted after its first value has been listed: every later index of
// the open key answers ERROR_KEY_DELETED. Its listing ends with that value, and the machine-wide
// key is listed after it as usual.
TEST_F(StartupEntriesTest, ARunKeyDeletedWhileItIsListedEndsItsPartOfTheListing) {
    const StartupLocations where = ownKeys(L"Deleted");
    for (const wchar_t* n : {L"Alpha", L"Beta", L"Gamma"})
        ASSERT_TRUE(writeString(HKEY_CURRENT_USER, where.runKey, n, std::wstring(L"C:\\") + n + L".exe"));
    const bool machineKey = writeString(HKEY_LOCAL_MACHINE, where.runKey, L"Machine", L"C:\\machine.exe");
    const std::wstring base = where.runKey.substr(0, where.runKey.size() - 4);

    std::vector<std::uint32_t> userIndexes;
    bool deleted = false;
    const tools::RunListingHook deleteAfterTheFirst = [&](bool machineWide, std::uint32_t index) {
        if (machineWide) return;
        userIndexes.push_back(index);
        if (index == 1) deleted = RegDeleteTreeW(HKEY_CURRENT_USER, base.c_str()) == ERROR_SUCCESS;
        // A listing that never stops by itself is cut short here, so the test fails instead of
        // hanging.
        if (userIndexes.size() > 100) throw std::runtime_error("the listing did not stop");
    };
    const std::vector<StartupEntry> listed = tools::listStartupEntries(where, deleteAfterTheFirst);
    ASSERT_TRUE(deleted);
    // Index 1 was asked after the deletion and was the last one asked.
    EXPECT_EQ(userIndexes, (std::vector<std::uint32_t>{0, 1}));
    std::vector<StartupEntry> expected;
    // Whichever value the registry enumerates first (name order under Wine).
    ASSERT_FALSE(listed.empty());
    EXPECT_FALSE(listed[0].machineWide);
    EXPECT_TRUE(listed[0].name == "Alpha" || listed[0].name == "Beta" || listed[0].name == "Gamma")
        << listed[0].name;
    expected.push_back(listed[0]);
    if (machineKey) expected.push_back({"Machine", "C:\\machine.exe", "HKLM", true, true});
    EXPECT_EQ(listed, expected);
    // The key is gone: the next listing has no per-user entries.
    for (const StartupEntry& e : tools::listStartupEntries(where)) EXPECT_TRUE(e.machineWide) << e.name;
}

// A switch whose approval key cannot be created (here: it would be a lasting key under a
// volatile one) fails, and the model puts the row back and reports it.
TEST_F(StartupEntriesTest, AFailedWriteIsAFailureAndTheRowGoesBack) {
    StartupLocations where = ownKeys(L"Volatile");
    ASSERT_TRUE(writeString(HKEY_CURRENT_USER, where.runKey, L"Stuck", L"C:\\stuck.exe"));
    const std::wstring volatileKey = where.runKey.substr(0, where.runKey.size() - 4) + L"\\Transient";
    HKEY k = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, volatileKey.c_str(), 0, nullptr, REG_OPTION_VOLATILE,
                              KEY_ALL_ACCESS, nullptr, &k, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(k);
    where.approvedKey = volatileKey + L"\\Approved";

    const StartupEntry entry{"Stuck", "C:\\stuck.exe", "HKCU", false, true};
    EXPECT_FALSE(tools::setStartupEnabled(entry, false, where));
    EXPECT_FALSE(readRaw(HKEY_CURRENT_USER, where.approvedKey, L"Stuck"));

    const std::unique_ptr<tools::StartupSystem> system = tools::makeStartupSystem(where);
    jobs::JobService service;
    tools::StartupModel model(*system, service);
    ASSERT_TRUE(model.startUp());
    settle(model);
    ASSERT_EQ(model.entries().size(), 1u);
    ASSERT_TRUE(model.requestSwitch(0, false));
    EXPECT_FALSE(model.entries()[0].enabled);
    std::vector<tools::StartupEvent> events;
    for (int i = 0; i < 10000 && model.switchesRunning() > 0; ++i) {
        for (tools::StartupEvent& e : model.tick()) events.push_back(e);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (tools::StartupEvent& e : model.tick()) events.push_back(e);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].name, "Stuck");
    EXPECT_TRUE(model.entries()[0].enabled);
}

} // namespace
