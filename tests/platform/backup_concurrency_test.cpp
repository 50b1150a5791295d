// Several processes on one backup.dat: each value keeps exactly one record, the first, so a
// restore brings back what was there before any of them wrote.
#include "backup_test_support.h"

#include <map>
#include <set>

namespace {

using testsupport::exeFolder;
using testsupport::readFile;
using namespace backuptest;

const std::wstring kRaceKey = kBase + L"\\Race"; // as in backup_worker
const std::wstring kFreshKey = kRaceKey + L"\\Fresh";
const std::wstring kDeepKey = kFreshKey + L"\\Deep";

DWORD runWorker(const std::wstring& arguments) {
    std::wstring command = L"\"" + exeFolder() + L"\\backup_worker.exe\" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                        &startup, &process)) {
        ADD_FAILURE() << "backup_worker did not start: " << GetLastError();
        return 0xFFFFFFFF;
    }
    DWORD code = 0xFFFFFFFF;
    if (WaitForSingleObject(process.hProcess, 30000) == WAIT_OBJECT_0)
        GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return code;
}

std::wstring quoted(const std::wstring& text) {
    return L"\"" + text + L"\"";
}

// How many lines of the file hold a record of each value and of each key (store keys).
std::map<std::u16string, int> linesPerRecord(const std::string& content) {
    std::map<std::u16string, int> count;
    for (const backup::LineRecord& line : backup::parseFile(content)) {
        const std::wstring subKey = toUtf16(line.subKey);
        const std::wstring name = toUtf16(line.valueName);
        std::u16string key(line.createdKey ? u"key " : u"value ");
        key +=
            backup::backupKey(line.localMachine,
                              std::u16string(reinterpret_cast<const char16_t*>(subKey.data()), subKey.size()),
                              std::u16string(reinterpret_cast<const char16_t*>(name.data()), name.size()));
        ++count[key];
    }
    return count;
}

// Six programs, each with the store loaded before any of them writes, change an overlapping set
// of values at the same time, as six `--apply` runs in one prefix do.
TEST_F(BackupTest, ConcurrentProcessesKeepTheFirstOriginalOfEveryValue) {
    constexpr unsigned kWorkers = 6;
    constexpr unsigned kValues = 48;
    // r<i>: i % 4 == 0 a DWORD, 1 a text, 2 absent; d<i> (i % 4 == 3) under keys that do not exist.
    for (unsigned i = 0; i < kValues; i += 4) {
        rawSet(RegRoot::CurrentUser, kRaceKey, L"r" + std::to_wstring(i), REG_DWORD, dwordBytes(i));
        rawSet(RegRoot::CurrentUser, kRaceKey, L"r" + std::to_wstring(i + 1), REG_SZ,
               units(u"original " + std::u16string(1, static_cast<char16_t>(u'a' + i / 4)) + u'\0'));
    }
    const auto before = rawValues(RegRoot::CurrentUser, kRaceKey);
    ASSERT_EQ(before.size(), kValues / 2);
    ASSERT_FALSE(keyExists(RegRoot::CurrentUser, kFreshKey));

    const std::wstring appData = temp.path;
    const std::wstring backupFile = appData + L"\\Varnhold\\backup.dat";
    const std::wstring tag = std::to_wstring(GetCurrentProcessId());
    const std::wstring readyName = L"Local\\VarnholdTestRaceReady" + tag;
    const std::wstring startName = L"Local\\VarnholdTestRaceStart" + tag;
    HANDLE ready = CreateSemaphoreW(nullptr, 0, kWorkers, readyName.c_str());
    HANDLE start = CreateEventW(nullptr, TRUE, FALSE, startName.c_str());
    ASSERT_TRUE(ready && start);

    std::vector<wchar_t> environment = testsupport::environmentWith(appData);
    std::vector<HANDLE> workers;
    for (unsigned w = 0; w < kWorkers; ++w) {
        std::wstring command = quoted(exeFolder() + L"\\backup_worker.exe") + L" race " + quoted(readyName) +
                               L" " + quoted(startName) + L" " + std::to_wstring(w) + L" " +
                               std::to_wstring(kValues);
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION process{};
        ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE,
                                   CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT, environment.data(), nullptr,
                                   &startup, &process));
        CloseHandle(process.hThread);
        workers.push_back(process.hProcess);
    }
    for (unsigned w = 0; w < kWorkers; ++w) ASSERT_EQ(WaitForSingleObject(ready, 30000), WAIT_OBJECT_0);
    SetEvent(start);
    for (HANDLE worker : workers) {
        DWORD code = 99;
        EXPECT_EQ(WaitForSingleObject(worker, 60000), WAIT_OBJECT_0);
        GetExitCodeProcess(worker, &code);
        EXPECT_EQ(code, 0u);
        CloseHandle(worker);
    }
    CloseHandle(start);
    CloseHandle(ready);
    ASSERT_TRUE(keyExists(RegRoot::CurrentUser, kDeepKey));

    // One line per value, and one per key the workers created.
    const auto lines = linesPerRecord(readFile(backupFile));
    unsigned valueLines = 0;
    for (const auto& [key, count] : lines) {
        EXPECT_EQ(count, 1) << toUtf8(std::wstring(key.begin(), key.end()));
        if (key.rfind(u"value ", 0) == 0) ++valueLines;
    }
    EXPECT_EQ(valueLines, kValues);

    EXPECT_EQ(BackupStore(backupFile, &scratchplaces::isScratchOrWritten).restoreAllOriginals(),
              static_cast<int>(kValues));
    const auto after = rawValues(RegRoot::CurrentUser, kRaceKey);
    EXPECT_EQ(after.size(), before.size());
    for (const auto& [name, value] : before) {
        const auto found = after.find(name);
        ASSERT_NE(found, after.end()) << toUtf8(name);
        EXPECT_EQ(found->second, value) << toUtf8(name);
    }
    EXPECT_FALSE(keyExists(RegRoot::CurrentUser, kFreshKey));
    EXPECT_TRUE(keyExists(RegRoot::CurrentUser, kRaceKey)); // it existed before
}

