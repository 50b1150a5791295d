// The disk analyzer's system side: folders enumerated with FindFirstFileExW at the basic
// information level (no short names to compute) with large fetches, and folders shown in the file
// manager through the shell.
#include "tools/disk_analyzer.h"

#include <windows.h>

#include <objbase.h>
#include <shellapi.h>

#include <string>

namespace tools {
namespace {

// The search pattern of a folder's items; long paths go through the "\\?\" form, which lifts the
// MAX_PATH limit for folders deep in a tree.
std::wstring searchPattern(const std::wstring& folder) {
    std::wstring pattern = joinPath(folder, L"*");
    if (pattern.size() < MAX_PATH - 12 || pattern.rfind(L"\\\\?\\", 0) == 0) return pattern;
    if (pattern.size() > 2 && pattern[1] == L':' && pattern[2] == L'\\') return L"\\\\?\\" + pattern;
    if (pattern.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + pattern.substr(2);
    return pattern;
}

class WindowsDiskSystem final : public DiskSystem {
public:
    bool enumerateFolder(const std::wstring& folder,
                         const std::function<void(const DiskItem&)>& visit) noexcept override {
        try {
            const std::wstring pattern = searchPattern(folder);
            WIN32_FIND_DATAW found;
            const HANDLE h = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch,
                                              nullptr, FIND_FIRST_EX_LARGE_FETCH);
            if (h == INVALID_HANDLE_VALUE) return false;
            try {
                do {
                    DiskItem item;
                    item.name = found.cFileName;
                    item.attributes = found.dwFileAttributes;
                    item.bytes = (static_cast<std::uint64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
                    visit(item);
                } while (FindNextFileW(h, &found));
            } catch (...) {
                FindClose(h);
                return true; // what was visited stands
            }
            FindClose(h);
            return true;
        } catch (...) {
            return false;
        }
    }

    bool openFolder(const std::wstring& folder) noexcept override {
        // Only an existing folder reaches the shell, as the one file argument of "open": no
        // command line is built from it.
        const DWORD attributes = GetFileAttributesW(folder.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
        const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
        SHELLEXECUTEINFOW info = {};
        info.cbSize = sizeof(info);
        info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
        info.lpVerb = L"open";
        info.lpFile = folder.c_str();
        info.nShow = SW_SHOWNORMAL;
        const bool accepted = ShellExecuteExW(&info) != FALSE;
        if (SUCCEEDED(com)) CoUninitialize();
        return accepted;
    }
};

} // namespace

std::unique_ptr<DiskSystem> makeDiskSystem() {
    return std::make_unique<WindowsDiskSystem>();
}

double folderSizeMb(const std::wstring& path) {
    WindowsDiskSystem system;
    return folderSizeMb(system, path);
}

} // namespace tools
