#include <windows.h>

#include "app/shell_state.h"
#include "cleaner/cleaner.h"

#include <cstdint>
#include <utility>

// The walks take everything they need from the find data in hand: no extra open or query per
// entry. A reparse point (junction, symbolic link, mount point) is never followed, counted,
// deleted or removed: what it points at may lie outside the folder being cleaned. The walks keep
// their own stack of folders, so deep trees cannot exhaust the thread's stack.

namespace cleaner {

namespace {

bool stopped() noexcept {
    return stopFileWalks.load(std::memory_order_relaxed);
}

bool isDotName(const wchar_t* name) noexcept {
    return name[0] == L'.' && (name[1] == L'\0' || (name[1] == L'.' && name[2] == L'\0'));
}

std::uint64_t sizeOf(const WIN32_FIND_DATAW& found) noexcept {
    return (static_cast<std::uint64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
}

bool isDirectory(DWORD attributes) noexcept {
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool isReparsePoint(DWORD attributes) noexcept {
    return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// Basic information (no short names) in large batches: the fastest listing the system offers.
HANDLE findFirst(const std::wstring& pattern, WIN32_FIND_DATAW& found) noexcept {
    return FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr,
                            FIND_FIRST_EX_LARGE_FETCH);
}

// Deletes one file the find data describes. Read-only is cleared first (hidden and system do not
// stop a delete) and put back when the file stays.
bool deleteFile(const std::wstring& path, DWORD attributes) noexcept {
    const bool readOnly = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
    if (readOnly) SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (DeleteFileW(path.c_str())) return true;
    if (readOnly) SetFileAttributesW(path.c_str(), attributes);
    return false;
}

// The files of one folder matching a pattern (folder + "\" + wildcard), no recursion.
template <typename Visit>
void forEachFileIn(const std::wstring& folder, const std::wstring& wildcard, Visit visit) {
    WIN32_FIND_DATAW found;
    const HANDLE h = findFirst(folder + L"\\" + wildcard, found);
    if (h == INVALID_HANDLE_VALUE) return;
    do {
        if (!isDirectory(found.dwFileAttributes)) visit(folder + L"\\" + found.cFileName, found);
    } while (FindNextFileW(h, &found));
    FindClose(h);
}

} // namespace

void scanFolderTree(const std::wstring& folder, double& totalMB) noexcept {
    std::uint64_t bytes = 0;
    try {
        std::vector<std::wstring> pending{folder};
        std::wstring path;
        while (!pending.empty() && !stopped()) {
            const std::wstring dir = std::move(pending.back());
            pending.pop_back();
            WIN32_FIND_DATAW found;
            const HANDLE h = findFirst(dir + L"\\*", found);
            if (h == INVALID_HANDLE_VALUE) continue;
            do {
                if (stopped()) break;
                const DWORD a = found.dwFileAttributes;
                if (isDotName(found.cFileName) || isReparsePoint(a)) continue;
                if (isDirectory(a)) {
                    pending.push_back(dir + L"\\" + found.cFileName);
                } else {
                    bytes += sizeOf(found);
                }
            } while (FindNextFileW(h, &found));
            FindClose(h);
        }
    } catch (...) {
        // Out of memory for the folder stack: what was counted so far stands.
    }
    totalMB += static_cast<double>(bytes) / bytesPerMB;
}

void scanFileSet(const std::wstring& folder, const std::wstring& wildcard, double& totalMB) noexcept {
    std::uint64_t bytes = 0;
    try {
        forEachFileIn(folder, wildcard,
                      [&](const std::wstring&, const WIN32_FIND_DATAW& found) { bytes += sizeOf(found); });
    } catch (...) {}
    totalMB += static_cast<double>(bytes) / bytesPerMB;
}

void deleteFolderTree(const std::wstring& folder, double& freedMB) noexcept {
    if (!isDeletableRoot(folder)) return;
    std::uint64_t bytes = 0;
    try {
        // A folder is listed on its first visit and removed on its second, once everything
        // below it has had its turn. The folder passed in is only emptied.
        struct Visit {
            std::wstring path;
            bool listed;
        };
        std::vector<Visit> pending{{folder, false}};
        while (!pending.empty() && !stopped()) {
            Visit& top = pending.back();
            if (top.listed) {
                if (pending.size() > 1) RemoveDirectoryW(top.path.c_str());
                pending.pop_back();
                continue;
            }
            top.listed = true;
            const std::wstring dir = top.path; // `top` moves when children are pushed
            WIN32_FIND_DATAW found;
            const HANDLE h = findFirst(dir + L"\\*", found);
            if (h == INVALID_HANDLE_VALUE) continue;
            do {
                if (stopped()) break;
                const DWORD a = found.dwFileAttributes;
                if (isDotName(found.cFileName) || isReparsePoint(a)) continue;
                std::wstring path = dir + L"\\" + found.cFileName;
                if (isDirectory(a)) {
                    pending.push_back({std::move(path), false});
                } else if (deleteFile(path, a)) {
                    bytes += sizeOf(found);
                }
            } while (FindNextFileW(h, &found));
            FindClose(h);
        }
    } catch (...) {}
    freedMB += static_cast<double>(bytes) / bytesPerMB;
}

void deleteFileSet(const std::wstring& folder, const std::wstring& wildcard, double& freedMB) noexcept {
    std::uint64_t bytes = 0;
    try {
        forEachFileIn(folder, wildcard, [&](const std::wstring& path, const WIN32_FIND_DATAW& found) {
            if (!isReparsePoint(found.dwFileAttributes) && deleteFile(path, found.dwFileAttributes))
                bytes += sizeOf(found);
        });
    } catch (...) {}
    freedMB += static_cast<double>(bytes) / bytesPerMB;
}

} // namespace cleaner
