// The benchmarks' reference walker: the plainest single-threaded recursive FindFirstFileW walk
// that adds up file sizes and counts files.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

inline void plainWalk(const std::wstring& folder, std::uint64_t& bytes, std::uint64_t& files) {
    WIN32_FIND_DATAW found;
    const HANDLE h = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return;
    do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..") continue;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            plainWalk(folder + L"\\" + name, bytes, files);
        } else {
            bytes += (static_cast<std::uint64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
            ++files;
        }
    } while (FindNextFileW(h, &found));
    FindClose(h);
}
