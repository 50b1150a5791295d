// Profile files through the common save and open dialogs.
#include <windows.h>

#include <commdlg.h>

#include "support/text.h"

#include "support/safe_file_win32.h"
#include "tweaks/profile.h"

#include <string>

namespace {

// "JSON" / "*.json", double-zero terminated.
constexpr wchar_t jsonFilter[] = L"JSON\0*.json\0";
constexpr DWORD fileNameChars = 260;

// Replaces the file's content; true when every byte was written.
bool writeWholeFile(const wchar_t* path, const std::string& bytes) noexcept {
    HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const bool ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                    written == bytes.size();
    return CloseHandle(file) && ok;
}

} // namespace

namespace profile {

bool readFile(const std::wstring& path, std::string& bytes) noexcept {
    if (safefile::readWhole(path, bytes, maxFileBytes)) return true;
    bytes.clear();
    return false;
}

SaveOutcome saveWithDialog(void* owner, const std::string& text) noexcept {
    SaveOutcome outcome;
    wchar_t fileName[fileNameChars] = {};
    lstrcpynW(fileName, defaultFileName, fileNameChars);
    OPENFILENAMEW dialog = {};
    dialog.lStructSize = sizeof(dialog);
    dialog.hwndOwner = static_cast<HWND>(owner);
    dialog.lpstrFilter = jsonFilter;
    dialog.lpstrFile = fileName;
    dialog.nMaxFile = fileNameChars;
    dialog.lpstrDefExt = L"json";
    dialog.Flags = OFN_NOCHANGEDIR | OFN_OVERWRITEPROMPT;
    if (!GetSaveFileNameW(&dialog)) return outcome;
    outcome.chosen = true;
    outcome.written = writeWholeFile(fileName, text);
    try {
        outcome.pathUtf8 = toUtf8(fileName);
    } catch (...) {}
    return outcome;
}

OpenOutcome openWithDialog(void* owner) noexcept {
    OpenOutcome outcome;
    wchar_t fileName[fileNameChars] = {};
    OPENFILENAMEW dialog = {};
    dialog.lStructSize = sizeof(dialog);
    dialog.hwndOwner = static_cast<HWND>(owner);
    dialog.lpstrFilter = jsonFilter;
    dialog.lpstrFile = fileName;
    dialog.nMaxFile = fileNameChars;
    dialog.Flags = OFN_FILEMUSTEXIST | OFN_NOCHANGEDIR;
    if (!GetOpenFileNameW(&dialog)) return outcome;
    outcome.chosen = true;
    readFile(fileName, outcome.text); // an unreadable file reads as empty text and is refused
    return outcome;
}

} // namespace profile
