// Stands in for a system program that runs for a long time (a real sfc /scannow or a DISM
// repair): whatever its arguments, it notes its start in C:\varnhold-e2e\long_command.log (when
// that folder exists), sleeps a minute, notes its end and exits with 0. A test that puts it in the
// prefix's system folder under a missing program's name knows from the log whether it was ended
// before its time ("start" without "end").
#include <windows.h>

#include <cstdio>

namespace {

void note(const char* what) {
    HANDLE log =
        CreateFileW(L"C:\\varnhold-e2e\\long_command.log", FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (log == INVALID_HANDLE_VALUE) return;
    char line[64];
    const int length = std::snprintf(line, sizeof(line), "%s %lu\n", what, GetCurrentProcessId());
    DWORD written = 0;
    WriteFile(log, line, static_cast<DWORD>(length), &written, nullptr);
    CloseHandle(log);
}

} // namespace

int main() {
    note("start");
    Sleep(60000);
    note("end");
    return 0;
}
