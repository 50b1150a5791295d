// The disk analyzer's system side: folders enumerated with FindFirstFileExW at the basic
// information level (no short names to compute) with large fetches, folders shown in the file
// manager through the shell, and the raw volume of an NTFS drive root ("\\.\X:", read-only) for
// the file-table reader when the process runs with administrator rights.
#include "tools/disk_analyzer.h"
#include "tools/ntfs_reader.h"

#include <windows.h>

#include <objbase.h>
#include <shellapi.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace tools {
namespace {

// A raw volume handle read at any offset: reads go through whole aligned blocks (a volume opened
// without buffering flags still takes only sector-aligned offsets and lengths).
class RawVolume final : public ntfs::VolumeSource {
public:
    explicit RawVolume(HANDLE handle) : handle_(handle) {}
    ~RawVolume() override { CloseHandle(handle_); }
    RawVolume(const RawVolume&) = delete;
    RawVolume& operator=(const RawVolume&) = delete;

    bool readAt(std::uint64_t offset, void* buffer, std::size_t length) noexcept override {
        constexpr std::uint64_t align = 4096;
        auto* out = static_cast<std::uint8_t*>(buffer);
        try {
            while (length > 0) {
                const std::uint64_t start = offset & ~(align - 1);
                const std::size_t skip = static_cast<std::size_t>(offset - start);
                const std::size_t want = std::min<std::size_t>(length, (8u << 20) - skip);
                const std::size_t span = static_cast<std::size_t>((skip + want + align - 1) & ~(align - 1));
                if (scratch_.size() < span) scratch_.resize(span);
                OVERLAPPED at = {};
                at.Offset = static_cast<DWORD>(start);
                at.OffsetHigh = static_cast<DWORD>(start >> 32);
                DWORD got = 0;
                if (!ReadFile(handle_, scratch_.data(), static_cast<DWORD>(span), &got, &at) ||
                    got < skip + want)
                    return false;
                std::memcpy(out, scratch_.data() + skip, want);
                out += want;
                offset += want;
                length -= want;
            }
            return true;
        } catch (...) {
            return false;
        }
    }

private:
    HANDLE handle_;
    std::vector<std::uint8_t> scratch_;
};

bool elevated() noexcept {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
    TOKEN_ELEVATION elevation = {};
    DWORD size = 0;
    const bool ok = GetTokenInformation(token, TokenElevation, &elevation, sizeof(elevation), &size) != FALSE;
    CloseHandle(token);
    return ok && elevation.TokenIsElevated != 0;
}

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

    std::unique_ptr<ntfs::VolumeSource> openVolume(const std::wstring& root,
                                                   DiskMethodReason& why) noexcept override {
        try {
            if (!isDriveRoot(root)) {
                why = DiskMethodReason::NotARoot;
                return nullptr;
            }
            wchar_t fileSystem[MAX_PATH + 1] = {};
            if (!GetVolumeInformationW(root.c_str(), nullptr, 0, nullptr, nullptr, nullptr, fileSystem,
                                       MAX_PATH + 1) ||
                std::wstring(fileSystem) != L"NTFS") {
                why = DiskMethodReason::NotNtfs;
                return nullptr;
            }
            if (!elevated()) {
                why = DiskMethodReason::NoRights;
                return nullptr;
            }
            const std::wstring device = L"\\\\.\\" + root.substr(0, 2);
            const HANDLE h = CreateFileW(device.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                         nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
            if (h == INVALID_HANDLE_VALUE) {
                why = GetLastError() == ERROR_ACCESS_DENIED ? DiskMethodReason::NoRights
                                                            : DiskMethodReason::TableError;
                return nullptr;
            }
            return std::make_unique<RawVolume>(h);
        } catch (...) {
            why = DiskMethodReason::TableError;
            return nullptr;
        }
    }

    std::vector<DriveInfo> listDrives() noexcept override {
        std::vector<DriveInfo> drives;
        try {
            const DWORD mask = GetLogicalDrives();
            for (int i = 0; i < 26; ++i) {
                if (!(mask & (1u << i))) continue;
                DriveInfo drive;
                drive.letter = static_cast<wchar_t>(L'A' + i);
                const std::wstring root = driveRoot(drive);
                const UINT type = GetDriveTypeW(root.c_str());
                if (type != DRIVE_FIXED && type != DRIVE_REMOVABLE) continue;
                drive.removable = type == DRIVE_REMOVABLE;
                wchar_t label[MAX_PATH + 1] = {};
                if (GetVolumeInformationW(root.c_str(), label, MAX_PATH + 1, nullptr, nullptr, nullptr,
                                          nullptr, 0))
                    drive.label = diskTextUtf8(label);
                ULARGE_INTEGER available{}, total{}, free{};
                if (GetDiskFreeSpaceExW(root.c_str(), &available, &total, &free)) {
                    drive.totalBytes = total.QuadPart;
                    drive.freeBytes = free.QuadPart;
                } else if (drive.removable) {
                    continue; // no medium in it
                }
                drives.push_back(std::move(drive));
            }
        } catch (...) {}
        return drives;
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
