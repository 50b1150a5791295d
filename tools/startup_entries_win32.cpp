// The start-up entries on the real registry: the string values of the Run keys of
// HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE, and the approval values beside them. The switches are
// written directly (they are not recorded in the backup store: Windows' own approval values are
// the user's start-up choices, and the Run values are never touched).
#include "tools/startup_entries.h"

#include "support/text.h"

#include <windows.h>

#include <utility>

namespace tools {
namespace {

struct Root {
    HKEY key;
    bool machineWide;
};
const Root roots[] = {{HKEY_CURRENT_USER, false}, {HKEY_LOCAL_MACHINE, true}};

// An opened key, closed at the end of its scope.
class Key {
public:
    Key() = default;
    ~Key() {
        if (handle) RegCloseKey(handle);
    }
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    HKEY handle = nullptr;
};

// The UTF-16 text of a string value's bytes, up to its first zero character (a stored
// terminator is not part of the text).
std::wstring valueText(const BYTE* data, DWORD bytes) {
    const auto* chars = reinterpret_cast<const wchar_t*>(data);
    std::size_t n = bytes / sizeof(wchar_t);
    for (std::size_t i = 0; i < n; ++i)
        if (chars[i] == L'\0') {
            n = i;
            break;
        }
    return std::wstring(chars, n);
}

// The approval of one entry, read from its root's approval key (null: no such key).
bool readApproved(HKEY approved, const std::wstring& name) {
    if (!approved) return true;
    BYTE data[approvedReadCapacity] = {};
    DWORD type = 0;
    DWORD size = sizeof(data);
    const LSTATUS status = RegQueryValueExW(approved, name.c_str(), nullptr, &type, data, &size);
    ApprovedRead read;
    read.found = status == ERROR_SUCCESS;
    read.type = type;
    read.data = std::span<const std::uint8_t>(data, read.found ? size : 0);
    return isApprovedEnabled(read);
}

void listRoot(const Root& root, const StartupLocations& where, const RunListingHook& beforeEachIndex,
              std::vector<StartupEntry>& out) {
    Key run;
    if (RegOpenKeyExW(root.key, where.runKey.c_str(), 0, KEY_READ, &run.handle) != ERROR_SUCCESS) {
        run.handle = nullptr;
        return;
    }
    Key approved;
    if (RegOpenKeyExW(root.key, where.approvedKey.c_str(), 0, KEY_READ, &approved.handle) != ERROR_SUCCESS)
        approved.handle = nullptr;

    wchar_t name[runNameCapacity];
    DWORD nameLength = 0;
    // DWORD-aligned, so the bytes can be read as UTF-16.
    DWORD dataWords[runDataCapacity / sizeof(DWORD)];
    auto* data = reinterpret_cast<BYTE*>(dataWords);
    DWORD dataSize = 0;
    const auto enumerate = [&](std::uint32_t index) {
        if (beforeEachIndex) beforeEachIndex(root.machineWide, index);
        nameLength = runNameCapacity;
        dataSize = runDataCapacity;
        DWORD type = 0;
        const LSTATUS status =
            RegEnumValueW(run.handle, index, name, &nameLength, nullptr, &type, data, &dataSize);
        return RunValueAnswer{static_cast<std::uint32_t>(status), type};
    };
    const auto list = [&](std::uint32_t) {
        const std::wstring wideName(name, nameLength);
        StartupEntry entry;
        entry.name = toUtf8(wideName);
        entry.command = toUtf8(valueText(data, dataSize));
        entry.scope = startupScope(root.machineWide);
        entry.machineWide = root.machineWide;
        entry.enabled = readApproved(approved.handle, wideName);
        out.push_back(std::move(entry));
    };
    walkRunValues(enumerate, list);
}

class WindowsStartupSystem final : public StartupSystem {
public:
    explicit WindowsStartupSystem(StartupLocations where) : where_(std::move(where)) {}
    std::vector<StartupEntry> listStartupEntries() noexcept override {
        return tools::listStartupEntries(where_);
    }
    bool setStartupEnabled(const StartupEntry& entry, bool enable) noexcept override {
        return tools::setStartupEnabled(entry, enable, where_);
    }

private:
    const StartupLocations where_;
};

} // namespace

std::vector<StartupEntry> listStartupEntries(const StartupLocations& where) noexcept {
    return listStartupEntries(where, RunListingHook{});
}

std::vector<StartupEntry> listStartupEntries(const StartupLocations& where,
                                             const RunListingHook& beforeEachIndex) noexcept {
    std::vector<StartupEntry> entries;
    try {
        for (const Root& root : roots) listRoot(root, where, beforeEachIndex, entries);
    } catch (...) {
        // Out of memory (or the hook gave up): what was listed so far.
    }
    return entries;
}

bool setStartupEnabled(const StartupEntry& entry, bool enable, const StartupLocations& where) noexcept {
    try {
        const std::wstring name = toUtf16(entry.name);
        Key approved;
        // Without administrator rights the machine-wide key does not open for writing.
        if (RegCreateKeyExW(entry.machineWide ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER,
                            where.approvedKey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE,
                            nullptr, &approved.handle, nullptr) != ERROR_SUCCESS) {
            approved.handle = nullptr;
            return false;
        }
        const ApprovedValue value = approvedValue(enable);
        return RegSetValueExW(approved.handle, name.c_str(), 0, REG_BINARY, value.data(),
                              static_cast<DWORD>(value.size())) == ERROR_SUCCESS;
    } catch (...) {
        return false;
    }
}

std::unique_ptr<StartupSystem> makeStartupSystem(StartupLocations where) {
    return std::make_unique<WindowsStartupSystem>(std::move(where));
}

} // namespace tools
