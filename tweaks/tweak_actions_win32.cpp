// The engine that walks the tweak rows' actions (tweaks/tweak_rows.h): registry values through
// the registry layer, system commands through the command runner, network tweaks through their own
// engine, and registry-file texts read into their changes, which the registry layer makes.
#include <windows.h>

#include "tweaks/tweak_actions.h"

#include "network/network_tweaks.h"
#include "support/command_runner.h"
#include "support/write_hook.h"
#include "registry/backup_format.h"
#include "registry/backup_store.h"
#include "registry/reg_text.h"
#include "registry/registry.h"
#include "registry/registry_root_win32.h"
#include "tweaks/tweak_table.h"
#include "tweaks/user_hives.h"

#include <optional>
#include <vector>

static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 wchar_t expected");

namespace {

using tweaktable::wide;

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

bool importRegText(const std::string& fullText) noexcept {
    if (fullText.empty()) return false;
    try {
        // The whole text is understood before anything is recorded or written.
        std::optional<std::vector<regtext::Edit>> edits = regtext::parseEdits(fullText);
        if (!edits) return false;
        const std::wstring& hive = regUserHive();
        if (hive.empty()) {
            recordRegTextOriginals(fullText);
            return regApplyEdits(*edits);
        }
        // Another user's hive: its current-user sections only, which the registry layer sends to
        // the hive's key.
        std::vector<regtext::Edit> userEdits;
        for (regtext::Edit& edit : *edits)
            if (!edit.localMachine) userEdits.push_back(std::move(edit));
        if (userEdits.empty()) return true;
        if (!regHiveLoaded(hive)) return false;
        recordRegTextOriginals(userhives::userSections(fullText), hive);
        return regApplyEdits(userEdits);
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
