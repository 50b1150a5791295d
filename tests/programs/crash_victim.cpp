// Installs the crash handler and then dies from an access violation.
//   crash_victim                        writes through a null pointer
//   crash_victim folder <output file>   writes crashFolder() to the file (UTF-16) and exits 0
#include "app/crash_dump.h"

#include <windows.h>

#include <shellapi.h>

#include <cwchar>
#include <string>

namespace {

int writeCrashFolder(const wchar_t* outputFile) {
    const std::wstring folder = crashFolder();
    const HANDLE out =
        CreateFileW(outputFile, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE) return 3;
    DWORD written = 0;
    const DWORD bytes = static_cast<DWORD>(folder.size() * sizeof(wchar_t));
    const BOOL ok = WriteFile(out, folder.data(), bytes, &written, nullptr);
    CloseHandle(out);
    return ok && written == bytes ? 0 : 3;
}

} // namespace

int main() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argv == nullptr) return 2;
    if (argc >= 3 && std::wcscmp(argv[1], L"folder") == 0) return writeCrashFolder(argv[2]);

    installCrashHandler();
    volatile int* nowhere = nullptr;
    *nowhere = 42;
    return 0;
}
