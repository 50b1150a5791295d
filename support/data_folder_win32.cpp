// The per-user data folder: %APPDATA%\Varnhold, or .\Varnhold when APPDATA is missing or does
// not fit in a 260-character buffer.
#include "support/data_folder.h"

#include <windows.h>

namespace {

std::wstring computeDataFolder() {
    wchar_t buffer[MAX_PATH] = {};
    // The return value is the length on success, or the required size (including the
    // terminator) when the buffer is too small, or 0 when the variable is missing.
    const DWORD length = GetEnvironmentVariableW(L"APPDATA", buffer, MAX_PATH);
    std::wstring base;
    if (length == 0 || length >= MAX_PATH) {
        base = L".";
    } else {
        base.assign(buffer, length);
    }
    std::wstring folder = base + L"\\Varnhold";
    // An existing folder, or one that cannot be made, is fine: the files inside then simply
    // fail to open as each of their owners expects.
    CreateDirectoryW(folder.c_str(), nullptr);
    return folder;
}

} // namespace

std::wstring dataFolder() {
    static const std::wstring folder = computeDataFolder();
    return folder;
}
