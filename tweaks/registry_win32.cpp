// Registry access layer: two reads that record nothing and three changes that record the
// value's original in the backup store first (the two writes also the key levels they create).
#include "tweaks/registry.h"

#include "support/write_hook.h"
#include "tweaks/backup_store.h"

#include <windows.h>

namespace {

HKEY rootKey(RegRoot root) {
    return root == RegRoot::LocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}

bool setValue(RegRoot root, const std::wstring& subKey, const std::wstring& valueName, DWORD type,
              const void* data, DWORD size) {
    recordOriginal(root, subKey, valueName);
    recordCreatedKeys(root, subKey); // RegCreateKeyExW creates every missing level
    HKEY key = nullptr;
    if (RegCreateKeyExW(rootKey(root), subKey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                        nullptr, &key, nullptr) != ERROR_SUCCESS)
        return false;
    const LSTATUS status =
        RegSetValueExW(key, valueName.c_str(), 0, type, static_cast<const BYTE*>(data), size);
    RegCloseKey(key);
    writehook::noteWrite("registry");
    return status == ERROR_SUCCESS;
}

} // namespace

std::uint32_t regReadDword(RegRoot root, const std::wstring& subKey, const std::wstring& valueName,
                           std::uint32_t fallback) noexcept {
    HKEY key = nullptr;
    if (RegOpenKeyExW(rootKey(root), subKey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return fallback;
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
    HKEY key = nullptr;
    if (RegOpenKeyExW(rootKey(root), subKey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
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

bool regDeleteValue(RegRoot root, const std::wstring& subKey, const std::wstring& valueName) noexcept {
    recordOriginal(root, subKey, valueName);
    HKEY key = nullptr;
    if (RegOpenKeyExW(rootKey(root), subKey.c_str(), 0, KEY_WRITE, &key) != ERROR_SUCCESS) return false;
    const LSTATUS status = RegDeleteValueW(key, valueName.c_str());
    RegCloseKey(key);
    writehook::noteWrite("registry");
    return status == ERROR_SUCCESS;
}
