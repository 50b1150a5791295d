// Registry access for the platform tests, independent of the program's registry layer: plants and
// removes the keys and values a test needs under HKEY_LOCAL_MACHINE.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace testsupport {

// Thin wrappers over the Windows registry calls, each opening and closing its own handle, so no
// state passes between them. The writers create a missing key and report failures to the running
// test, while the deleting helpers ignore results, so cleaning up something absent is no error.
inline void rawSetDword(const std::wstring& subKey, const std::wstring& name, DWORD value) {
    HKEY key = nullptr;
    ASSERT_EQ(
        RegCreateKeyExW(HKEY_LOCAL_MACHINE, subKey.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
        ERROR_SUCCESS);
    EXPECT_EQ(
        RegSetValueExW(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value)),
        ERROR_SUCCESS);
    RegCloseKey(key);
}

inline void rawSetString(const std::wstring& subKey, const std::wstring& name, const std::wstring& text) {
    HKEY key = nullptr;
    ASSERT_EQ(
        RegCreateKeyExW(HKEY_LOCAL_MACHINE, subKey.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
        ERROR_SUCCESS);
    // The length is in bytes and includes the terminator: "abc" gives (3 + 1) * 2 = 8.
    EXPECT_EQ(RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                             static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

inline void rawDeleteValue(const std::wstring& subKey, const std::wstring& name) {
    RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, subKey.c_str(), name.c_str());
}

inline bool keyExists(const std::wstring& subKey) {
    HKEY key = nullptr;
    // Any failed open counts as absent, a refused one included.
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, subKey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

// The key with everything below it.
inline void deleteTree(const std::wstring& subKey) {
    // The contents go first, because RegDeleteKeyW refuses a key that still has subkeys.
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, subKey.c_str());
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, subKey.c_str());
}

} // namespace testsupport
