#include "support/safe_file_win32.h"

#include <algorithm>
#include <atomic>
#include <cwctype>
#include <vector>

namespace safefile {

namespace {

// The final path of an open handle ("\\?\C:\..."), or empty.
std::wstring finalPath(HANDLE h) {
    std::vector<wchar_t> buffer(MAX_PATH + 1);
    for (int tries = 0; tries < 3; ++tries) {
        const DWORD n = GetFinalPathNameByHandleW(h, buffer.data(), static_cast<DWORD>(buffer.size()),
                                                  FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (n == 0) return {};
        if (n < buffer.size()) return std::wstring(buffer.data(), n);
        buffer.resize(n + 1);
    }
    return {};
}

bool sameText(std::wstring_view a, std::wstring_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::towlower(a[i]) != std::towlower(b[i])) return false;
    return true;
}

// Splits a path at its last separator: the folder ("." when there is none) and the name.
void splitPath(const std::wstring& path, std::wstring& folder, std::wstring& name) {
    const std::size_t slash = path.find_last_of(L"\\/");
    if (slash == std::wstring::npos) {
        folder = L".";
        name = path;
    } else {
        folder = path.substr(0, slash == 0 || (slash == 2 && path[1] == L':') ? slash + 1 : slash);
        name = path.substr(slash + 1);
    }
}

} // namespace

bool isPlainFile(HANDLE file, const std::wstring& path) noexcept {
    try {
        if (!file || file == INVALID_HANDLE_VALUE) return false;
        if (GetFileType(file) != FILE_TYPE_DISK) return false;
        BY_HANDLE_FILE_INFORMATION info{};
        if (!GetFileInformationByHandle(file, &info)) return false;
        if (info.dwFileAttributes &
            (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE))
            return false;
        if (info.nNumberOfLinks != 1) return false;

        std::wstring folder, name;
        splitPath(path, folder, name);
        if (name.empty()) return false;
        Handle dir(CreateFileW(folder.c_str(), FILE_READ_ATTRIBUTES,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        if (!dir.valid()) return false;
        std::wstring expected = finalPath(dir.get());
        const std::wstring actual = finalPath(file);
        if (expected.empty() || actual.empty()) return false;
        if (expected.back() != L'\\') expected += L'\\';
        return sameText(actual, expected + name);
    } catch (...) {
        return false;
    }
}

Handle openChecked(const std::wstring& path, DWORD access, DWORD share, DWORD disposition,
                   DWORD flags) noexcept {
    Handle file(CreateFileW(path.c_str(), access, share, nullptr, disposition,
                            flags | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file.valid()) return file;
    const bool made = disposition == OPEN_ALWAYS && GetLastError() != ERROR_ALREADY_EXISTS;
    if (isPlainFile(file.get(), path)) return file;
    if (made && (access & DELETE)) {
        FILE_DISPOSITION_INFO gone{TRUE};
        SetFileInformationByHandle(file.get(), FileDispositionInfo, &gone, sizeof(gone));
    }
    file.reset();
    SetLastError(ERROR_ACCESS_DENIED);
    return file;
}

std::wstring uniqueSibling(const std::wstring& path, std::wstring_view suffix) {
    static std::atomic<unsigned> counter{0};
    wchar_t tail[64];
    swprintf(tail, 64, L".%lu-%u-%llx", GetCurrentProcessId(), counter.fetch_add(1) + 1,
             static_cast<unsigned long long>(GetTickCount64()));
    return path + tail + std::wstring(suffix);
}

Handle createUnique(const std::wstring& path, std::wstring& made, std::wstring_view suffix,
                    DWORD flags) noexcept {
    try {
        for (int tries = 0; tries < 8; ++tries) {
            const std::wstring name = uniqueSibling(path, suffix);
            Handle file(
                CreateFileW(name.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW, flags, nullptr));
            if (file.valid()) {
                made = name;
                return file;
            }
            if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) break;
        }
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    }
    made.clear();
    return Handle();
}

bool writeAll(HANDLE file, std::string_view bytes) noexcept {
    while (!bytes.empty()) {
        const DWORD chunk = bytes.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(bytes.size());
        DWORD wrote = 0;
        if (!WriteFile(file, bytes.data(), chunk, &wrote, nullptr) || wrote == 0) return false;
        bytes.remove_prefix(wrote);
    }
    return true;
}

bool writeAtomically(const std::wstring& path, std::string_view bytes) noexcept {
    try {
        const DWORD attributes = GetFileAttributesW(path.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            SetLastError(ERROR_ACCESS_DENIED);
            return false;
        }
        std::wstring temp;
        Handle file = createUnique(path, temp);
        if (!file.valid()) return false;
        const bool written = writeAll(file.get(), bytes) && FlushFileBuffers(file.get());
        const bool closed = file.close();
        if (!written || !closed ||
            !MoveFileExW(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            const DWORD error = GetLastError();
            DeleteFileW(temp.c_str());
            SetLastError(error);
            return false;
        }
        return true;
    } catch (...) {
        return false;
    }
}

bool readWhole(const std::wstring& path, std::string& out, std::uint64_t limit) noexcept {
    try {
        out.clear();
        Handle file(CreateFileW(path.c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file.valid() || GetFileType(file.get()) != FILE_TYPE_DISK) return false;
        BY_HANDLE_FILE_INFORMATION info{};
        if (!GetFileInformationByHandle(file.get(), &info) ||
            (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            return false;
        const std::uint64_t size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
        if (size > limit) return false;
        out.resize(static_cast<std::size_t>(size));
        std::size_t have = 0;
        while (have < out.size()) {
            DWORD got = 0;
            const DWORD want = static_cast<DWORD>(std::min<std::size_t>(out.size() - have, 1u << 30));
            if (!ReadFile(file.get(), out.data() + have, want, &got, nullptr)) return false;
            if (got == 0) break;
            have += got;
        }
        out.resize(have);
        // A file that grew while it was read: read what is there, up to the limit.
        char extra[4096];
        DWORD got = 0;
        while (ReadFile(file.get(), extra, sizeof(extra), &got, nullptr) && got > 0) {
            if (out.size() + got > limit) return false;
            out.append(extra, got);
        }
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace safefile
