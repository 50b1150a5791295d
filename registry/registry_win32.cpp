// Registry access layer: two reads that record nothing and three changes that record the
// value's original in the backup store first (the two writes also the key levels they create).
// Inside a UserHiveScope the current user's keys are those of HKEY_USERS\<hive>.
#include "registry/registry.h"

#include "support/text.h"
#include "support/write_hook.h"
#include "registry/backup_store.h"
#include "registry/registry_root_win32.h"

#include <windows.h>

namespace {

thread_local std::wstring userHive;

bool setValue(RegRoot requested, const std::wstring& requestedSubKey, const std::wstring& valueName,
              DWORD type, const void* data, DWORD size) {
    RegTarget target{requested, {}};
    try {
        target = regTarget(requested, requestedSubKey);
    } catch (...) {
        return false;
    }
    const RegRoot root = target.root;
    const std::wstring& subKey = target.subKey;
    // HKEY_USERS takes no keys of its own: a hive that is not loaded is not written.
    if (root == RegRoot::Users && !regHiveLoaded(subKey)) return false;
    recordOriginal(root, subKey, valueName);
    recordCreatedKeys(root, subKey); // RegCreateKeyExW creates every missing level
    HKEY key = nullptr;
    if (RegCreateKeyExW(regRootKey(root), subKey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                        nullptr, &key, nullptr) != ERROR_SUCCESS)
        return false;
    const LSTATUS status =
        RegSetValueExW(key, valueName.c_str(), 0, type, static_cast<const BYTE*>(data), size);
    RegCloseKey(key);
    writehook::noteWrite("registry");
    return status == ERROR_SUCCESS;
}

// Where this thread's access to (root, subKey) goes, when it may go there: false for a hive that
// is not loaded (HKEY_USERS takes no keys of its own) or when the name cannot be built.
bool writableTarget(RegRoot requested, const std::wstring& requestedSubKey, RegTarget& target) {
    try {
        target = regTarget(requested, requestedSubKey);
    } catch (...) {
        return false;
    }
    return target.root != RegRoot::Users || regHiveLoaded(target.subKey);
}

// Creates the key with every missing level above it; a key that was made counts as a change.
bool createKey(RegRoot requested, const std::wstring& subKey) {
    RegTarget target{requested, {}};
    if (!writableTarget(requested, subKey, target)) return false;
    recordCreatedKeys(target.root, target.subKey);
    HKEY key = nullptr;
    DWORD disposition = 0;
    if (RegCreateKeyExW(regRootKey(target.root), target.subKey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_WRITE, nullptr, &key, &disposition) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    if (disposition == REG_CREATED_NEW_KEY) writehook::noteWrite("registry");
    return true;
}

// Removes a value after recording it; a value (or key) that is not there is already removed.
bool removeValue(RegRoot requested, const std::wstring& subKey, const std::wstring& valueName) {
    RegTarget target{requested, {}};
    if (!writableTarget(requested, subKey, target)) return false;
    recordOriginal(target.root, target.subKey, valueName);
    HKEY key = nullptr;
    const LSTATUS opened =
        RegOpenKeyExW(regRootKey(target.root), target.subKey.c_str(), 0, KEY_SET_VALUE, &key);
    if (opened == ERROR_FILE_NOT_FOUND) return true;
    if (opened != ERROR_SUCCESS) return false;
    const LSTATUS status = RegDeleteValueW(key, valueName.c_str());
    RegCloseKey(key);
    if (status == ERROR_SUCCESS) writehook::noteWrite("registry");
    return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
}

bool applyEdit(const regtext::Edit& edit) {
    const RegRoot root = edit.localMachine ? RegRoot::LocalMachine : RegRoot::CurrentUser;
    const std::wstring subKey = toUtf16(edit.subKey);
    if (subKey.empty()) return false;
    switch (edit.kind) {
    case regtext::EditKind::CreateKey:
        return createKey(root, subKey);
    case regtext::EditKind::SetDword:
        return regWriteDword(root, subKey, toUtf16(edit.valueName), edit.dword);
    case regtext::EditKind::SetString:
        return regWriteString(root, subKey, toUtf16(edit.valueName), toUtf16(edit.text));
    case regtext::EditKind::DeleteValue:
        return removeValue(root, subKey, toUtf16(edit.valueName));
    }
    return false;
}

// Opens the key this thread's access to (root, subKey) goes to; null when it does not open.
HKEY openForReading(RegRoot root, const std::wstring& subKey) {
    try {
        const RegTarget target = regTarget(root, subKey);
        HKEY key = nullptr;
        if (RegOpenKeyExW(regRootKey(target.root), target.subKey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
            return nullptr;
        return key;
    } catch (...) {
        return nullptr;
    }
}

} // namespace

UserHiveScope::UserHiveScope(std::wstring hive) noexcept : previous_(std::move(userHive)) {
    userHive = std::move(hive);
}

UserHiveScope::~UserHiveScope() {
    userHive = std::move(previous_);
}

bool regHiveLoaded(const std::wstring& usersSubKey) noexcept {
    try {
        const std::wstring hive = usersSubKey.substr(0, usersSubKey.find(L'\\'));
        if (hive.empty()) return false;
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_USERS, hive.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return false;
        RegCloseKey(key);
        return true;
    } catch (...) {
        return false;
    }
}

const std::wstring& regUserHive() noexcept {
    return userHive;
}

RegTarget regTarget(RegRoot root, const std::wstring& subKey) {
    if (root != RegRoot::CurrentUser || userHive.empty()) return {root, subKey};
    return {RegRoot::Users, userHive + L"\\" + subKey};
}

std::uint32_t regReadDword(RegRoot root, const std::wstring& subKey, const std::wstring& valueName,
                           std::uint32_t fallback) noexcept {
    HKEY key = openForReading(root, subKey);
    if (!key) return fallback;
    DWORD value = 0;
    DWORD type = 0;
    DWORD size = sizeof(value);
    const LSTATUS status =
        RegQueryValueExW(key, valueName.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS || type != REG_DWORD) return fallback;
    return value;
}

bool regReadString(RegRoot root, const std::wstring& subKey, const std::wstring& valueName,
                   std::wstring& out) noexcept {
    HKEY key = openForReading(root, subKey);
    if (!key) return false;
    // 2048 bytes of which at most 2046 are filled, so the text always ends with a zero.
    wchar_t buffer[1024] = {};
    DWORD type = 0;
    DWORD size = sizeof(buffer) - sizeof(wchar_t);
    const LSTATUS status =
        RegQueryValueExW(key, valueName.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return false;
    try {
        out.assign(buffer);
    } catch (...) {
        return false;
    }
    return true;
}

bool regWriteDword(RegRoot root, const std::wstring& subKey, const std::wstring& valueName,
                   std::uint32_t value) noexcept {
    const DWORD data = value;
    return setValue(root, subKey, valueName, REG_DWORD, &data, sizeof(data));
}

bool regWriteString(RegRoot root, const std::wstring& subKey, const std::wstring& valueName,
                    const std::wstring& text) noexcept {
    return setValue(root, subKey, valueName, REG_SZ, text.c_str(),
                    static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

bool regDeleteValue(RegRoot requested, const std::wstring& requestedSubKey,
                    const std::wstring& valueName) noexcept {
    RegTarget target{requested, {}};
    try {
        target = regTarget(requested, requestedSubKey);
    } catch (...) {
        return false;
    }
    const RegRoot root = target.root;
    const std::wstring& subKey = target.subKey;
    if (root == RegRoot::Users && !regHiveLoaded(subKey)) return false;
    recordOriginal(root, subKey, valueName);
    HKEY key = nullptr;
    if (RegOpenKeyExW(regRootKey(root), subKey.c_str(), 0, KEY_WRITE, &key) != ERROR_SUCCESS) return false;
    const LSTATUS status = RegDeleteValueW(key, valueName.c_str());
    RegCloseKey(key);
    writehook::noteWrite("registry");
    return status == ERROR_SUCCESS;
}

bool regApplyEdits(const std::vector<regtext::Edit>& edits) noexcept {
    bool all = true;
    for (const regtext::Edit& edit : edits) {
        try {
            if (!applyEdit(edit)) all = false;
        } catch (...) {
            all = false;
        }
    }
    return all;
}