// The open window: its store has loaded backup.dat; a command-line run then records a value and
// changes it; then the window changes the same value.
TEST_F(BackupTest, ValueRecordedByAnotherProcessAfterTheLoadIsNotRecordedAgain) {
    const std::wstring path = temp.file(L"backup.dat");
    const std::wstring key = kBase + L"\\Window";
    rawSet(RegRoot::CurrentUser, key, L"Other", REG_DWORD, dwordBytes(3));
    rawSet(RegRoot::CurrentUser, key, L"Shared", REG_DWORD, dwordBytes(1));
    BackupStore window(path, &scratchplaces::isScratchOrWritten);
    ASSERT_TRUE(window.recordOriginal(RegRoot::CurrentUser, key, L"Other"));
    EXPECT_EQ(window.entryCount(), 1);

    ASSERT_EQ(runWorker(L"set " + quoted(path) + L" " + quoted(key) + L" Shared 2"), 0u);
    ASSERT_EQ(rawGet(RegRoot::CurrentUser, key, L"Shared"), (RawValue{REG_DWORD, dwordBytes(2)}));

    EXPECT_TRUE(window.recordOriginal(RegRoot::CurrentUser, key, L"Shared"));
    rawSet(RegRoot::CurrentUser, key, L"Shared", REG_DWORD, dwordBytes(7));
    EXPECT_EQ(fileRecordsOf(path, key).size(), 2u);
    const std::vector<BackupRecord> expected = {
        {RegRoot::CurrentUser, key, L"Other", REG_DWORD, dwordBytes(3)},
        {RegRoot::CurrentUser, key, L"Shared", REG_DWORD, dwordBytes(1)},
    };
    EXPECT_EQ(window.records(), expected);
    EXPECT_EQ(BackupStore(path).records(), expected);

    EXPECT_EQ(window.restoreAllOriginals(), 2);
    EXPECT_EQ(rawGet(RegRoot::CurrentUser, key, L"Shared"), (RawValue{REG_DWORD, dwordBytes(1)}));
}

// Another process restored everything (the file was deleted) and then recorded more values, so
// the new file is longer than the one the window loaded. The window's old records are gone with
// the restore: recording one of those values again must put a new line in the file.
TEST_F(BackupTest, FileReplacedByAnotherProcessIsLoadedAgain) {
    const std::wstring path = temp.file(L"backup.dat");
    const std::wstring key = kBase + L"\\Replaced";
    rawSet(RegRoot::CurrentUser, key, L"a", REG_DWORD, dwordBytes(1));
    BackupStore window(path, &scratchplaces::isScratchOrWritten);
    ASSERT_TRUE(window.recordOriginal(RegRoot::CurrentUser, key, L"a"));
    rawSet(RegRoot::CurrentUser, key, L"a", REG_DWORD, dwordBytes(5));

    EXPECT_EQ(runWorker(L"restore " + quoted(path)), 1u);
    ASSERT_EQ(rawGet(RegRoot::CurrentUser, key, L"a"), (RawValue{REG_DWORD, dwordBytes(1)}));
    for (const wchar_t* name : {L"longer name b", L"longer name c", L"longer name d"})
        ASSERT_EQ(runWorker(L"set " + quoted(path) + L" " + quoted(key) + L" " + quoted(name) + L" 9"), 0u);

    EXPECT_TRUE(window.recordOriginal(RegRoot::CurrentUser, key, L"a"));
    rawSet(RegRoot::CurrentUser, key, L"a", REG_DWORD, dwordBytes(6));
    std::set<std::wstring> names;
    for (const BackupRecord& record : window.records()) names.insert(record.valueName);
    EXPECT_EQ(names, (std::set<std::wstring>{L"a", L"longer name b", L"longer name c", L"longer name d"}));

    // A store that knows only the file puts every value back.
    EXPECT_EQ(BackupStore(path, &scratchplaces::isScratchOrWritten).restoreAllOriginals(), 4);
    EXPECT_EQ(rawGet(RegRoot::CurrentUser, key, L"a"), (RawValue{REG_DWORD, dwordBytes(1)}));
    EXPECT_FALSE(rawGet(RegRoot::CurrentUser, key, L"longer name b").has_value());
}

} // namespace
