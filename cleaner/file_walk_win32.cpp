#include <windows.h>

#include <sddl.h>
#include <shlobj.h>
#include <winternl.h>

#include "cleaner/cleaner.h"
#include "support/data_folder.h"
#include "support/safe_file_win32.h"

#include <cstdint>
#include <utility>

// The walks never use a path below the folder they were given. The folder is opened once and
// checked by its final path; from there every directory is listed through its own handle and
// every entry is opened relative to the handle of the directory that listed it, with links not
// followed, and checked on its own handle before anything is counted, entered or deleted:
//   - a reparse point (junction, symbolic link, mount point) is refused;
//   - the entry must still be what the listing showed (a directory or a file, the same file id);
//   - its final path must be its parent's final path plus its name. Where the system cannot open
//     a link itself (Wine opens the target whatever the flags say, and shows no reparse point on
//     the handle), a link still shows up here, because its final path is its target's.
// So a folder swapped for a link between the listing and the descent is never followed. Where
// the handle calls are missing the walk frees and counts nothing; it never falls back to paths.
// The walks keep their own stack of directories, so deep trees cannot exhaust the thread's stack.

namespace cleaner {

namespace {

#ifndef FILE_OPEN_REPARSE_POINT
#define FILE_OPEN_REPARSE_POINT 0x00200000
#endif
#ifndef FILE_OPEN_FOR_BACKUP_INTENT
#define FILE_OPEN_FOR_BACKUP_INTENT 0x00004000
#endif

using NtOpenFileFn = LONG(NTAPI*)(HANDLE*, ACCESS_MASK, OBJECT_ATTRIBUTES*, IO_STATUS_BLOCK*, ULONG, ULONG);

NtOpenFileFn ntOpenFile() noexcept {
    static const NtOpenFileFn fn = reinterpret_cast<NtOpenFileFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtOpenFile")));
    return fn;
}

using NtQueryInformationFileFn = LONG(NTAPI*)(HANDLE, IO_STATUS_BLOCK*, void*, ULONG, ULONG);

NtQueryInformationFileFn ntQueryInformationFile() noexcept {
    static const NtQueryInformationFileFn fn = reinterpret_cast<NtQueryInformationFileFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationFile")));
    return fn;
}

// What the checks read from an open entry: its attributes and its file id.
struct Identity {
    DWORD attributes = 0;
    std::uint64_t id = 0;
};

// Two small queries (attributes and reparse tag; the file id) instead of GetFileInformationByHandle,
// which also asks the volume for its serial number and costs several times as much per entry.
bool identityOf(HANDLE h, Identity& out) noexcept {
    if (const NtQueryInformationFileFn query = ntQueryInformationFile()) {
        constexpr ULONG fileInternalInformation = 6, fileAttributeTagInformation = 35;
        struct {
            ULONG attributes;
            ULONG reparseTag;
        } tag = {};
        LARGE_INTEGER index = {};
        IO_STATUS_BLOCK status;
        if (query(h, &status, &tag, sizeof(tag), fileAttributeTagInformation) >= 0 &&
            query(h, &status, &index, sizeof(index), fileInternalInformation) >= 0) {
            out.attributes = tag.attributes;
            out.id = static_cast<std::uint64_t>(index.QuadPart);
            return true;
        }
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(h, &info)) return false;
    out.attributes = info.dwFileAttributes;
    out.id = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return true;
}

using safefile::Handle;

bool isDirectory(DWORD attributes) noexcept {
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool isReparsePoint(DWORD attributes) noexcept {
    return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool isDotName(std::wstring_view name) noexcept {
    return name == L"." || name == L"..";
}

bool samePath(std::wstring_view a, std::wstring_view b) noexcept {
    return a.size() == b.size() && CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                                        static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

std::wstring finalPathOf(HANDLE h) {
    std::wstring path(MAX_PATH, L'\0');
    for (int tries = 0; tries < 2; ++tries) {
        const DWORD n = GetFinalPathNameByHandleW(h, path.data(), static_cast<DWORD>(path.size()),
                                                  FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (n == 0) return {};
        if (n < path.size()) {
            path.resize(n);
            return path;
        }
        path.assign(n + 1, L'\0');
    }
    return {};
}

// One directory entry as its parent's listing showed it.
struct Entry {
    std::wstring name;
    DWORD attributes = 0;
    std::uint64_t id = 0; // 0: the listing gave none
    std::uint64_t size = 0;
};

// An open directory: its handle and the final path its entries must lie right below.
struct Directory {
    Handle handle;
    std::wstring path;
};

// Lists a directory through its handle, calling visit(entry) for each entry but "." and "..".
// The ids come with the listing where the file system offers them. False when the directory
// cannot be listed by handle at all.
constexpr DWORD listingBytes = 64 * 1024;

// One listing buffer per thread (the scan measures categories on threads of their own).
unsigned char* listingBuffer() noexcept {
    alignas(8) static thread_local unsigned char buffer[listingBytes];
    return buffer;
}

template <typename Visit> bool listDirectory(HANDLE dir, Visit&& visit) {
    unsigned char* const buffer = listingBuffer();
    bool withIds = true;
    FILE_INFO_BY_HANDLE_CLASS kind = FileIdBothDirectoryRestartInfo;
    bool first = true;
    Entry entry;
    for (;;) {
        if (!GetFileInformationByHandleEx(dir, kind, buffer, listingBytes)) {
            const DWORD error = GetLastError();
            if (error == ERROR_NO_MORE_FILES) return true;
            if (first && withIds &&
                (error == ERROR_INVALID_PARAMETER || error == ERROR_NOT_SUPPORTED ||
                 error == ERROR_INVALID_LEVEL)) {
                // A file system without file ids in its listing: names and attributes only.
                withIds = false;
                kind = FileFullDirectoryRestartInfo;
                continue;
            }
            return !first;
        }
        kind = withIds ? FileIdBothDirectoryInfo : FileFullDirectoryInfo;
        first = false;
        std::size_t offset = 0;
        for (;;) {
            const unsigned char* at = buffer + offset;
            ULONG next = 0;
            if (withIds) {
                const auto* info = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(at);
                entry.name.assign(info->FileName, info->FileNameLength / sizeof(WCHAR));
                entry.attributes = info->FileAttributes;
                entry.id = static_cast<std::uint64_t>(info->FileId.QuadPart);
                entry.size = static_cast<std::uint64_t>(info->EndOfFile.QuadPart);
                next = info->NextEntryOffset;
            } else {
                const auto* info = reinterpret_cast<const FILE_FULL_DIR_INFO*>(at);
                entry.name.assign(info->FileName, info->FileNameLength / sizeof(WCHAR));
                entry.attributes = info->FileAttributes;
                entry.id = 0;
                entry.size = static_cast<std::uint64_t>(info->EndOfFile.QuadPart);
                next = info->NextEntryOffset;
            }
            if (!isDotName(entry.name) && !visit(entry)) return true;
            if (next == 0) break;
            offset += next;
        }
    }
}

// Opens a folder the environment names (a link at its end is followed: its target is what is
// checked and walked) and checks on the handle that it is a directory.
bool openFolder(const std::wstring& folder, Directory& out) {
    if (folder.empty()) return false;
    Handle h(CreateFileW(folder.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!h) return false;
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(h.get(), &info) || !isDirectory(info.dwFileAttributes)) return false;
    std::wstring path = finalPathOf(h.get());
    if (path.empty()) return false;
    out.handle = std::move(h);
    out.path = std::move(path);
    return true;
}

// Opens `entry` of `parent` relative to the parent's handle, not following links, and checks it
// on the new handle (see the top of the file). Directories are opened for listing, files for
// their attributes; both with delete access when `forDelete`. An empty handle when the entry is
// refused or cannot be opened (in use, denied, gone).
Handle openEntry(const Directory& parent, const Entry& entry, bool forDelete, std::wstring* finalPath) {
    const NtOpenFileFn open = ntOpenFile();
    if (open == nullptr) return {};
    const bool directory = isDirectory(entry.attributes);
    if (entry.name.size() * sizeof(WCHAR) > 0xFFF0) return {};
    UNICODE_STRING name;
    name.Buffer = const_cast<PWSTR>(entry.name.c_str());
    name.Length = name.MaximumLength = static_cast<USHORT>(entry.name.size() * sizeof(WCHAR));
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &name, OBJ_CASE_INSENSITIVE, parent.handle.get(), nullptr);
    ACCESS_MASK access = SYNCHRONIZE | FILE_READ_ATTRIBUTES;
    if (directory) access |= FILE_LIST_DIRECTORY;
    if (forDelete) access |= DELETE | (directory ? 0 : FILE_WRITE_ATTRIBUTES);
    const ULONG options = FILE_OPEN_REPARSE_POINT | FILE_OPEN_FOR_BACKUP_INTENT |
                          FILE_SYNCHRONOUS_IO_NONALERT |
                          (directory ? FILE_DIRECTORY_FILE : FILE_NON_DIRECTORY_FILE);
    IO_STATUS_BLOCK status;
    HANDLE raw = nullptr;
    if (open(&raw, access, &attributes, &status, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
             options) < 0)
        return {};
    Handle h(raw);
    Identity found;
    if (!identityOf(h.get(), found)) return {};
    if (isReparsePoint(found.attributes) || isDirectory(found.attributes) != directory) return {};
    if (entry.id != 0 && found.id != entry.id) return {};
    // A measuring walk that has the listing's id to compare (above) skips the costlier path check:
    // it deletes nothing, and a swapped-in link has a different id.
    if (!forDelete && entry.id != 0) {
        if (finalPath) *finalPath = parent.path + L"\\" + entry.name;
        return h;
    }
    std::wstring path = finalPathOf(h.get());
    const std::size_t base = parent.path.size();
    if (path.size() != base + 1 + entry.name.size() || path[base] != L'\\' ||
        !samePath(std::wstring_view(path).substr(0, base), parent.path) ||
        !samePath(std::wstring_view(path).substr(base + 1), entry.name))
        return {};
    if (finalPath) *finalPath = std::move(path);
    return h;
}

bool markForDeletion(HANDLE h) noexcept {
    FILE_DISPOSITION_INFO disposition = {};
    disposition.DeleteFile = TRUE;
    return SetFileInformationByHandle(h, FileDispositionInfo, &disposition, sizeof(disposition)) != 0;
}

// Deletes one file entry of `dir` through its own handle. Read-only is cleared first (hidden and
// system do not stop a delete) and put back when the file stays.
bool deleteEntry(const Directory& dir, const Entry& entry) {
    const Handle h = openEntry(dir, entry, true, nullptr);
    if (!h) return false;
    if (markForDeletion(h.get())) return true;
    FILE_BASIC_INFO basic;
    if (!GetFileInformationByHandleEx(h.get(), FileBasicInfo, &basic, sizeof(basic)) ||
        (basic.FileAttributes & FILE_ATTRIBUTE_READONLY) == 0)
        return false;
    const DWORD original = basic.FileAttributes;
    FILE_BASIC_INFO cleared = {}; // zero times: left as they are
    cleared.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    if (!SetFileInformationByHandle(h.get(), FileBasicInfo, &cleared, sizeof(cleared))) return false;
    if (markForDeletion(h.get())) return true;
    FILE_BASIC_INFO restored = {};
    restored.FileAttributes = original;
    SetFileInformationByHandle(h.get(), FileBasicInfo, &restored, sizeof(restored));
    return false;
}

// The full path of a folder as given (".." and "." resolved, nothing opened); empty when the
// system cannot make one.
std::wstring fullPathOf(const std::wstring& folder) {
    std::wstring path(MAX_PATH, L'\0');
    for (int tries = 0; tries < 2; ++tries) {
        const DWORD n =
            GetFullPathNameW(folder.c_str(), static_cast<DWORD>(path.size()), path.data(), nullptr);
        if (n == 0) return {};
        if (n < path.size()) {
            path.resize(n);
            return path;
        }
        path.assign(n + 1, L'\0');
    }
    return {};
}

// Opens a category folder for a walk of `use`: Refused when the protected-place check refuses
// it by any of its spellings (as given, its full path, its final path once opened), Missing when
// it cannot be opened.
Walk openWalkRoot(const std::wstring& folder, const ProtectedRoots& roots, RootUse use, Directory& out) {
    if (!isDeletableRoot(folder)) return Walk::Refused;
    std::vector<std::wstring> spellings{folder, fullPathOf(folder)};
    const bool opened = openFolder(folder, out);
    if (opened) spellings.push_back(out.path);
    if (isRefusedRoot(spellings, roots, use)) return Walk::Refused;
    if (!opened) return Walk::Missing;
    // The root of a volume mounted in a folder is a drive root too.
    wchar_t volume[MAX_PATH];
    if (GetVolumePathNameW(out.path.c_str(), volume, MAX_PATH) &&
        comparablePath(volume) == comparablePath(out.path))
        return Walk::Refused;
    return Walk::Done;
}

// The tree walk shared by both walks. A directory is listed whole (its files handed to
// `onFile`), then its subfolders are entered one by one; once everything below a subfolder has
// had its turn, `onLeave` gets the subfolder's handle. The folder passed in is only listed.
template <typename OnFile, typename OnLeave>
void walkTree(Directory root, bool forDelete, const std::atomic<bool>& stop, WalkObserver* observer,
              OnFile&& onFile, OnLeave&& onLeave) {
    struct Frame {
        Directory dir;
        std::vector<Entry> subfolders;
        std::size_t next = 0;
    };
    std::vector<Frame> stack;
    auto enter = [&](Directory dir) {
        Frame frame;
        frame.dir = std::move(dir);
        listDirectory(frame.dir.handle.get(), [&](const Entry& entry) {
            if (stop.load(std::memory_order_relaxed)) return false;
            // The listing's reparse flag only saves an open: the handle check decides.
            if (isReparsePoint(entry.attributes)) return true;
            if (isDirectory(entry.attributes)) {
                frame.subfolders.push_back(entry);
            } else {
                onFile(frame.dir, entry);
            }
            return true;
        });
        if (observer) observer->listed(frame.dir.path);
        stack.push_back(std::move(frame));
    };
    enter(std::move(root));
    while (!stack.empty() && !stop.load(std::memory_order_relaxed)) {
        Frame& top = stack.back();
        if (top.next == top.subfolders.size()) {
            if (stack.size() > 1) onLeave(top.dir.handle.get());
            stack.pop_back();
            continue;
        }
        const Entry& entry = top.subfolders[top.next++];
        Directory child;
        child.handle = openEntry(top.dir, entry, forDelete, &child.path);
        if (child.handle) enter(std::move(child)); // `top` may move here
    }
}

// The files of `folder` (no recursion) whose names match `wildcard`.
template <typename OnFile>
Walk walkFileSet(const std::wstring& folder, const std::wstring& wildcard, const ProtectedRoots& roots,
                 OnFile&& onFile) {
    Directory dir;
    const Walk outcome = openWalkRoot(folder, roots, RootUse::FileSet, dir);
    if (outcome != Walk::Done) return outcome;
    listDirectory(dir.handle.get(), [&](const Entry& entry) {
        if (!isDirectory(entry.attributes) && !isReparsePoint(entry.attributes) &&
            matchesWildcard(entry.name, wildcard))
            onFile(dir, entry);
        return true;
    });
    return Walk::Done;
}

void addKnownFolder(std::vector<std::wstring>& out, REFKNOWNFOLDERID id) {
    PWSTR path = nullptr;
    if (SUCCEEDED(SHGetKnownFolderPath(id, KF_FLAG_DONT_VERIFY, nullptr, &path)) && path != nullptr)
        out.emplace_back(path);
    CoTaskMemFree(path);
}

void addEnvironmentFolder(std::vector<std::wstring>& out, const wchar_t* name) {
    wchar_t value[MAX_PATH];
    const DWORD n = GetEnvironmentVariableW(name, value, MAX_PATH);
    if (n > 0 && n < MAX_PATH) out.emplace_back(value, n);
}

void addWindowsFolder(std::vector<std::wstring>& out, UINT(WINAPI* get)(LPWSTR, UINT)) {
    wchar_t windows[MAX_PATH];
    const UINT n = get(windows, MAX_PATH);
    if (n > 0 && n < MAX_PATH) out.emplace_back(windows, n);
}

std::wstring expanded(const std::wstring& value) {
    wchar_t out[MAX_PATH];
    const DWORD n = ExpandEnvironmentStringsW(value.c_str(), out, MAX_PATH);
    return n > 0 && n <= MAX_PATH ? std::wstring(out) : std::wstring();
}

// A string value of the profile list (expanded); empty when it is missing.
std::wstring profileListValue(HKEY list, const wchar_t* subkey, const wchar_t* name) {
    wchar_t value[MAX_PATH];
    DWORD bytes = sizeof(value);
    if (RegGetValueW(list, subkey, name, RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, nullptr, value,
                     &bytes) != ERROR_SUCCESS)
        return {};
    return expanded(value);
}

// The running account's SID in text form; empty when it cannot be read.
std::wstring ownSid() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
    alignas(8) unsigned char buffer[256];
    DWORD got = 0;
    std::wstring out;
    if (GetTokenInformation(token, TokenUser, buffer, sizeof(buffer), &got)) {
        LPWSTR text = nullptr;
        if (ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &text)) {
            out = text;
            LocalFree(text);
        }
    }
    CloseHandle(token);
    return out;
}

// Every profile of the profile list but the running account's (by its SID or its folder), and the
// Default and Public profiles it names; the profiles folder it names goes to `profilesFolders`.
void addListedProfiles(const std::vector<std::wstring>& own, std::vector<std::wstring>& others,
                       std::vector<std::wstring>& profilesFolders) {
    HKEY list = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList", 0,
                      KEY_READ, &list) != ERROR_SUCCESS)
        return;
    const std::wstring sid = ownSid();
    for (DWORD i = 0; i < 4096; ++i) {
        wchar_t name[256];
        DWORD length = 256;
        if (RegEnumKeyExW(list, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        if (!sid.empty() && samePath(name, sid)) continue;
        const std::wstring path = profileListValue(list, name, L"ProfileImagePath");
        bool isOwn = false;
        for (const std::wstring& mine : own) isOwn = isOwn || comparablePath(mine) == comparablePath(path);
        if (!path.empty() && !isOwn) others.push_back(path);
    }
    for (const wchar_t* value : {L"Default", L"Public"}) {
        const std::wstring path = profileListValue(list, nullptr, value);
        if (!path.empty()) others.push_back(path);
    }
    const std::wstring folder = profileListValue(list, nullptr, L"ProfilesDirectory");
    if (!folder.empty()) profilesFolders.push_back(folder);
    RegCloseKey(list);
}

// Each place also by its final path: a folder reached through a link compares by where it really is.
void addFinalPaths(std::vector<std::wstring>& places) {
    const std::size_t given = places.size();
    for (std::size_t i = 0; i < given; ++i) {
        Directory dir;
        if (openFolder(places[i], dir)) places.push_back(std::move(dir.path));
    }
}

} // namespace

ProtectedRoots protectedRoots() {
    ProtectedRoots roots;
    addKnownFolder(roots.userProfile, FOLDERID_Profile);
    for (REFKNOWNFOLDERID id :
         {FOLDERID_Desktop, FOLDERID_Documents, FOLDERID_Downloads, FOLDERID_Pictures, FOLDERID_Music,
          FOLDERID_Videos, FOLDERID_SkyDrive, FOLDERID_SavedGames, FOLDERID_Favorites,
          FOLDERID_RoamingAppData, FOLDERID_ProgramFiles, FOLDERID_ProgramFilesX86, FOLDERID_ProgramFilesX64,
          FOLDERID_ProgramData, FOLDERID_Public})
        addKnownFolder(roots.wholePlaces, id);
    // What the environment adds can only refuse more.
    for (const wchar_t* name : {L"OneDrive", L"OneDriveConsumer", L"OneDriveCommercial", L"ProgramFiles",
                                L"ProgramFiles(x86)", L"ProgramW6432", L"ProgramData", L"ALLUSERSPROFILE"})
        addEnvironmentFolder(roots.wholePlaces, name);
    try {
        roots.wholePlaces.push_back(dataFolder());
    } catch (...) {}
    addKnownFolder(roots.profilesFolders, FOLDERID_UserProfiles);
    addListedProfiles(roots.userProfile, roots.wholePlaces, roots.profilesFolders);

    // The Windows folder as the system reports it, never from %WINDIR% or %SystemRoot%.
    addWindowsFolder(roots.windowsFolders, GetWindowsDirectoryW);
    addWindowsFolder(roots.windowsFolders, GetSystemWindowsDirectoryW);
    for (const std::wstring& windows : std::vector<std::wstring>(roots.windowsFolders)) {
        for (std::wstring& folder : windowsJunkFolders(windows, RootUse::Tree))
            roots.windowsTreeJunk.push_back(std::move(folder));
        for (std::wstring& folder : windowsJunkFolders(windows, RootUse::FileSet))
            roots.windowsFileSetJunk.push_back(std::move(folder));
    }
    addKnownFolder(roots.windowsFolders, FOLDERID_Windows);

    for (std::vector<std::wstring>* list :
         {&roots.wholePlaces, &roots.profilesFolders, &roots.userProfile, &roots.windowsFolders,
          &roots.windowsTreeJunk, &roots.windowsFileSetJunk})
        addFinalPaths(*list);
    return roots;
}

bool isRefusedFolder(const std::wstring& folder, RootUse use) {
    Directory dir;
    return openWalkRoot(folder, protectedRoots(), use, dir) == Walk::Refused;
}

Walk scanFolderTree(const std::wstring& folder, double& totalMB, const std::atomic<bool>& stop,
                    WalkObserver* observer) noexcept {
    if (stop.load(std::memory_order_relaxed)) return Walk::Done;
    try {
        return scanFolderTree(folder, protectedRoots(), totalMB, stop, observer);
    } catch (...) {
        return Walk::Refused; // the places could not be gathered: nothing is walked
    }
}

Walk scanFolderTree(const std::wstring& folder, const ProtectedRoots& roots, double& totalMB,
                    const std::atomic<bool>& stop, WalkObserver* observer) noexcept {
    if (stop.load(std::memory_order_relaxed)) return Walk::Done;
    std::uint64_t bytes = 0;
    Walk outcome = Walk::Refused;
    try {
        Directory root;
        outcome = openWalkRoot(folder, roots, RootUse::Tree, root);
        if (outcome == Walk::Done) {
            walkTree(
                std::move(root), false, stop, observer,
                [&](const Directory&, const Entry& entry) { bytes += entry.size; }, [](HANDLE) {});
        }
    } catch (...) {
        // Out of memory for the directory stack: what was counted so far stands.
    }
    totalMB += static_cast<double>(bytes) / bytesPerMB;
    return outcome;
}

Walk deleteFolderTree(const std::wstring& folder, double& freedMB, const std::atomic<bool>& stop,
                      WalkObserver* observer) noexcept {
    if (stop.load(std::memory_order_relaxed)) return Walk::Done;
    try {
        return deleteFolderTree(folder, protectedRoots(), freedMB, stop, nullptr, observer);
    } catch (...) {
        return Walk::Refused;
    }
}

Walk deleteFolderTree(const std::wstring& folder, const ProtectedRoots& roots, double& freedMB,
                      const std::atomic<bool>& stop, FileCounts* counts, WalkObserver* observer) noexcept {
    if (stop.load(std::memory_order_relaxed)) return Walk::Done;
    std::uint64_t bytes = 0;
    Walk outcome = Walk::Refused;
    try {
        Directory root;
        outcome = openWalkRoot(folder, roots, RootUse::Tree, root);
        if (outcome == Walk::Done) {
            walkTree(
                std::move(root), true, stop, observer,
                [&](const Directory& dir, const Entry& entry) {
                    const bool deleted = deleteEntry(dir, entry);
                    if (deleted) bytes += entry.size;
                    if (counts) ++(deleted ? counts->deleted : counts->left);
                },
                // An emptied subfolder goes when its handle closes; one that still holds
                // something refuses and stays.
                [](HANDLE dir) { markForDeletion(dir); });
        }
    } catch (...) {}
    freedMB += static_cast<double>(bytes) / bytesPerMB;
    return outcome;
}

Walk scanFileSet(const std::wstring& folder, const std::wstring& wildcard, double& totalMB) noexcept {
    try {
        return scanFileSet(folder, wildcard, protectedRoots(), totalMB);
    } catch (...) {
        return Walk::Refused;
    }
}

Walk scanFileSet(const std::wstring& folder, const std::wstring& wildcard, const ProtectedRoots& roots,
                 double& totalMB) noexcept {
    std::uint64_t bytes = 0;
    Walk outcome = Walk::Refused;
    try {
        outcome = walkFileSet(folder, wildcard, roots,
                              [&](const Directory&, const Entry& entry) { bytes += entry.size; });
    } catch (...) {}
    totalMB += static_cast<double>(bytes) / bytesPerMB;
    return outcome;
}

Walk deleteFileSet(const std::wstring& folder, const std::wstring& wildcard, double& freedMB) noexcept {
    try {
        return deleteFileSet(folder, wildcard, protectedRoots(), freedMB);
    } catch (...) {
        return Walk::Refused;
    }
}

Walk deleteFileSet(const std::wstring& folder, const std::wstring& wildcard, const ProtectedRoots& roots,
                   double& freedMB, FileCounts* counts) noexcept {
    std::uint64_t bytes = 0;
    Walk outcome = Walk::Refused;
    try {
        outcome = walkFileSet(folder, wildcard, roots, [&](const Directory& dir, const Entry& entry) {
            const bool deleted = deleteEntry(dir, entry);
            if (deleted) bytes += entry.size;
            if (counts) ++(deleted ? counts->deleted : counts->left);
        });
    } catch (...) {}
    freedMB += static_cast<double>(bytes) / bytesPerMB;
    return outcome;
}

} // namespace cleaner
