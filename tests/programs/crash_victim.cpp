// Installs the crash handler and then dies from an access violation.
//   crash_victim                        writes through a null pointer
//   crash_victim at YYYYMMDDhhmmss      the same, with dumps named for that local time
//   crash_victim folder <output file>   writes crashFolder() to the file (UTF-16) and exits 0
#include "support/crash_dump.h"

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

CrashTime fixedTime{};

CrashTime theFixedTime() noexcept {
    return fixedTime;
}

// "YYYYMMDDhhmmss" into fixedTime; false when it is not 14 digits.
bool readTime(const wchar_t* text) {
    if (std::wcslen(text) != 14) return false;
    for (int i = 0; i < 14; ++i)
        if (text[i] < L'0' || text[i] > L'9') return false;
    const auto field = [text](int at, int length) {
        unsigned value = 0;
        for (int i = at; i < at + length; ++i) value = value * 10 + static_cast<unsigned>(text[i] - L'0');
        return value;
    };
    fixedTime = {field(0, 4), field(4, 2), field(6, 2), field(8, 2), field(10, 2), field(12, 2)};
    return true;
}

} // namespace

int main() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argv == nullptr) return 2;
    if (argc >= 3 && std::wcscmp(argv[1], L"folder") == 0) return writeCrashFolder(argv[2]);

    if (argc >= 3 && std::wcscmp(argv[1], L"at") == 0) {
        if (!readTime(argv[2])) return 2;
        installCrashHandler(theFixedTime);
    } else {
        installCrashHandler();
    }
    volatile int* nowhere = nullptr;
    *nowhere = 42;
    return 0;
}
