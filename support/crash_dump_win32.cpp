#include "support/crash_dump.h"

#include "support/data_folder.h"

#include <windows.h>

#include <dbghelp.h>

#include <cwchar>
#include <iterator>

namespace {

// The crash folder's path, taken when the handler is installed, so the filter itself needs no
// heap: the heap may be what broke. Sized for long data folders; an empty text means "unknown".
wchar_t installedCrashFolder[1024] = {};
// The clock the dump's name is stamped with, taken when the handler is installed.
CrashClock installedClock = nullptr;

// Names tried for one dump: the time-stamped one, then with "_1" to "_9" before ".dmp".
constexpr int maxDumpNames = 10;

LONG WINAPI crashFilter(EXCEPTION_POINTERS* exceptionPointers) {
    return writeCrashDump(exceptionPointers);
}

bool copyText(wchar_t* out, std::size_t capacity, const wchar_t* text, std::size_t length) noexcept {
    if (length >= capacity) return false;
    std::wmemcpy(out, text, length);
    out[length] = L'\0';
    return true;
}

void putDigits(wchar_t* out, unsigned value, int digits) noexcept {
    for (int i = digits - 1; i >= 0; --i) {
        out[i] = static_cast<wchar_t>(L'0' + value % 10);
        value /= 10;
    }
}

// Fills `out` with <crash folder>\crash_YYYYMMDD_hhmmss (no extension yet), creates the folder
// and returns the length; 0 when the path does not fit or the data folder cannot be determined.
std::size_t dumpStem(wchar_t* out, std::size_t capacity) noexcept {
    std::size_t folderLength = std::wcslen(installedCrashFolder);
    if (folderLength > 0) {
        if (!copyText(out, capacity, installedCrashFolder, folderLength)) return 0;
    } else {
        try {
            const std::wstring folder = dataFolder() + L"\\crash";
            if (!copyText(out, capacity, folder.c_str(), folder.size())) return 0;
            folderLength = folder.size();
        } catch (...) {
            return 0;
        }
    }
    CreateDirectoryW(out, nullptr);

    const CrashTime now = installedClock ? installedClock() : localCrashTime();
    // "\crash_" + 8 + "_" + 6
    wchar_t name[] = L"\\crash_00000000_000000";
    putDigits(name + 7, now.year, 4);
    putDigits(name + 11, now.month, 2);
    putDigits(name + 13, now.day, 2);
    putDigits(name + 16, now.hour, 2);
    putDigits(name + 18, now.minute, 2);
    putDigits(name + 20, now.second, 2);
    const std::size_t nameLength = sizeof(name) / sizeof(name[0]) - 1;
    if (folderLength >= capacity || capacity - folderLength <= nameLength) return 0;
    std::wmemcpy(out + folderLength, name, nameLength + 1);
    return folderLength + nameLength;
}

// The dump file's name for try `attempt`: the stem + ".dmp" first, then the stem + "_1.dmp" and so
// on. False when it does not fit.
bool dumpName(wchar_t* out, std::size_t capacity, std::size_t stemLength, int attempt) noexcept {
    wchar_t tail[] = L"_0.dmp";
    const wchar_t* ending = L".dmp";
    if (attempt > 0) {
        tail[1] = static_cast<wchar_t>(L'0' + attempt);
        ending = tail;
    }
    const std::size_t length = std::wcslen(ending);
    if (stemLength >= capacity || capacity - stemLength <= length) return false;
    std::wmemcpy(out + stemLength, ending, length + 1);
    return true;
}

// The dump file opened new (CREATE_NEW): a file already under the time-stamped name (an earlier
// crash within the same second, or anything put there) is never opened; the next name is tried.
HANDLE createDumpFile(wchar_t* path, std::size_t capacity, std::size_t stemLength) noexcept {
    for (int attempt = 0; attempt < maxDumpNames; ++attempt) {
        if (!dumpName(path, capacity, stemLength, attempt)) return INVALID_HANDLE_VALUE;
        const HANDLE file =
            CreateFileW(path, GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) return file;
        const DWORD error = GetLastError();
        // A folder of that name refuses with access denied.
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS && error != ERROR_ACCESS_DENIED)
            return INVALID_HANDLE_VALUE;
    }
    return INVALID_HANDLE_VALUE;
}

} // namespace

CrashTime localCrashTime() noexcept {
    SYSTEMTIME now = {};
    GetLocalTime(&now);
    return {now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
}

void installCrashHandler(CrashClock clock) noexcept {
    installedClock = clock;
    try {
        const std::wstring folder = dataFolder() + L"\\crash";
        if (!copyText(installedCrashFolder, std::size(installedCrashFolder), folder.c_str(), folder.size())) {
            installedCrashFolder[0] = L'\0';
        }
    } catch (...) {
        installedCrashFolder[0] = L'\0';
    }
    SetUnhandledExceptionFilter(crashFilter);
}

long writeCrashDump(_EXCEPTION_POINTERS* exceptionPointers) noexcept {
    wchar_t path[1100];
    const std::size_t stemLength = dumpStem(path, std::size(path));
    if (stemLength == 0) return EXCEPTION_EXECUTE_HANDLER;

    const HANDLE file = createDumpFile(path, std::size(path), stemLength);
    if (file == INVALID_HANDLE_VALUE) return EXCEPTION_EXECUTE_HANDLER;

    MINIDUMP_EXCEPTION_INFORMATION exception = {};
    exception.ThreadId = GetCurrentThreadId();
    exception.ExceptionPointers = exceptionPointers;
    exception.ClientPointers = FALSE;
    const BOOL written =
        MiniDumpWriteDump(GetCurrentProcess(), GetCurrentProcessId(), file, MiniDumpNormal,
                          exceptionPointers != nullptr ? &exception : nullptr, nullptr, nullptr);
    if (!written) {
        // A half-written dump cannot be opened; leave no file rather than a broken one. Deleted
        // through the handle, so it is this very file that goes.
        FILE_DISPOSITION_INFO gone = {};
        gone.DeleteFile = TRUE;
        SetFileInformationByHandle(file, FileDispositionInfo, &gone, sizeof(gone));
    }
    CloseHandle(file);
    return EXCEPTION_EXECUTE_HANDLER;
}

std::wstring crashFolder() {
    std::wstring folder = dataFolder() + L"\\crash";
    CreateDirectoryW(folder.c_str(), nullptr);
    return folder;
}
