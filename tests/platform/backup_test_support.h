// Shared by the backup store's platform tests: raw registry access that bypasses the store,
// scratch keys under HKCU/HKLM\Software\VarnholdTest\Backup, and the two fixtures (a store of
// the test's own, and the process-wide store the registry layer uses).
#pragma once

#include "support/text.h"
#include "registry/backup_format.h"
#include "registry/backup_store.h"
#include "registry/registry.h"

#include "platform_test_support.h"
#include "scratch_places.h"
#include "registry/registry_root_win32.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <sddl.h>

#include <cwctype>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

inline void PrintTo(const BackupRecord& record, std::ostream* out) {
    *out << "{" << (record.root == RegRoot::LocalMachine ? "M" : "U") << "|" << toUtf8(record.subKey) << "|"
         << toUtf8(record.valueName) << "|" << record.type << "|" << backup::hexEncode(record.data) << "}";
}

inline void PrintTo(const CreatedKeyRecord& record, std::ostream* out) {
    *out << "{" << (record.root == RegRoot::LocalMachine ? "M" : "U") << "|" << toUtf8(record.subKey)
         << " key}";
}

namespace backuptest {

using testsupport::readFile;

inline const std::wstring kBase = L"Software\\VarnholdTest\\Backup";

struct RawValue {
    DWORD type = 0;
    std::vector<std::uint8_t> data;
    bool operator==(const RawValue&) const = default;
};

inline std::optional<RawValue> rawGet(RegRoot root, const std::wstring& subKey, const std::wstring& name) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(regRootKey(root), subKey.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return std::nullopt;
    RawValue value;
    DWORD size = 0;
    LSTATUS status = RegQueryValueExW(key, name.c_str(), nullptr, &value.type, nullptr, &size);
    if (status == ERROR_SUCCESS) {
        value.data.resize(size);
        status = RegQueryValueExW(key, name.c_str(), nullptr, &value.type, value.data.data(), &size);
        value.data.resize(size);
    }
    RegCloseKey(key);
    if (status != ERROR_SUCCESS) return std::nullopt;
    return value;
}

// Every value of a key by name (the exact names); empty when the key does not exist.
inline std::map<std::wstring, RawValue> rawValues(RegRoot root, const std::wstring& subKey) {
    std::map<std::wstring, RawValue> out;
    HKEY key = nullptr;
    if (RegOpenKeyExW(regRootKey(root), subKey.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return out;
    for (DWORD i = 0;; ++i) {
        wchar_t name[256];
        DWORD nameLength = 256;
        DWORD type = 0;
        DWORD size = 0;
        if (RegEnumValueW(key, i, name, &nameLength, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) break;
        const std::wstring text(name, nameLength);
        if (auto value = rawGet(root, subKey, text)) out[text] = *value;
    }
    RegCloseKey(key);
    return out;
}

inline void rawSet(RegRoot root, const std::wstring& subKey, const std::wstring& name, DWORD type,
                   const std::vector<std::uint8_t>& data) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(regRootKey(root), subKey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_SET_VALUE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // Non-zero bytes after the data: given a text whose next unit is zero, RegSetValueExW
    // counts that unit as a forgotten terminator.
    std::vector<std::uint8_t> buffer = data;
    buffer.insert(buffer.end(), {0xFF, 0xFF});
    ASSERT_EQ(RegSetValueExW(key, name.c_str(), 0, type, data.empty() ? nullptr : buffer.data(),
                             static_cast<DWORD>(data.size())),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

inline void rawCreateKey(RegRoot root, const std::wstring& subKey) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(regRootKey(root), subKey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_READ,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

inline bool keyExists(RegRoot root, const std::wstring& subKey) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(regRootKey(root), subKey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

inline void PrintTo(const RawValue& value, std::ostream* out) {
    *out << "{type " << value.type << ", " << backup::hexEncode(value.data) << "}";
}

inline bool setDacl(RegRoot root, const std::wstring& subKey, const wchar_t* sddl) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(regRootKey(root), subKey.c_str(), 0, WRITE_DAC, &key) != ERROR_SUCCESS) return false;
    PSECURITY_DESCRIPTOR sd = nullptr;
    LSTATUS status = ERROR_INVALID_PARAMETER;
    if (ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &sd, nullptr)) {
        status = RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, sd);
        LocalFree(sd);
    }
    RegCloseKey(key);
    return status == ERROR_SUCCESS;
}

// Everyone may do everything but set values and create subkeys (the owner keeps WRITE_DAC).
constexpr wchar_t kDenyWrite[] = L"D:P(D;;0x6;;;WD)(A;;KA;;;WD)";
// Everyone may do everything but query values.
constexpr wchar_t kDenyQuery[] = L"D:P(D;;0x1;;;WD)(A;;KA;;;WD)";
constexpr wchar_t kAllowAll[] = L"D:(A;;KA;;;WD)";

// Deletes a test tree, first lifting any DACL a test put on its keys.
inline void forceDeleteTree(RegRoot root, const std::wstring& subKey) {
    setDacl(root, subKey, kAllowAll);
    HKEY key = nullptr;
    if (RegOpenKeyExW(regRootKey(root), subKey.c_str(), 0, KEY_ENUMERATE_SUB_KEYS, &key) == ERROR_SUCCESS) {
        std::vector<std::wstring> children;
        wchar_t name[256];
        for (DWORD i = 0;; ++i) {
            DWORD length = 256;
            if (RegEnumKeyExW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
                break;
            children.emplace_back(name, length);
        }
        RegCloseKey(key);
        for (const auto& child : children) forceDeleteTree(root, subKey + L"\\" + child);
    }
    RegDeleteTreeW(regRootKey(root), subKey.c_str());
}

// The UTF-16 bytes of a literal, every unit but the literal's own final zero: u"0\0" gives
// the four bytes 30 00 00 00, u"abc" an unterminated text.
template <std::size_t N> inline std::vector<std::uint8_t> units(const char16_t (&text)[N]) {
    const auto* begin = reinterpret_cast<const std::uint8_t*>(text);
    return {begin, begin + (N - 1) * 2};
}

inline std::vector<std::uint8_t> units(const std::u16string& text) {
    const auto* begin = reinterpret_cast<const std::uint8_t*>(text.data());
    return {begin, begin + text.size() * 2};
}

inline std::vector<std::uint8_t> dwordBytes(std::uint32_t v) {
    return {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)};
}

inline std::wstring lower(std::wstring text) {
    for (auto& c : text) c = static_cast<wchar_t>(std::towlower(c));
    return text;
}

// A folder of its own under the temporary folder, removed with its files.
struct TempFolder : testsupport::TempFolder {
    TempFolder() : testsupport::TempFolder(L"VarnholdBackupTest-") {}
};

// The records of a backup file that fall under one key (letter case ignored).
inline std::vector<backup::LineRecord> fileRecordsOf(const std::wstring& path, const std::wstring& subKey) {
    std::vector<backup::LineRecord> out;
    for (auto& record : backup::parseFile(readFile(path)))
        if (lower(toUtf16(record.subKey)) == lower(subKey)) out.push_back(record);
    return out;
}

class BackupTest : public ::testing::Test {
protected:
    void SetUp() override { cleanKeys(); }
    void TearDown() override { cleanKeys(); }
    static void cleanKeys() {
        forceDeleteTree(RegRoot::CurrentUser, kBase);
        forceDeleteTree(RegRoot::LocalMachine, kBase);
        RegDeleteTreeW(HKEY_CLASSES_ROOT, L"VarnholdTestBackup"); // made by the reg.exe import test
    }
    TempFolder temp;
};

// The registry layer goes through the process-wide store on the data folder's backup.dat.
class BackupLayerTest : public BackupTest {
protected:
    void SetUp() override {
        restoreAllOriginals(); // what an earlier, interrupted run may have left
        BackupTest::SetUp();
    }
    void TearDown() override {
        restoreAllOriginals();
        BackupTest::TearDown();
    }
    // The process-wide records under the test keys.
    static std::vector<BackupRecord> testRecords() {
        std::vector<BackupRecord> out;
        for (auto& record : backupStore().records())
            if (lower(record.subKey).rfind(lower(kBase), 0) == 0) out.push_back(record);
        return out;
    }
};

} // namespace backuptest
