// Other users' hives on Windows: HKEY_USERS and the profile list, the mount of a hive file, and
// the per-user write passes.
#include <windows.h>

#include <sddl.h>

#include "tweaks/user_hives.h"

#include "registry/registry.h"
#include "tweaks/tweak_actions.h"

namespace userhives {

namespace {

constexpr const wchar_t* kProfileList = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList";

std::vector<std::wstring> subKeyNames(HKEY parent) {
    std::vector<std::wstring> names;
    for (DWORD i = 0;; ++i) {
        wchar_t name[256] = {};
        DWORD length = 256;
        const LSTATUS status = RegEnumKeyExW(parent, i, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_MORE_DATA) continue; // no SID is that long
        if (status != ERROR_SUCCESS) break;
        names.emplace_back(name, length);
    }
    return names;
}

std::wstring expandedValue(HKEY key, const wchar_t* valueName) {
    wchar_t raw[MAX_PATH] = {};
    DWORD type = 0;
    DWORD size = sizeof(raw) - sizeof(wchar_t);
    if (RegQueryValueExW(key, valueName, nullptr, &type, reinterpret_cast<BYTE*>(raw), &size) !=
            ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ))
        return {};
    wchar_t expanded[MAX_PATH] = {};
    const DWORD length = ExpandEnvironmentStringsW(raw, expanded, MAX_PATH);
    if (length == 0 || length > MAX_PATH) return {};
    return expanded;
}

bool enablePrivilege(HANDLE token, const wchar_t* name) {
    TOKEN_PRIVILEGES privileges{};
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    if (!LookupPrivilegeValueW(nullptr, name, &privileges.Privileges[0].Luid)) return false;
    if (!AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr)) return false;
    return GetLastError() == ERROR_SUCCESS; // ERROR_NOT_ALL_ASSIGNED: the account does not hold it
}

// RegLoadKey and RegUnLoadKey need both privileges switched on in the process token.
bool enableHivePrivileges() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) return false;
    const bool backup = enablePrivilege(token, L"SeBackupPrivilege");
    const bool restore = enablePrivilege(token, L"SeRestorePrivilege");
    CloseHandle(token);
    return backup && restore;
}

bool hiveLoaded(const std::wstring& name) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_USERS, name.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

} // namespace

std::vector<std::wstring> loadedHiveNames() {
    return subKeyNames(HKEY_USERS);
}

std::vector<std::wstring> profileSids() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kProfileList, 0, KEY_READ, &key) != ERROR_SUCCESS) return {};
    std::vector<std::wstring> sids;
    for (std::wstring& name : subKeyNames(key))
        if (isUserSid(name)) sids.push_back(std::move(name));
    RegCloseKey(key);
    return sids;
}

std::wstring ownSid() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
    std::wstring sid;
    alignas(TOKEN_USER) BYTE buffer[256] = {};
    DWORD length = 0;
    if (GetTokenInformation(token, TokenUser, buffer, sizeof(buffer), &length)) {
        wchar_t* text = nullptr;
        if (ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &text)) {
            sid = text;
            LocalFree(text);
        }
    }
    CloseHandle(token);
    return sid;
}

std::wstring defaultHiveFile() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kProfileList, 0, KEY_READ, &key) != ERROR_SUCCESS) return {};
    std::wstring folder = expandedValue(key, L"Default");
    if (folder.empty()) {
        const std::wstring profiles = expandedValue(key, L"ProfilesDirectory");
        if (!profiles.empty()) folder = profiles + L"\\Default";
    }
    RegCloseKey(key);
    return folder.empty() ? std::wstring() : folder + L"\\NTUSER.DAT";
}

MountedHive::MountedHive(std::wstring name, const std::wstring& file) noexcept : name_(std::move(name)) {
    if (name_.empty()) return;
    if (hiveLoaded(name_)) {
        loaded_ = true;
        return;
    }
    if (file.empty() || GetFileAttributesW(file.c_str()) == INVALID_FILE_ATTRIBUTES) return;
    enableHivePrivileges();
    loaded_ = RegLoadKeyW(HKEY_USERS, name_.c_str(), file.c_str()) == ERROR_SUCCESS;
}

MountedHive::~MountedHive() {
    unload();
}

bool MountedHive::unload() noexcept {
    if (!loaded_) return true;
    enableHivePrivileges();
    // Windows writes the hive's changes back to its file here.
    const LSTATUS status = RegUnLoadKeyW(HKEY_USERS, name_.c_str());
    loaded_ = status != ERROR_SUCCESS && hiveLoaded(name_);
    return !loaded_;
}

bool applyTweakToHive(const std::wstring& hive, int category, int index, bool on) noexcept {
    try {
        if (hive.empty() || !regHiveLoaded(hive)) return false;
        UserHiveScope scope(hive);
        return applyTweak(category, index, on);
    } catch (...) {
        return false;
    }
}

bool applyRegBatchToHive(const std::wstring& hive, int category, const bool* states, int count) noexcept {
    try {
        if (hive.empty() || !regHiveLoaded(hive)) return false;
        UserHiveScope scope(hive);
        return applyRegBatch(category, states, count);
    } catch (...) {
        return false;
    }
}

} // namespace userhives
