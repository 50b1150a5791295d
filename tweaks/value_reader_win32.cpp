// The registry as it is now, read with the raw registry calls (no backup store, no writes).
#include <windows.h>

#include "registry/registry_root_win32.h"
#include "tweaks/value_reader.h"

#include <cstring>
#include <vector>

static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 wchar_t expected");

namespace tweaks {

namespace {

std::wstring wide(std::u16string_view text) {
    return std::wstring(text.begin(), text.end());
}

bool isMissing(LSTATUS status) {
    return status == ERROR_FILE_NOT_FOUND || status == ERROR_PATH_NOT_FOUND || status == ERROR_KEY_DELETED;
}

RegValue unreadable() {
    RegValue value;
    value.kind = ValueKind::Unreadable;
    return value;
}

// The value's bytes and type as they are now.
RegValue decode(DWORD type, const std::vector<BYTE>& data) {
    RegValue value;
    if (type == REG_DWORD && data.size() == sizeof(DWORD)) {
        DWORD d = 0;
        std::memcpy(&d, data.data(), sizeof d);
        value.kind = ValueKind::Dword;
        value.dword = d;
        return value;
    }
    if (type == REG_SZ || type == REG_EXPAND_SZ) {
        value.kind = ValueKind::Text;
        const std::size_t units = data.size() / sizeof(char16_t);
        value.text.resize(units);
        if (units > 0) std::memcpy(value.text.data(), data.data(), units * sizeof(char16_t));
        // Stored texts normally end with their zero; one that does not is taken as it is.
        while (!value.text.empty() && value.text.back() == u'\0') value.text.pop_back();
        return value;
    }
    value.kind = ValueKind::Other;
    return value;
}

} // namespace

RegValue WindowsValueReader::read(RegRoot root, std::u16string_view subKey,
                                  std::u16string_view valueName) noexcept {
    try {
        HKEY key = nullptr;
        const LSTATUS opened =
            RegOpenKeyExW(regRootKey(root), wide(subKey).c_str(), 0, KEY_QUERY_VALUE, &key);
        if (opened != ERROR_SUCCESS) return isMissing(opened) ? RegValue{} : unreadable();
        const std::wstring name = wide(valueName);
        RegValue value = unreadable();
        // The value may grow between the size query and the read; then ask again.
        for (int attempt = 0; attempt < 8; ++attempt) {
            DWORD type = 0;
            DWORD size = 0;
            LSTATUS status = RegQueryValueExW(key, name.c_str(), nullptr, &type, nullptr, &size);
            if (status != ERROR_SUCCESS) {
                if (isMissing(status)) value = RegValue{};
                break;
            }
            std::vector<BYTE> data(size);
            DWORD got = size;
            status = RegQueryValueExW(key, name.c_str(), nullptr, &type, size ? data.data() : nullptr, &got);
            if (status == ERROR_MORE_DATA) continue;
            if (status != ERROR_SUCCESS) {
                if (isMissing(status)) value = RegValue{};
                break;
            }
            data.resize(got < size ? got : size);
            value = decode(type, data);
            break;
        }
        RegCloseKey(key);
        return value;
    } catch (...) {
        return unreadable(); // no memory for the name or the bytes
    }
}

bool WindowsValueReader::keyExists(RegRoot root, std::u16string_view subKey) noexcept {
    try {
        HKEY key = nullptr;
        if (RegOpenKeyExW(regRootKey(root), wide(subKey).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
            return false;
        RegCloseKey(key);
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace tweaks
