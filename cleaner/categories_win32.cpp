/*
 * Supplies the Windows side of category expansion and works the Recycle Bin through the shell.
 * Each folder or pattern request reads the environment afresh and hands it to the portable
 * expansion; folder requests also pass the directory lister as a callback. No state is kept
 * between calls.
 */
#include <windows.h>

#include <shellapi.h>

#include "cleaner/cleaner.h"

namespace cleaner {

namespace {

// A value that does not fit a MAX_PATH buffer counts as unset.
std::wstring environmentValue(const wchar_t* name) {
    wchar_t buffer[MAX_PATH];
    const DWORD n = GetEnvironmentVariableW(name, buffer, MAX_PATH);
    // On success n leaves out the terminator; for a short buffer it is the size needed, terminator
    // included: 259 characters pass, 260 give 261.
    if (n == 0 || n >= MAX_PATH) return {};
    return std::wstring(buffer, n);
}

bool isDotName(const wchar_t* name) noexcept {
    return name[0] == L'.' && (name[1] == L'\0' || (name[1] == L'.' && name[2] == L'\0'));
}

} // namespace

Environment readEnvironment() noexcept {
    try {
        return {environmentValue(L"TEMP"), environmentValue(L"LOCALAPPDATA"), environmentValue(L"WINDIR")};
    } catch (...) {
        return {};
    }
}

std::vector<std::wstring> listSubfolders(const std::wstring& folder) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    const HANDLE h = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return names;
    do {
        const DWORD a = found.dwFileAttributes;
        if (isDotName(found.cFileName)) continue;
        // Junctions and directory symlinks carry both attributes, so the directory test alone
        // would let them through.
        if ((a & FILE_ATTRIBUTE_DIRECTORY) == 0 || (a & FILE_ATTRIBUTE_REPARSE_POINT) != 0) continue;
        names.emplace_back(found.cFileName);
    } while (FindNextFileW(h, &found));
    FindClose(h);
    return names;
}

std::vector<std::wstring> categoryFolders(int category) {
    return expandFolders(category, readEnvironment(), listSubfolders);
}

std::vector<FilePattern> categoryPatterns(int category) {
    return expandPatterns(category, readEnvironment());
}

double recycleBinMB() noexcept {
    SHQUERYRBINFO info = {};
    // The shell reads the structure's size from this field, so it must be set before the query.
    info.cbSize = sizeof(info);
    if (FAILED(SHQueryRecycleBinW(nullptr, &info))) return 0.0;
    return static_cast<double>(info.i64Size) / bytesPerMB;
}

bool emptyRecycleBin() noexcept {
    return SUCCEEDED(
        SHEmptyRecycleBinW(nullptr, nullptr, SHERB_NOCONFIRMATION | SHERB_NOPROGRESSUI | SHERB_NOSOUND));
}

} // namespace cleaner
