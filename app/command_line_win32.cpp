// The command-line mode's system side: the profile file, the tweak writes, the backup store, the
// restore point and history.log.
#include <windows.h>

#include <shellapi.h>

#include "app/command_line.h"
#include "storage/data_folder.h"
#include "support/command_runner.h"
#include "tweaks/apply_plan.h"
#include "tweaks/apply_run.h"
#include "tweaks/backup_store.h"
#include "tweaks/tweak_actions.h"

#include <ctime>
#include <string>
#include <vector>

namespace {

// The profile path comes from outside: it is only ever opened for reading, and only a plain disk
// file is read (a pipe, console or device could block the windowless process for ever).
bool readProfileFile(const std::wstring& path, std::string& bytes) noexcept {
    bytes.clear();
    if (path.empty()) return false;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    bool ok = GetFileType(file) == FILE_TYPE_DISK;
    try {
        char chunk[16384];
        DWORD got = 0;
        while (ok) {
            if (!ReadFile(file, chunk, sizeof chunk, &got, nullptr))
                ok = false;
            else if (got == 0)
                break;
            else
                bytes.append(chunk, got);
        }
    } catch (...) {
        ok = false;
    }
    CloseHandle(file);
    if (!ok) bytes.clear();
    return ok;
}

bool appendHistory(const std::string& text) noexcept {
    try {
        const std::wstring path = dataFolder() + L"\\history.log";
        HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) return false;
        DWORD written = 0;
        const bool ok = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
                        written == text.size();
        CloseHandle(file);
        return ok;
    } catch (...) {
        return false;
    }
}

std::string localTimeStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local = {};
    localtime_s(&local, &now);
    return app::formatHistoryTime(local);
}

int restoreOriginals() noexcept {
    return restoreAllOriginals();
}
bool elevated() noexcept {
    return isElevated();
}

const cli::System realSystem = {
    &readProfileFile, &restoreOriginals, &elevated,      &createRestorePoint,
    &applyTweak,      &applyRegBatch,    &appendHistory, &localTimeStamp,
};

} // namespace

bool runCommandLineMode(const char*, int& exitCode) noexcept {
    try {
        int count = 0;
        wchar_t** list = CommandLineToArgvW(GetCommandLineW(), &count);
        if (!list) return false;
        std::vector<std::wstring> arguments;
        try {
            arguments.assign(list, list + count);
        } catch (...) {
            LocalFree(list);
            return false;
        }
        LocalFree(list);
        return cli::runRequest(cli::parseArguments(arguments), realSystem, exitCode);
    } catch (...) {
        return false;
    }
}
