// Records or restores originals in a loop until it is killed, for the crash-safety tests of
// the backup store. After each completed step it appends one line to a progress file, so the
// test knows which records were complete when it pulled the plug.
//
//   backup_worker record <backup file> <progress file> <first index>
//       Sets HKCU\<kRecordKey>\w<i> (REG_BINARY, workerBytes(i)) and records its original, for
//       i = first, first + 1, ...; writes "<i>\n" after each record.
//   backup_worker cycle <backup file> <progress file>
//       Records HKCU\<kCycleKey>\c0..c3 (prepared by the test), restores everything, and
//       again; writes "<restored count>\n" after each restore.
#include "tweaks/backup_store.h"

#include <windows.h>

#include <shellapi.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

const wchar_t kRecordKey[] = L"Software\\VarnholdTest\\Backup\\Worker\\Record";
const wchar_t kCycleKey[] = L"Software\\VarnholdTest\\Backup\\Worker\\Cycle";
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

} // namespace

int main() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv || argc < 4) return 2;
    const std::wstring mode = argv[1];
    BackupStore store(argv[2]);
    HANDLE progress = CreateFileW(argv[3], GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (progress == INVALID_HANDLE_VALUE) return 2;
    int code = 2;
    if (mode == L"record" && argc >= 5)
        code = recordLoop(store, progress, static_cast<unsigned>(_wtoi(argv[4])));
    if (mode == L"cycle") code = cycleLoop(store, progress);
    CloseHandle(progress);
    LocalFree(argv);
    return code;
}
