// A picture of every registry key and value a tweak can touch, for the round-trip and crash tests
// of apply and restore: the places come from the write tables (tweaks/tweak_rows.h), the
// registry-file payloads of both states, the network tweaks' values (under every interface key
// too) and the keys and values the rows' probes read (what the system commands change). Each value
// is taken as its type and bytes or as absent; each level of each key as existing or not.
// Snapshots compare exactly, print a readable difference, and can be forced back into the
// registry so that a failing test still leaves the prefix as it found it.
// Also the home and the runs of tests/programs/apply_worker.exe, the command line's engine in a
// process of its own.
#pragma once

#include "network/adapters.h"
#include "network/network_commands.h"
#include "support/text.h"
#include "registry/backup_format.h"
#include "tweaks/catalogue.h"
#include "registry/reg_text.h"
#include "registry/registry.h"
#include "tweaks/tweak_actions.h"
#include "tweaks/tweak_rows.h"
#include "tweaks/tweak_table.h"

#include "platform_test_support.h"
#include "registry/registry_root_win32.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tweaksnapshot {

// The tables name the current user's and the machine's keys only.
// The store's key of a value ("M|sub\key|name", lower-cased), so that snapshots and backup.dat
// records are matched by the same rule. A key alone has an empty value name.
inline std::wstring idOf(RegRoot root, const std::wstring& subKey, const std::wstring& valueName) {
    const std::u16string key = backup::backupKey(
        root == RegRoot::LocalMachine,
        std::u16string_view(reinterpret_cast<const char16_t*>(subKey.data()), subKey.size()),
        std::u16string_view(reinterpret_cast<const char16_t*>(valueName.data()), valueName.size()));
    return std::wstring(key.begin(), key.end());
}

inline std::string pathText(RegRoot root, const std::wstring& subKey) {
    return (root == RegRoot::LocalMachine ? "HKLM\\" : "HKCU\\") + toUtf8(subKey);
}

struct ValueState {
    bool present = false;
    DWORD type = 0;
    std::vector<std::uint8_t> data;

    bool operator==(const ValueState&) const = default;
};

struct KeyEntry {
    RegRoot root = RegRoot::CurrentUser;
    std::wstring subKey;
    bool exists = false;
};

struct ValueEntry {
    RegRoot root = RegRoot::CurrentUser;
    std::wstring subKey;
    std::wstring valueName;
    ValueState state;
    bool written = false; // a tweak writes it (false: only a probe reads it)
};

// Where to look: keys and values by id, as first spelled.
struct Places {
    std::map<std::wstring, KeyEntry> keys;
    std::map<std::wstring, ValueEntry> values;

    void addKey(RegRoot root, const std::wstring& subKey) {
        // Every level: RegCreateKeyExW and reg.exe create all the missing ones.
        for (std::size_t end = subKey.find(L'\\');; end = subKey.find(L'\\', end + 1)) {
            const std::wstring level = subKey.substr(0, end);
            if (!level.empty()) keys.try_emplace(idOf(root, level, L""), KeyEntry{root, level, false});
            if (end == std::wstring::npos) break;
        }
    }

    void addValue(RegRoot root, const std::wstring& subKey, const std::wstring& valueName,
                  bool written = true) {
        if (subKey.empty()) return;
        addKey(root, subKey);
        const auto it =
            values
                .try_emplace(idOf(root, subKey, valueName), ValueEntry{root, subKey, valueName, {}, written})
                .first;
        it->second.written = it->second.written || written;
    }
};

