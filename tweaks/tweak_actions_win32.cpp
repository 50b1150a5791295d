// The engine that walks the tweak rows' actions (tweaks/tweak_rows.h): registry values through
// the registry layer, system commands through the command runner, network tweaks through their own
// engine, and registry-file texts through a temporary file that reg.exe imports.
#include <windows.h>

#include "tweaks/tweak_actions.h"

#include "network/network_tweaks.h"
#include "support/command_runner.h"
#include "support/text.h"
#include "support/write_hook.h"
#include "tweaks/backup_format.h"
#include "tweaks/backup_store.h"
#include "tweaks/registry.h"
#include "tweaks/registry_root_win32.h"
#include "tweaks/tweak_table.h"
#include "tweaks/user_hives.h"

#include <atomic>
#include <cwchar>
#include <vector>

static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 wchar_t expected");

namespace {

using tweaktable::wide;

std::atomic<RegImportRunner> importRunner{nullptr};

// Inside a pass over another user's hive (UserHiveScope) only per-user values are written: the
// machine's values, commands and network tweaks were written once by the run's own pass.
bool otherHivePass() {
    return !regUserHive().empty();
}

// The names of every value of a key, the default value as ""; empty when the key does not open or
// holds no value.
std::vector<std::wstring> valueNamesOf(RegRoot root, const std::wstring& subKey) {
    std::vector<std::wstring> names;
    HKEY key = nullptr;
    if (RegOpenKeyExW(regRootKey(root), subKey.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return names;
    DWORD count = 0;
    DWORD longest = 0;
    if (RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, &longest, nullptr,
                         nullptr, nullptr) == ERROR_SUCCESS) {
        std::vector<wchar_t> buffer(longest + 1);
        for (DWORD i = 0; i < count; ++i) {
            DWORD length = longest + 1;
            if (RegEnumValueW(key, i, buffer.data(), &length, nullptr, nullptr, nullptr, nullptr) !=
                ERROR_SUCCESS)
                break;
            names.emplace_back(buffer.data(), length);
        }
    }
    RegCloseKey(key);
    return names;
}

// True when a restore brings the key back, or need not: the backup store remembers a value of the
// key that existed, or remembers the key as one the program created. Names compare as the store
// compares them.
bool restorable(RegRoot root, const std::wstring& subKey) {
    const auto nameOf = [](const std::wstring& name) {
        return backup::backupKey(false, std::u16string(name.begin(), name.end()), u"");
    };
    const std::u16string wanted = nameOf(subKey);
    for (const BackupRecord& record : backupStore().records())
        if (record.root == root && record.type != backup::kAbsentType && nameOf(record.subKey) == wanted)
            return true;
    for (const CreatedKeyRecord& record : backupStore().createdKeys())
        if (record.root == root && nameOf(record.subKey) == wanted) return true;
    return false;
}

bool writeValue(const tweaktable::ValueWrite& write, bool on) {
    if (otherHivePass() && write.root != RegRoot::CurrentUser) return true;
    const std::wstring subKey = wide(write.subKey);
    const std::wstring name = wide(write.valueName);
    if (!on && write.offDeletesKey) {
        const RegTarget target = regTarget(write.root, subKey);
        if (target.root == RegRoot::Users && !regHiveLoaded(target.subKey)) return false;
        // The key goes with every value in it, so every one is remembered first and the restore
        // brings the key back as it was. A key the restore could not bring back (one that held no
        // value before the program wrote into it, or a value whose original could not be kept)
        // stays, and the tweak fails.
        for (const std::wstring& value : valueNamesOf(target.root, target.subKey))
            if (!recordOriginal(target.root, target.subKey, value)) return false;
        if (!restorable(target.root, target.subKey)) return false;
        regDeleteValue(write.root, subKey, name); // the key deletion decides
        const bool deleted = RegDeleteKeyW(regRootKey(target.root), target.subKey.c_str()) == ERROR_SUCCESS;
        writehook::noteWrite("registry");
        return deleted;
    }
    if (write.type == tweaktable::ValueType::Dword)
        return regWriteDword(write.root, subKey, name, write.dword(on));
    const char16_t* text = write.text(on);
    return text != nullptr && regWriteString(write.root, subKey, name, wide(text));
}

bool writeValues(const tweaktable::TweakAction& action, bool on) {
    return tweaktable::runSteps(action.values, action.valueCount,
                                [on](const tweaktable::ValueWrite& write) { return writeValue(write, on); });
}

bool runCommands(const tweaktable::CommandStep* steps, int count) {
    if (otherHivePass()) return true;
    return tweaktable::runSteps(steps, count, [](const tweaktable::CommandStep& step) {
        const bool ran = runTweakCommand(wide(step.commandLine));
        writehook::noteWrite("command");
        return ran;
    });
}

// Writes all `size` bytes to the file; false on a failed or short write.
bool writeAll(HANDLE file, const void* data, DWORD size) {
    DWORD written = 0;
    return WriteFile(file, data, size, &written, nullptr) && written == size;
}

// Deletes the registry files (varnhold_<process id>_<tick count>.reg) that runs which no longer
// exist left in the temporary folder: a process that ended between writing its file and deleting
// it. A file of a running process (this one, or another run importing now) stays.
void removeStaleRegFiles(const std::wstring& folder) {
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW((folder + L"varnhold_*.reg").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        const wchar_t* digits = found.cFileName + 9; // after "varnhold_"
        wchar_t* end = nullptr;
        const unsigned long processId = std::wcstoul(digits, &end, 10);
        if (end == digits || *end != L'_' || processId == GetCurrentProcessId()) continue;
        if (const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId)) {
            DWORD code = 0;
            const bool running = GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
            CloseHandle(process);
            if (running) continue;
        } else if (GetLastError() != ERROR_INVALID_PARAMETER) {
            continue; // a process this one may not look at is taken as running
        }
        DeleteFileW((folder + found.cFileName).c_str());
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

} // namespace

bool applyTweak(int category, int index, bool on) noexcept {
    try {
        const tweaktable::TweakAction* action = tweaktable::tweakAction(category, index);
        if (action == nullptr) return false;
        switch (action->kind) {
        case tweaktable::ActionKind::Values:
            return writeValues(*action, on);
        case tweaktable::ActionKind::Commands:
            return on ? runCommands(action->onCommands, action->onCommandCount)
                      : runCommands(action->offCommands, action->offCommandCount);
        case tweaktable::ActionKind::NetworkTweak:
            return otherHivePass() || applyNetworkTweak(action->networkIndex, on);
        case tweaktable::ActionKind::RegistryFile: {
            const char* payload = regPayload(category, index, on);
            return payload != nullptr && importRegText(payload);
        }
        }
        return false;
    } catch (...) {
        return false;
    }
}

bool applyRegBatch(int category, const bool* states, int count) noexcept {
    if (category < 4 || category > 6 || states == nullptr) return false;
    const char* kept[tweaktable::maxBatchPayloads] = {};
    const int n = tweaktable::collectBatch([category](int t, bool on) { return regPayload(category, t, on); },
                                           states, count, kept);
    if (n == 0) return true;
    try {
        return importRegText(joinRegPayloads(kept, n));
    } catch (...) {
        return false;
    }
}

// The second number of the temporary file name: the tick count, made strictly increasing within
// the process. Two imports in one tick (the RAM profile writes both control sets back to back, and
// an apply run may import on its own thread meanwhile) must never share a file.
static unsigned long nextImportStamp() noexcept {
    static std::atomic<unsigned long> last{0};
    const unsigned long now = GetTickCount();
    unsigned long previous = last.load();
    for (;;) {
        const unsigned long stamp = now > previous ? now : previous + 1;
        if (last.compare_exchange_weak(previous, stamp)) return stamp;
    }
}

bool importRegText(const std::string& fullText) noexcept {
    if (fullText.empty()) return false;
    try {
        std::string text = fullText;
        const std::wstring& hive = regUserHive();
        if (!hive.empty()) {
            // Another user's hive: its current-user sections only, named by the hive's key.
            const std::string userText = userhives::userSections(fullText);
            if (userText.empty()) return true;
            if (!regHiveLoaded(hive)) return false;
            recordRegTextOriginals(userText, hive);
            text = userhives::retargetSections(userText, toUtf8(hive));
        } else {
            recordRegTextOriginals(text);
        }

        wchar_t folder[MAX_PATH + 1] = {};
        const DWORD folderLength = GetTempPathW(MAX_PATH + 1, folder);
        if (folderLength == 0 || folderLength > MAX_PATH) return false;
        removeStaleRegFiles(std::wstring(folder, folderLength));
        const std::u16string name = tweaktable::regTempFileName(
            std::u16string_view(reinterpret_cast<const char16_t*>(folder), folderLength),
            GetCurrentProcessId(), nextImportStamp());
        if (name.empty()) return false;
        const std::wstring path(name.begin(), name.end());

        const std::wstring units = toUtf16(tweaktable::withCrLf(text));
        if (units.empty()) return false;

        const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                        FILE_ATTRIBUTE_TEMPORARY, nullptr);
        if (file == INVALID_HANDLE_VALUE) return false;
        const unsigned char bom[2] = {0xFF, 0xFE};
        const bool written = writeAll(file, bom, sizeof(bom)) &&
                             writeAll(file, units.data(), static_cast<DWORD>(units.size() * sizeof(wchar_t)));
        CloseHandle(file);
        writehook::noteWrite("file");

        bool result = false;
        if (written) {
            RegImportRunner runner = importRunner.load();
            result = runner != nullptr ? runner(path) : runRegImport(path);
            writehook::noteWrite("command");
        }
        DeleteFileW(path.c_str());
        return result;
    } catch (...) {
        return false;
    }
}

bool runRegImport(const std::wstring& filePath) noexcept {
    try {
        // The runner starts reg.exe from the system folder and ends it at the 20 s limit.
        return runCommandWait(L"reg.exe import \"" + filePath + L"\"", 20000);
    } catch (...) {
        return false;
    }
}

bool runTweakCommand(const std::wstring& commandLine) noexcept {
    return runCommandWait(commandLine, 15000);
}

RegImportRunner setRegImportRunner(RegImportRunner runner) noexcept {
    return importRunner.exchange(runner);
}
