#include "app/crash_dump.h"

#include "storage/data_folder.h"

#include <windows.h>

#include <dbghelp.h>

#include <cwchar>
#include <iterator>

namespace {

// The crash folder's path, taken when the handler is installed, so the filter itself needs no
// heap: the heap may be what broke. Sized for long data folders; an empty text means "unknown".
wchar_t installedCrashFolder[1024] = {};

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

// Fills `out` with <crash folder>\crash_YYYYMMDD_hhmmss.dmp and creates the folder; false when
// the path does not fit or the data folder cannot be determined.
bool dumpPath(wchar_t* out, std::size_t capacity) noexcept {
    std::size_t folderLength = std::wcslen(installedCrashFolder);
    if (folderLength > 0) {
        copyText(out, capacity, installedCrashFolder, folderLength);
    } else {
        try {
            const std::wstring folder = dataFolder() + L"\\crash";
            if (!copyText(out, capacity, folder.c_str(), folder.size())) return false;
            folderLength = folder.size();
        } catch (...) {
            return false;
        }
    }
    CreateDirectoryW(out, nullptr);

    SYSTEMTIME now = {};
    GetLocalTime(&now);
    // "\crash_" + 8 + "_" + 6 + ".dmp"
    wchar_t name[] = L"\\crash_00000000_000000.dmp";
    putDigits(name + 7, now.wYear, 4);
    putDigits(name + 11, now.wMonth, 2);
    putDigits(name + 13, now.wDay, 2);
    putDigits(name + 16, now.wHour, 2);
    putDigits(name + 18, now.wMinute, 2);
    putDigits(name + 20, now.wSecond, 2);
    const std::size_t nameLength = sizeof(name) / sizeof(name[0]) - 1;
    if (folderLength >= capacity || capacity - folderLength <= nameLength) return false;
    std::wmemcpy(out + folderLength, name, nameLength + 1);
    return true;
}

} // namespace

void installCrashHandler() noexcept {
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
    if (!dumpPath(path, std::size(path))) return EXCEPTION_EXECUTE_HANDLER;

    const HANDLE file =
        CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return EXCEPTION_EXECUTE_HANDLER;

    MINIDUMP_EXCEPTION_INFORMATION exception = {};
    exception.ThreadId = GetCurrentThreadId();
    exception.ExceptionPointers = exceptionPointers;
    exception.ClientPointers = FALSE;
    const BOOL written =
        MiniDumpWriteDump(GetCurrentProcess(), GetCurrentProcessId(), file, MiniDumpNormal,
                          exceptionPointers != nullptr ? &exception : nullptr, nullptr, nullptr);
    CloseHandle(file);
    // A half-written dump cannot be opened; leave no file rather than a broken one.
    if (!written) DeleteFileW(path);
    return EXCEPTION_EXECUTE_HANDLER;
}

std::wstring crashFolder() {
    std::wstring folder = dataFolder() + L"\\crash";
    CreateDirectoryW(folder.c_str(), nullptr);
    return folder;
}