// The subkeys of a key (empty when it does not open).
inline std::vector<std::wstring> subKeysOf(RegRoot root, const std::wstring& subKey) {
    std::vector<std::wstring> out;
    HKEY key = nullptr;
    if (RegOpenKeyExW(regRootKey(root), subKey.c_str(), 0, KEY_ENUMERATE_SUB_KEYS, &key) != ERROR_SUCCESS)
        return out;
    for (DWORD i = 0;; ++i) {
        wchar_t name[256];
        DWORD length = 256;
        if (RegEnumKeyExW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        out.emplace_back(name, length);
    }
    RegCloseKey(key);
    return out;
}

inline void addNetworkTweak(Places& places, int index) {
    const NetworkTweakDef* def = networkTweakDef(index);
    if (def == nullptr) return;
    for (int v = 0; v < def->valueCount; ++v) {
        const NetworkDword& value = def->values[v];
        places.addValue(RegRoot::LocalMachine, tweaktable::wide(value.subKey),
                        tweaktable::wide(value.valueName));
        // The Nagle tweak writes its two values under the active adapter's interface key too;
        // which adapter is active is decided at the time of the write, so every interface counts.
        if (def->kind == NetworkTweakKind::NoDelay) {
            const std::wstring interfaces = tweaktable::wide(value.subKey) + L"\\Interfaces";
            for (const std::wstring& name : subKeysOf(RegRoot::LocalMachine, interfaces))
                places.addValue(RegRoot::LocalMachine, interfaces + L"\\" + name,
                                tweaktable::wide(value.valueName));
            // The active one's key may not exist yet: the write creates it.
            const ActiveAdapter adapter = findActiveAdapter();
            const std::wstring active = adapter.found ? tcpipInterfaceKey(toUtf16(adapter.guidName)) : L"";
            if (!active.empty())
                places.addValue(RegRoot::LocalMachine, active, tweaktable::wide(value.valueName));
        }
    }
}

inline void addProbe(Places& places, const tweakrows::TweakProbe* probe) {
    if (probe == nullptr) return;
    for (int k = 0; k < probe->count; ++k) {
        const tweakrows::ProbeCondition& condition = probe->conditions[static_cast<std::size_t>(k)];
        const std::wstring subKey = tweaktable::wide(condition.subKey);
        switch (condition.test) {
        case tweakrows::ProbeTest::DwordEquals:
        case tweakrows::ProbeTest::TextEquals:
        case tweakrows::ProbeTest::TextContains:
            places.addValue(condition.root, subKey, tweaktable::wide(condition.valueName), false);
            break;
        case tweakrows::ProbeTest::KeyOpens:
            places.addKey(condition.root, subKey);
            break;
        case tweakrows::ProbeTest::NetworkTweak:
            break; // the network tweak's own values are added with its write
        }
    }
}

// Every place a tweak of categories 0..6 or the network list can write or read.
inline Places touchedPlaces() {
    Places places;
    for (int c = 0; c < tweakCategoryCount; ++c) {
        for (int i = 0; i < maxTweaksPerCategory; ++i) {
            addProbe(places, tweakrows::rowProbe(c, i));
            const tweaktable::TweakAction* action = tweaktable::tweakAction(c, i);
            if (action == nullptr) continue;
            switch (action->kind) {
            case tweaktable::ActionKind::Values:
                for (int v = 0; v < action->valueCount; ++v) {
                    const tweaktable::ValueWrite& write = action->values[v];
                    places.addValue(write.root, tweaktable::wide(write.subKey),
                                    tweaktable::wide(write.valueName));
                }
                break;
            case tweaktable::ActionKind::RegistryFile:
                // The table's values and what the payload texts name, read apart: a value the
                // texts' reader missed would be missed by the backup store too.
                for (int v = 0; v < action->fileValueCount; ++v) {
                    const tweaktable::FileValue& value = action->fileValues[v];
                    places.addValue(value.root, tweaktable::wide(value.subKey),
                                    tweaktable::wide(value.valueName));
                }
                for (const bool on : {true, false}) {
                    const char* payload = regPayload(c, i, on);
                    if (payload == nullptr) continue;
                    for (const regtext::NamedValue& value : regtext::namedValues(payload))
                        places.addValue(value.localMachine ? RegRoot::LocalMachine : RegRoot::CurrentUser,
                                        toUtf16(value.subKey), toUtf16(value.valueName));
                }
                break;
            case tweaktable::ActionKind::NetworkTweak:
                addNetworkTweak(places, action->networkIndex);
                break;
            case tweaktable::ActionKind::Commands:
                break; // what a command changes is what the row's probe reads
            }
        }
    }
    for (int i = 0; i < networkTweakCount; ++i) {
        addNetworkTweak(places, i);
        addProbe(places, tweakrows::rowProbe(networkCategory, i));
    }
    return places;
}

struct Snapshot {
    std::map<std::wstring, KeyEntry> keys;
    std::map<std::wstring, ValueEntry> values;
};

inline ValueState readValue(HKEY key, const std::wstring& valueName) {
    ValueState state;
    for (int attempt = 0; attempt < 4; ++attempt) {
        DWORD type = 0;
        DWORD size = 0;
        if (RegQueryValueExW(key, valueName.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
            return {};
        std::vector<std::uint8_t> data(size);
        DWORD got = size;
        const LSTATUS status =
            RegQueryValueExW(key, valueName.c_str(), nullptr, &type, size ? data.data() : nullptr, &got);
        if (status == ERROR_MORE_DATA) continue;
        if (status != ERROR_SUCCESS) return {};
        data.resize(got);
        state = {true, type, std::move(data)};
        break;
    }
    return state;
}

// Reads every place now.
inline Snapshot take(const Places& places) {
    Snapshot shot{places.keys, places.values};
    for (auto& [id, entry] : shot.keys) {
        HKEY key = nullptr;
        entry.exists = RegOpenKeyExW(regRootKey(entry.root), entry.subKey.c_str(), 0, KEY_QUERY_VALUE,
                                     &key) == ERROR_SUCCESS;
        if (key) RegCloseKey(key);
    }
    HKEY open = nullptr;
    std::wstring openId;
    for (auto& [id, entry] : shot.values) {
        // Values are sorted by key, so each key is opened once.
        const std::wstring keyId = idOf(entry.root, entry.subKey, L"");
        if (keyId != openId) {
            if (open) RegCloseKey(open);
            open = nullptr;
            openId = keyId;
            if (RegOpenKeyExW(regRootKey(entry.root), entry.subKey.c_str(), 0, KEY_QUERY_VALUE, &open) !=
                ERROR_SUCCESS)
                open = nullptr;
        }
        entry.state = open ? readValue(open, entry.valueName) : ValueState{};
    }
    if (open) RegCloseKey(open);
    return shot;
}

inline Snapshot take() {
    return take(touchedPlaces());
}

inline std::string typeName(DWORD type) {
    switch (type) {
    case REG_SZ:
        return "REG_SZ";
    case REG_EXPAND_SZ:
        return "REG_EXPAND_SZ";
    case REG_BINARY:
        return "REG_BINARY";
    case REG_DWORD:
        return "REG_DWORD";
    case REG_MULTI_SZ:
        return "REG_MULTI_SZ";
    case REG_QWORD:
        return "REG_QWORD";
    default:
        return "type " + std::to_string(type);
    }
}

inline std::string describe(const ValueState& state) {
    if (!state.present) return "absent";
    std::string text =
        typeName(state.type) + " " + (state.data.empty() ? "(no bytes)" : backup::hexEncode(state.data));
    if (state.type == REG_DWORD && state.data.size() == 4) {
        std::uint32_t v = 0;
        for (int b = 3; b >= 0; --b) v = (v << 8) | state.data[static_cast<std::size_t>(b)];
        text += " (" + std::to_string(v) + ")";
    } else if ((state.type == REG_SZ || state.type == REG_EXPAND_SZ) && state.data.size() % 2 == 0) {
        std::wstring units(reinterpret_cast<const wchar_t*>(state.data.data()), state.data.size() / 2);
        while (!units.empty() && units.back() == L'\0') units.pop_back();
        text += " \"" + toUtf8(units) + "\"";
    }
    return text;
}

inline std::string valueText(const ValueEntry& entry) {
    return pathText(entry.root, entry.subKey) + " \"" + toUtf8(entry.valueName) + "\"";
}

// One line per place that differs ("was -> is"); empty when the two are equal. At most `limit`
// lines, then a count of the rest.
inline std::string difference(const Snapshot& was, const Snapshot& is, std::size_t limit = 40) {
    std::vector<std::string> lines;
    for (const auto& [id, entry] : was.keys) {
        const auto found = is.keys.find(id);
        const bool now = found != is.keys.end() && found->second.exists;
        if (now != entry.exists)
            lines.push_back("key " + pathText(entry.root, entry.subKey) + ": " +
                            (entry.exists ? "existed -> missing" : "missing -> exists"));
    }
    for (const auto& [id, entry] : was.values) {
        const auto found = is.values.find(id);
        const ValueState now = found != is.values.end() ? found->second.state : ValueState{};
        if (!(now == entry.state))
            lines.push_back(valueText(entry) + ": " + describe(entry.state) + " -> " + describe(now));
    }
    std::string text;
    for (std::size_t i = 0; i < lines.size() && i < limit; ++i) text += lines[i] + "\n";
    if (lines.size() > limit) text += "... and " + std::to_string(lines.size() - limit) + " more\n";
    return text;
}

// The number of places that differ.
inline int differenceCount(const Snapshot& was, const Snapshot& is) {
    int count = 0;
    for (const auto& [id, entry] : was.keys) {
        const auto found = is.keys.find(id);
        if ((found != is.keys.end() && found->second.exists) != entry.exists) ++count;
    }
    for (const auto& [id, entry] : was.values) {
        const auto found = is.values.find(id);
        if (!((found != is.values.end() ? found->second.state : ValueState{}) == entry.state)) ++count;
    }
    return count;
}

// Forces the registry back to `was` with raw calls (nothing is recorded): keys that existed are
// made, values set or deleted, and the shallowest level of each key that did not exist is deleted
// with everything below it. For the clean-up of a test that found a difference.
inline void forceBack(const Snapshot& was) {
    for (const auto& [id, entry] : was.keys) {
        if (!entry.exists) continue;
        HKEY key = nullptr;
        if (RegCreateKeyExW(regRootKey(entry.root), entry.subKey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                            KEY_READ, nullptr, &key, nullptr) == ERROR_SUCCESS)
            RegCloseKey(key);
    }
    for (const auto& [id, entry] : was.values) {
        if (entry.state.present) {
            HKEY key = nullptr;
            if (RegCreateKeyExW(regRootKey(entry.root), entry.subKey.c_str(), 0, nullptr,
                                REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr, &key,
                                nullptr) != ERROR_SUCCESS)
                continue;
            // Non-zero bytes after the data: RegSetValueExW takes a zero unit after a text as a
            // forgotten terminator and stores it too.
            std::vector<std::uint8_t> buffer = entry.state.data;
            buffer.insert(buffer.end(), {0xFF, 0xFF});
            RegSetValueExW(key, entry.valueName.c_str(), 0, entry.state.type,
                           entry.state.data.empty() ? nullptr : buffer.data(),
                           static_cast<DWORD>(entry.state.data.size()));
            RegCloseKey(key);
        } else {
            HKEY key = nullptr;
            if (RegOpenKeyExW(regRootKey(entry.root), entry.subKey.c_str(), 0, KEY_SET_VALUE, &key) !=
                ERROR_SUCCESS)
                continue;
            RegDeleteValueW(key, entry.valueName.c_str());
            RegCloseKey(key);
        }
    }
    // Shallowest first: once a missing level is gone, its subkeys are gone with it.
    std::vector<const KeyEntry*> missing;
    for (const auto& [id, entry] : was.keys)
        if (!entry.exists) missing.push_back(&entry);
    std::sort(missing.begin(), missing.end(),
              [](const KeyEntry* a, const KeyEntry* b) { return a->subKey.size() < b->subKey.size(); });
    for (const KeyEntry* entry : missing) RegDeleteTreeW(regRootKey(entry->root), entry->subKey.c_str());
}

// ---- The worker that runs the command line's engine (tests/programs/apply_worker.cpp) ---------

// A profile text listing every category 0..6 with the given states.
inline std::string
profileText(const std::array<std::array<bool, maxTweaksPerCategory>, tweakCategoryCount>& on,
            const std::array<bool, tweakCategoryCount>& listed) {
    std::string text = "{\"tweaks\": {";
    bool first = true;
    for (int c = 0; c < tweakCategoryCount; ++c) {
        if (!listed[static_cast<std::size_t>(c)]) continue;
        text += first ? "" : ", ";
        first = false;
        text += "\"" + std::to_string(c) + "\": [";
        for (int i = 0; i < maxTweaksPerCategory; ++i)
            text += std::string(i ? ", " : "") +
                    (on[static_cast<std::size_t>(c)][static_cast<std::size_t>(i)] ? "1" : "0");
        text += "]";
    }
    return text + "}}";
}

struct WorkerRun {
    bool ended = false;              // ended by itself (not at the time limit)
    DWORD exitCode = 0;              // 77: it ended itself after the requested write
    std::vector<std::string> writes; // the changes it made, in order ("registry", "backup", ...)
};

inline constexpr DWORD kKilledExitCode = 77;

// A home of its own for the worker: its APPDATA (so backup.dat and history.log are its own, never
// the prefix's) and its temporary folder (where the registry files go), removed at the end.
class WorkerHome {
public:
    WorkerHome() : folder_(L"VarnholdApplyWorker-") {
        CreateDirectoryW(appData().c_str(), nullptr);
        CreateDirectoryW(temp().c_str(), nullptr);
    }

    std::wstring appData() const { return folder_.file(L"AppData"); }
    std::wstring temp() const { return folder_.file(L"Temp"); }
    std::wstring backupPath() const { return appData() + L"\\Varnhold\\backup.dat"; }

    // Writes a profile file into the home and returns its path.
    std::wstring writeProfile(const std::string& text) const {
        const std::wstring path = folder_.file(L"profile.json");
        testsupport::writeFile(path, text);
        return path;
    }

    // Runs apply_worker with the given command-line switches ("--apply \"...\"", "--restore"),
    // ending itself after write `killAfter` when it is at least 1.
    WorkerRun run(const std::wstring& switches, long killAfter = 0) const {
        const std::wstring writesFile = folder_.file(L"writes.txt");
        DeleteFileW(writesFile.c_str());
        std::vector<std::wstring> steering = {L"VARNHOLD_WRITES_TO=" + writesFile};
        if (killAfter > 0) steering.push_back(L"VARNHOLD_KILL_AFTER=" + std::to_wstring(killAfter));
        const std::wstring command = L"\"" + testsupport::exeFolder() + L"\\apply_worker.exe\" " + switches;
        const testsupport::ChildRun child =
            testsupport::runChild(command, environment(steering), folder_.path, 120000);
        WorkerRun run;
        run.ended = child.started && child.ended;
        run.exitCode = child.exitCode;
        const std::string lines = testsupport::readFile(writesFile);
        std::size_t start = 0;
        for (std::size_t end; (end = lines.find('\n', start)) != std::string::npos; start = end + 1)
            run.writes.push_back(lines.substr(start, end - start));
        return run;
    }

    WorkerRun apply(const std::string& profile, long killAfter = 0) const {
        return run(L"--apply \"" + writeProfile(profile) + L"\"", killAfter);
    }
    WorkerRun restore(long killAfter = 0) const { return run(L"--restore", killAfter); }

    // The temporary files a run left behind.
    std::vector<std::wstring> leftoverTempFiles() const { return testsupport::namesIn(temp()); }

private:
    // This process's environment with APPDATA, TEMP and TMP pointing into the home, the worker's
    // own variables replaced by `extra` ("NAME=value").
    std::vector<wchar_t> environment(const std::vector<std::wstring>& extra) const {
        std::vector<std::wstring> added = {L"APPDATA=" + appData(), L"TEMP=" + temp(), L"TMP=" + temp()};
        added.insert(added.end(), extra.begin(), extra.end());
        return testsupport::environmentWithout(
            {L"APPDATA", L"TEMP", L"TMP", L"VARNHOLD_WRITES_TO", L"VARNHOLD_KILL_AFTER"}, added);
    }

    testsupport::TempFolder folder_;
};

} // namespace tweaksnapshot
