// Drives the backup store from a process of its own, for the crash-safety and concurrency
// tests of the store.
//
// Records or restores originals in a loop until it is killed. After each completed step it
// appends one line to a progress file, so the test knows which records were complete when it
// pulled the plug:
//   backup_worker record <backup file> <progress file> <first index>
//       Sets HKCU\<kRecordKey>\w<i> (REG_BINARY, workerBytes(i)) and records its original, for
//       i = first, first + 1, ...; writes "<i>\n" after each record.
//   backup_worker cycle <backup file> <progress file>
//       Records HKCU\<kCycleKey>\c0..c3 (prepared by the test), restores everything, and
//       again; writes "<restored count>\n" after each restore.
//
// Writes values as one of several programs started at the same time:
//   backup_worker race <ready semaphore> <start event> <worker number> <value count>
//       Loads the process-wide store (backup.dat in %APPDATA%\Varnhold), as an open window has
//       it loaded long before it writes, releases the semaphore once and waits for the event.
//       Then, through the registry layer, for i = 0 .. count - 1 starting at an index of its own:
//       i % 4 < 3 changes HKCU\<kRaceKey>\r<i> (a DWORD, a text or a deletion, by i + worker),
//       i % 4 == 3 sets HKCU\<kRaceKey>\Fresh\Deep\d<i> (keys the test deleted). Exit code 0.
//
// One step on a store file:
//   backup_worker set <backup file> <subkey under HKCU> <value name> <dword>
//       Records the value's original, then sets it as a REG_DWORD. Exit code 0 when recorded.
//   backup_worker restore <backup file>
//       Puts every original back; the exit code is the number of values put back.
#include "../platform/scratch_places.h"
#include "registry/backup_store.h"
#include "registry/registry.h"

#include <windows.h>

#include <shellapi.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

const wchar_t kRecordKey[] = L"Software\\VarnholdTest\\Backup\\Worker\\Record";
const wchar_t kCycleKey[] = L"Software\\VarnholdTest\\Backup\\Worker\\Cycle";
const std::wstring kRaceKey = L"Software\\VarnholdTest\\Backup\\Race";
constexpr int kCycleValues = 4;

// The test computes the same bytes.
std::vector<std::uint8_t> workerBytes(unsigned i) {
    std::vector<std::uint8_t> out(1 + (i % 97) * 3);
    for (std::size_t k = 0; k < out.size(); ++k) out[k] = static_cast<std::uint8_t>(i * 131 + k * 7);
    return out;
}

void report(HANDLE progress, const std::string& line) {
    DWORD wrote = 0;
    WriteFile(progress, line.data(), static_cast<DWORD>(line.size()), &wrote, nullptr);
}

int recordLoop(BackupStore& store, HANDLE progress, unsigned first) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kRecordKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE,
                        nullptr, &key, nullptr) != ERROR_SUCCESS)
        return 3;
    for (unsigned i = first; i < first + 100000; ++i) {
        const std::wstring name = L"w" + std::to_wstring(i);
        const auto bytes = workerBytes(i);
        RegSetValueExW(key, name.c_str(), 0, REG_BINARY, bytes.data(), static_cast<DWORD>(bytes.size()));
        if (store.recordOriginal(RegRoot::CurrentUser, kRecordKey, name))
            report(progress, std::to_string(i) + "\n");
    }
    RegCloseKey(key);
    return 0;
}

int cycleLoop(BackupStore& store, HANDLE progress) {
    for (int cycle = 0; cycle < 100000; ++cycle) {
        for (int j = 0; j < kCycleValues; ++j)
            store.recordOriginal(RegRoot::CurrentUser, kCycleKey, L"c" + std::to_wstring(j));
        report(progress, std::to_string(store.restoreAllOriginals()) + "\n");
    }
    return 0;
}

int raceLoop(const wchar_t* readyName, const wchar_t* startName, unsigned worker, unsigned count) {
    backupEntryCount(); // loaded before any other worker writes
    HANDLE ready = OpenSemaphoreW(SEMAPHORE_MODIFY_STATE, FALSE, readyName);
    HANDLE start = OpenEventW(SYNCHRONIZE, FALSE, startName);
    if (!ready || !start) return 3;
    ReleaseSemaphore(ready, 1, nullptr);
    if (WaitForSingleObject(start, 30000) != WAIT_OBJECT_0) return 4;
    const std::wstring deep = kRaceKey + L"\\Fresh\\Deep";
    for (unsigned n = 0; n < count; ++n) {
        const unsigned i = (n + worker * 7) % count;
        const std::wstring name = (i % 4 == 3 ? L"d" : L"r") + std::to_wstring(i);
        const std::uint32_t mine = (worker + 1) * 1000 + i;
        if (i % 4 == 3) {
            regWriteDword(RegRoot::CurrentUser, deep, name, mine);
            continue;
        }
        switch ((i + worker) % 3) {
        case 0:
            regWriteDword(RegRoot::CurrentUser, kRaceKey, name, mine);
            break;
        case 1:
            regWriteString(RegRoot::CurrentUser, kRaceKey, name, L"worker " + std::to_wstring(mine));
            break;
        default:
            regDeleteValue(RegRoot::CurrentUser, kRaceKey, name);
            break;
        }
    }
    CloseHandle(start);
    CloseHandle(ready);
    return 0;
}

int setOnce(const wchar_t* file, const wchar_t* subKey, const wchar_t* valueName, std::uint32_t value) {
    BackupStore store(file, &scratchplaces::isScratchOrWritten);
    if (!store.recordOriginal(RegRoot::CurrentUser, subKey, valueName)) return 1;
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, subKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE,
                        nullptr, &key, nullptr) != ERROR_SUCCESS)
        return 3;
    const DWORD data = value;
    const LSTATUS set =
        RegSetValueExW(key, valueName, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data), sizeof(data));
    RegCloseKey(key);
    return set == ERROR_SUCCESS ? 0 : 3;
}

int loopOnFile(const std::wstring& mode, int argc, wchar_t** argv) {
    BackupStore store(argv[2], &scratchplaces::isScratchOrWritten);
    HANDLE progress = CreateFileW(argv[3], GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (progress == INVALID_HANDLE_VALUE) return 2;
    int code = 2;
    if (mode == L"record" && argc >= 5)
        code = recordLoop(store, progress, static_cast<unsigned>(_wtoi(argv[4])));
    if (mode == L"cycle") code = cycleLoop(store, progress);
    CloseHandle(progress);
    return code;
}

int run(int argc, wchar_t** argv) {
    if (argc < 3) return 2;
    const std::wstring mode = argv[1];
    if ((mode == L"record" || mode == L"cycle") && argc >= 4) return loopOnFile(mode, argc, argv);
    if (mode == L"race" && argc >= 6)
        return raceLoop(argv[2], argv[3], static_cast<unsigned>(_wtoi(argv[4])),
                        static_cast<unsigned>(_wtoi(argv[5])));
    if (mode == L"set" && argc >= 6)
        return setOnce(argv[2], argv[3], argv[4], static_cast<std::uint32_t>(_wtoi(argv[5])));
    if (mode == L"restore")
        return BackupStore(argv[2], &scratchplaces::isScratchOrWritten).restoreAllOriginals();
    return 2;
}

} // namespace

int main() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv) return 2;
    const int code = run(argc, argv);
    LocalFree(argv);
    return code;
}
