// Runs the command-line mode in-process (the engine of "Varnhold.exe --apply FILE" and
// "--restore", with the same arguments), for the round-trip and crash tests of apply and restore:
//
//   apply_worker --apply PROFILE
//   apply_worker --restore
//
// Every change the run makes (registry, backup.dat, history.log, temporary file, command) is
// counted through the write hook. Two environment variables steer the worker, so that its command
// line stays exactly the program's:
//   VARNHOLD_WRITES_TO=FILE   one line per change ("registry", "backup", ...) is appended to FILE
//                             as it happens, so a killed run leaves its record too
//   VARNHOLD_KILL_AFTER=K     (K >= 1) the process ends itself with TerminateProcess right after
//                             the K-th change, exit code 77: the crash after the K-th write, the
//                             same write every time for the same starting state
// Otherwise the exit code is the command line's (0, 1, 2), or 64 when the arguments ask for
// nothing. The data folder is %APPDATA%\Varnhold, as for the program: the tests give it an APPDATA
// of its own.
#include "app/command_line.h"
#include "support/write_hook.h"

#include <windows.h>

#include <atomic>
#include <cstring>
#include <cwchar>
#include <string>

namespace {

constexpr UINT kKilledCode = 77;
constexpr int kNothingAsked = 64;

std::atomic<long> writes{0};
long killAfter = 0;
HANDLE writeLog = INVALID_HANDLE_VALUE;

void onWrite(const char* what) noexcept {
    const long n = writes.fetch_add(1) + 1;
    if (writeLog != INVALID_HANDLE_VALUE) {
        const std::size_t length = std::strlen(what);
        char line[32] = {};
        const std::size_t kept = length < sizeof(line) - 1 ? length : sizeof(line) - 2;
        std::memcpy(line, what, kept);
        line[kept] = '\n';
        DWORD wrote = 0;
        WriteFile(writeLog, line, static_cast<DWORD>(kept + 1), &wrote, nullptr);
    }
    if (killAfter > 0 && n == killAfter) TerminateProcess(GetCurrentProcess(), kKilledCode);
}

} // namespace

int main() {
    wchar_t text[MAX_PATH] = {};
    const DWORD length = GetEnvironmentVariableW(L"VARNHOLD_WRITES_TO", text, MAX_PATH);
    if (length > 0 && length < MAX_PATH) {
        writeLog = CreateFileW(text, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (writeLog == INVALID_HANDLE_VALUE) return 3;
    }
    wchar_t number[32] = {};
    const DWORD digits = GetEnvironmentVariableW(L"VARNHOLD_KILL_AFTER", number, 32);
    if (digits > 0 && digits < 32) killAfter = std::wcstol(number, nullptr, 10);

    writehook::install(onWrite);
    int exitCode = kNothingAsked;
    if (!runCommandLineMode(nullptr, exitCode)) exitCode = kNothingAsked;
    writehook::install(nullptr);
    if (writeLog != INVALID_HANDLE_VALUE) CloseHandle(writeLog);
    return exitCode;
}
