// Apply benchmark: one apply run of all seven categories (56 tweaks) through runApplyJobWith in real
// mode, against the same registry writes, system commands and reg.exe imports done directly.
// Prints both wall-clock times (median and minimum), their ratio and what the apply run does on
// top. Run on demand; it prints figures and is not a test. Run it through scripts/bench, or under
// Wine by hand with its output going to a file:
//
//   wine64 apply_bench.exe [--rounds N] >out.txt
//
// (a) runApplyJobWith over the seven catalogue categories with every tweak on, or every tweak off.
// (b) the same work without the program's engine: for each tweak of categories 0..3 the rows of
//     its value table through RegCreateKeyExW / RegSetValueExW / RegDeleteValueW (RegDeleteKeyW
//     where the off state deletes the key), its commands through runCommandWait, the Nagle tweak's
//     values (global and under the active adapter); for categories 4..6 one reg.exe import per
//     category of the joined payload text, written to a UTF-16 LE temporary file (the batching
//     the engine does). No backup store, no history log, no restore point.
//
// Both sides first run once on and once off (warm-up; the very first apply run makes the
// process's one restore-point attempt and fills the backup store, and is timed apart). Then each
// round runs four times, the state switching on every run and the sides in ABBA order, so both
// sides run as often on as off. Clock: QueryPerformanceCounter. The warm-up direct runs are also
// timed by kind of write (registry rows, commands, the Nagle tweak, reg.exe imports), to show
// where the time goes.
//
// The data folder is a fresh temporary APPDATA (set before anything uses it), so backup.dat and
// history.log never touch the real ones. At the end every original value is put back through
// restoreAllOriginals, keys that did not exist before and are empty again are deleted, and the
// temporary folder and APPDATA are put back.
#include <windows.h>

#include "bench_result.h"
#include "network/adapters.h"
#include "network/network_commands.h"
#include "network/network_tweaks.h"
#include "support/data_folder.h"
#include "support/command_runner.h"
#include "support/text.h"
#include "tweaks/apply_plan.h"
#include "tweaks/apply_run.h"
#include "registry/backup_store.h"
#include "tweaks/catalogue.h"
#include "registry/registry_root_win32.h"
#include "tweaks/tweak_actions.h"
#include "tweaks/tweak_table.h"
#include "tweaks/tweaks_system.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using tweaktable::wide;

constexpr unsigned long commandLimitMs = 15000; // what runTweakCommand gives a command

// ---- Clock ----

double nowMs() {
    static const double frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return static_cast<double>(f.QuadPart);
    }();
    LARGE_INTEGER c;
    QueryPerformanceCounter(&c);
    return static_cast<double>(c.QuadPart) * 1000.0 / frequency;
}

struct Figures {
    std::vector<double> all, on, off;

    void add(double ms, bool state) {
        all.push_back(ms);
        (state ? on : off).push_back(ms);
    }
};

double median(std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

double minimum(const std::vector<double>& v) {
    return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end());
}

// ---- (a) the apply run ----

tweaks::ApplyJob makeJob(bool on) {
    tweaks::ApplyJob job;
    TweakStateGrid states{};
    for (auto& category : states) category.fill(on);
    for (int c = 0; c < tweakCategoryCount; ++c) job.items.push_back(tweaks::itemFor(c, states));
    job.logPath = historyLogPath();
    job.dryRun = false;
    return job;
}

// The engine with the real system, as the window's runs use it (the one restore-point attempt of
// the process included).
tweaks::WindowsSystem benchSystem;
std::atomic<bool> restorePointMade{false};

tweaks::ApplyResult runApply(const tweaks::ApplyJob& job) {
    return tweaks::runApplyJobWith(job, benchSystem, restorePointMade);
}

// ---- (b) the same writes done directly ----

bool setValue(RegRoot root, const std::wstring& subKey, const std::wstring& name, DWORD type,
              const void* data, DWORD size) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(regRootKey(root), subKey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                        nullptr, &key, nullptr) != ERROR_SUCCESS)
        return false;
    const LSTATUS status = RegSetValueExW(key, name.c_str(), 0, type, static_cast<const BYTE*>(data), size);
    RegCloseKey(key);
    return status == ERROR_SUCCESS;
}

bool setDword(RegRoot root, const std::wstring& subKey, const std::wstring& name, std::uint32_t value) {
    const DWORD data = value;
    return setValue(root, subKey, name, REG_DWORD, &data, sizeof(data));
}

bool setString(RegRoot root, const std::wstring& subKey, const std::wstring& name, const std::wstring& text) {
    return setValue(root, subKey, name, REG_SZ, text.c_str(),
                    static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

bool deleteValue(RegRoot root, const std::wstring& subKey, const std::wstring& name) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(regRootKey(root), subKey.c_str(), 0, KEY_WRITE, &key) != ERROR_SUCCESS) return false;
    const LSTATUS status = RegDeleteValueW(key, name.c_str());
    RegCloseKey(key);
    return status == ERROR_SUCCESS;
}

bool writeRow(const tweaktable::ValueWrite& row, bool on) {
    const std::wstring subKey = wide(row.subKey);
    const std::wstring name = wide(row.valueName);
    if (!on && row.offDeletesKey) {
        deleteValue(row.root, subKey, name);
        return RegDeleteKeyW(regRootKey(row.root), subKey.c_str()) == ERROR_SUCCESS;
    }
    if (row.type == tweaktable::ValueType::Dword) return setDword(row.root, subKey, name, row.dword(on));
    const char16_t* text = row.text(on);
    return text != nullptr && setString(row.root, subKey, name, wide(text));
}

bool runCommands(const tweaktable::CommandStep* steps, int count) {
    return tweaktable::runSteps(steps, count, [](const tweaktable::CommandStep& step) {
        return runCommandWait(wide(step.commandLine), commandLimitMs);
    });
}

bool writeNetworkTweak(int index, bool on) {
    const NetworkTweakDef* def = networkTweakDef(index);
    if (def == nullptr) return false;
    auto valueOf = [on](const NetworkDword& v) { return on ? v.onValue : v.offValue; };
    switch (def->kind) {
    case NetworkTweakKind::Command:
        return runCommandWait(tcpAutotuningCommand(on), netshLimitMs);
    case NetworkTweakKind::Dword:
        return setDword(RegRoot::LocalMachine, wide(def->values[0].subKey), wide(def->values[0].valueName),
                        valueOf(def->values[0]));
    case NetworkTweakKind::NoDelay: {
        const NetworkDword& a = def->values[0];
        const NetworkDword& b = def->values[1];
        const bool ok = setDword(RegRoot::LocalMachine, wide(a.subKey), wide(a.valueName), valueOf(a)) &&
                        setDword(RegRoot::LocalMachine, wide(b.subKey), wide(b.valueName), valueOf(b));
        const ActiveAdapter adapter = findActiveAdapter();
        if (!adapter.found) return ok;
        const std::wstring key = tcpipInterfaceKey(toUtf16(adapter.guidName));
        if (key.empty()) return false;
        const bool wroteA = setDword(RegRoot::LocalMachine, key, wide(a.valueName), valueOf(a));
        const bool wroteB = setDword(RegRoot::LocalMachine, key, wide(b.valueName), valueOf(b));
        return ok && wroteA && wroteB;
    }
    case NetworkTweakKind::AdapterProperty: {
        std::vector<std::wstring> keywords;
        for (int k = 0; k < def->keywordCount; ++k) keywords.push_back(wide(def->keywords[k]));
        const std::wstring command = adapterPropertyCommand(keywords, !on);
        if (!command.empty()) runCommandWait(command, powerShellLimitMs);
        return adapterPropertyAllZero(wide(def->keywords[0])) == on;
    }
    }
    return false;
}

bool writeAll(HANDLE file, const void* data, DWORD size) {
    DWORD written = 0;
    return WriteFile(file, data, size, &written, nullptr) && written == size;
}

// One reg.exe import of the category's joined payloads, through a UTF-16 LE temporary file.
bool importCategory(int category, bool on) {
    bool states[maxTweaksPerCategory];
    std::fill(std::begin(states), std::end(states), on);
    const char* kept[tweaktable::maxBatchPayloads] = {};
    const int n =
        tweaktable::collectBatch([category](int t, bool state) { return regPayload(category, t, state); },
                                 states, maxTweaksPerCategory, kept);
    if (n == 0) return true;
    const std::wstring units = toUtf16(tweaktable::withCrLf(joinRegPayloads(kept, n)));

    wchar_t folder[MAX_PATH + 1] = {};
    const DWORD folderLength = GetTempPathW(MAX_PATH + 1, folder);
    if (folderLength == 0 || folderLength > MAX_PATH) return false;
    const std::u16string name = tweaktable::regTempFileName(
        std::u16string_view(reinterpret_cast<const char16_t*>(folder), folderLength), GetCurrentProcessId(),
        GetTickCount());
    if (name.empty()) return false;
    const std::wstring path(name.begin(), name.end());

    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_TEMPORARY, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    const unsigned char bom[2] = {0xFF, 0xFE};
    const bool written = writeAll(file, bom, sizeof(bom)) &&
                         writeAll(file, units.data(), static_cast<DWORD>(units.size() * sizeof(wchar_t)));
    CloseHandle(file);
    const bool result = written && runRegImport(path);
    DeleteFileW(path.c_str());
    return result;
}

// Where the time of a direct run went, in milliseconds (filled only when asked for).
struct DirectParts {
    double values = 0;   // registry rows of categories 0..3
    double commands = 0; // system commands of categories 0..3
    double network = 0;  // the Nagle tweak (adapter look-up included)
    double imports = 0;  // the three reg.exe imports, temporary files included
};

// The whole direct run; returns the number of tweaks that failed (a failed import counts all of
// its category's tweaks, as in the apply run). With `parts`, each write is timed into its kind.
int directRun(bool on, DirectParts* parts = nullptr) {
    int failed = 0;
    auto timed = [parts](double DirectParts::*field, auto&& write) {
        if (parts == nullptr) return write();
        const double start = nowMs();
        const bool ok = write();
        (*parts).*field += nowMs() - start;
        return ok;
    };
    for (int c = 0; c < tweakCategoryCount; ++c) {
        if (isRegFileCategory(c)) {
            if (!timed(&DirectParts::imports, [&] { return importCategory(c, on); })) failed += tweakCount(c);
            continue;
        }
        for (int i = 0; i < tweakCount(c); ++i) {
            const tweaktable::TweakAction* action = tweaktable::tweakAction(c, i);
            bool ok = false;
            if (action != nullptr) {
                switch (action->kind) {
                case tweaktable::ActionKind::Values:
                    ok = timed(&DirectParts::values, [&] {
                        return tweaktable::runSteps(
                            action->values, action->valueCount,
                            [on](const tweaktable::ValueWrite& row) { return writeRow(row, on); });
                    });
                    break;
                case tweaktable::ActionKind::Commands:
                    ok = timed(&DirectParts::commands, [&] {
                        return on ? runCommands(action->onCommands, action->onCommandCount)
                                  : runCommands(action->offCommands, action->offCommandCount);
                    });
                    break;
                case tweaktable::ActionKind::NetworkTweak:
                    ok = timed(&DirectParts::network,
                               [&] { return writeNetworkTweak(action->networkIndex, on); });
                    break;
                case tweaktable::ActionKind::RegistryFile:
                    break;
                }
            }
            if (!ok) ++failed;
        }
    }
    return failed;
}

// ---- Leaving the prefix as found: keys that did not exist before ----

using KeyName = std::pair<RegRoot, std::wstring>;

bool keyExists(const KeyName& key) {
    HKEY h = nullptr;
    if (RegOpenKeyExW(regRootKey(key.first), key.second.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS)
        return false;
    RegCloseKey(h);
    return true;
}

// The key and each of its ancestors below the root.
void addWithAncestors(std::set<KeyName>& keys, RegRoot root, const std::wstring& path) {
    for (std::size_t end = path.find(L'\\'); end != std::wstring::npos; end = path.find(L'\\', end + 1))
        keys.insert({root, path.substr(0, end)});
    if (!path.empty()) keys.insert({root, path});
}

// Every key the two sides may create: the value tables, the network values and the key lines of
// the registry-file payloads, with their ancestors.
std::set<KeyName> touchedKeys() {
    std::set<KeyName> keys;
    for (int c = 0; c < tweakCategoryCount; ++c) {
        for (int i = 0; i < tweakCount(c); ++i) {
            const tweaktable::TweakAction* action = tweaktable::tweakAction(c, i);
            if (action == nullptr) continue;
            for (int v = 0; v < action->valueCount; ++v)
                addWithAncestors(keys, action->values[v].root, wide(action->values[v].subKey));
            if (action->kind == tweaktable::ActionKind::NetworkTweak) {
                const NetworkTweakDef* def = networkTweakDef(action->networkIndex);
                for (int v = 0; def != nullptr && v < def->valueCount; ++v)
                    addWithAncestors(keys, RegRoot::LocalMachine, wide(def->values[v].subKey));
            }
            for (const bool on : {true, false}) {
                const char* payload = regPayload(c, i, on);
                if (payload == nullptr) continue;
                const std::string text(payload);
                std::size_t start = 0;
                while (start < text.size()) {
                    std::size_t end = text.find('\n', start);
                    if (end == std::string::npos) end = text.size();
                    std::string line = text.substr(start, end - start);
                    start = end + 1;
                    if (!line.empty() && line.back() == '\r') line.pop_back();
                    if (line.size() < 3 || line.front() != '[' || line.back() != ']') continue;
                    const std::wstring name = toUtf16(line.substr(1, line.size() - 2));
                    const std::wstring lm = L"HKEY_LOCAL_MACHINE\\";
                    const std::wstring cu = L"HKEY_CURRENT_USER\\";
                    if (name.rfind(lm, 0) == 0)
                        addWithAncestors(keys, RegRoot::LocalMachine, name.substr(lm.size()));
                    if (name.rfind(cu, 0) == 0)
                        addWithAncestors(keys, RegRoot::CurrentUser, name.substr(cu.size()));
                }
            }
        }
    }
    return keys;
}

// Deletes the keys (deepest first) that exist now, have neither subkeys nor values; returns how
// many were deleted.
int deleteEmptyKeys(std::vector<KeyName> keys) {
    std::sort(keys.begin(), keys.end(),
              [](const KeyName& a, const KeyName& b) { return a.second.size() > b.second.size(); });
    int deleted = 0;
    for (const KeyName& key : keys) {
        HKEY h = nullptr;
        if (RegOpenKeyExW(regRootKey(key.first), key.second.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS)
            continue;
        DWORD subKeys = 0;
        DWORD values = 0;
        const LSTATUS status = RegQueryInfoKeyW(h, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr,
                                                &values, nullptr, nullptr, nullptr, nullptr);
        RegCloseKey(h);
        if (status == ERROR_SUCCESS && subKeys == 0 && values == 0 &&
            RegDeleteKeyW(regRootKey(key.first), key.second.c_str()) == ERROR_SUCCESS)
            ++deleted;
    }
    return deleted;
}

// ---- Environment ----

struct SavedVariable {
    bool present = false;
    std::wstring value;
};

SavedVariable readVariable(const wchar_t* name) {
    SavedVariable saved;
    const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
    if (size == 0) return saved;
    std::vector<wchar_t> buffer(size);
    const DWORD length = GetEnvironmentVariableW(name, buffer.data(), size);
    if (length == 0 || length >= size) return saved;
    saved.present = true;
    saved.value.assign(buffer.data(), length);
    return saved;
}

bool systemProgramExists(const wchar_t* name) {
    wchar_t system[MAX_PATH] = {};
    const UINT length = GetSystemDirectoryW(system, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return false;
    const std::wstring path = std::wstring(system, length) + L"\\" + name;
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool serviceExists(const wchar_t* name) {
    const SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
    if (manager == nullptr) return false;
    const SC_HANDLE service = OpenServiceW(manager, name, SERVICE_QUERY_STATUS);
    if (service != nullptr) CloseServiceHandle(service);
    CloseServiceHandle(manager);
    return service != nullptr;
}

long long fileSize(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return -1;
    return (static_cast<long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

std::string joinNames(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) {
        if (!text.empty()) text += ", ";
        text += name;
    }
    return text.empty() ? "none" : text;
}

bool parseRounds(int argc, char** argv, int& rounds) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) {
            rounds = std::atoi(argv[++i]);
            if (rounds < 1 || rounds > 1000) {
                std::fprintf(stderr, "--rounds wants 1..1000\n");
                return false;
            }
        } else {
            std::fprintf(stderr, "usage: apply_bench [--rounds N]\n");
            return false;
        }
    }
    return true;
}

void printLine(const char* label, const Figures& f) {
    std::printf("  %-34s median %8.1f ms   min %8.1f ms   (on: median %.1f ms, off: median %.1f ms)\n", label,
                median(f.all), minimum(f.all), median(f.on), median(f.off));
}

} // namespace

int main(int argc, char** argv) {
    int rounds = 4;
    if (!parseRounds(argc, argv, rounds)) return 2;

    // A fresh APPDATA before anything asks for the data folder.
    wchar_t tempFolder[MAX_PATH + 1] = {};
    const DWORD tempLength = GetTempPathW(MAX_PATH + 1, tempFolder);
    if (tempLength == 0 || tempLength > MAX_PATH) {
        std::printf("apply_bench: no temporary folder\n");
        return 1;
    }
    const std::wstring appData = std::wstring(tempFolder, tempLength) + L"varnhold_apply_bench_" +
                                 std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(appData.c_str(), nullptr);
    const SavedVariable savedAppData = readVariable(L"APPDATA");
    if (!SetEnvironmentVariableW(L"APPDATA", appData.c_str())) {
        std::printf("apply_bench: APPDATA could not be set\n");
        return 1;
    }
    const std::wstring folder = dataFolder();
    const std::wstring logPath = historyLogPath();
    const std::wstring backupPath = folder + L"\\backup.dat";

    std::set<KeyName> keys = touchedKeys();
    std::vector<KeyName> missingKeys;
    for (const KeyName& key : keys)
        if (!keyExists(key)) missingKeys.push_back(key);

    int tweaks = 0;
    for (int c = 0; c < tweakCategoryCount; ++c) tweaks += tweakCount(c);
    const bool elevated = isElevated();

    std::printf(
        "Apply benchmark: all %d categories (%d tweaks) in one run, wall clock (QueryPerformanceCounter)\n",
        tweakCategoryCount, tweaks);
    std::printf("  data folder (temporary): %s\n", toUtf8(folder).c_str());
    std::printf("  elevated: %s\n", elevated ? "yes" : "no");
    std::fflush(stdout);

    // Warm-up: the first apply run makes the process's one restore-point attempt (when elevated)
    // and records every original in the backup store.
    const tweaks::ApplyJob onJob = makeJob(true);
    const tweaks::ApplyJob offJob = makeJob(false);
    double t0 = nowMs();
    const tweaks::ApplyResult firstOn = runApply(onJob);
    const double firstMs = nowMs() - t0;
    const int recordsAfterOn = backupEntryCount();
    t0 = nowMs();
    const tweaks::ApplyResult firstOff = runApply(offJob);
    const double firstOffMs = nowMs() - t0;
    const int records = backupEntryCount();
    const long long backupBytes = fileSize(backupPath);
    DirectParts parts;
    const int directOnFailed = directRun(true, &parts);
    const int directOffFailed = directRun(false, &parts);

    std::printf("  warm-up: first apply run (on) %.1f ms%s; backup store %d records after it, %d after the "
                "off run (%.1f ms), backup.dat %lld bytes\n",
                firstMs,
                elevated ? " incl. the restore point attempt" : " (not elevated: no restore point attempt)",
                recordsAfterOn, records, firstOffMs, backupBytes);
    std::printf("  failed tweaks, apply run: on %d (%s)\n", firstOn.failed,
                joinNames(firstOn.failedNames).c_str());
    std::printf("                            off %d (%s)\n", firstOff.failed,
                joinNames(firstOff.failedNames).c_str());
    std::printf("  failed tweaks, direct:    on %d, off %d\n", directOnFailed, directOffFailed);
    std::printf(
        "  direct warm-up (on + off) by kind: registry rows %.1f ms, commands %.1f ms, Nagle tweak %.1f ms, "
        "reg.exe imports %.1f ms\n",
        parts.values, parts.commands, parts.network, parts.imports);
    std::fflush(stdout);

    Figures applyFigures, directFigures;
    int applyFailed = 0;
    int directFailed = 0;
    const int runs = rounds * 4;
    for (int k = 0; k < runs; ++k) {
        const bool on = k % 2 == 0;
        const bool applySide = (k % 4 == 0) || (k % 4 == 3); // A B B A
        if (applySide) {
            const tweaks::ApplyJob& job = on ? onJob : offJob;
            const double start = nowMs();
            const tweaks::ApplyResult result = runApply(job);
            applyFigures.add(nowMs() - start, on);
            applyFailed += result.failed;
        } else {
            const double start = nowMs();
            directFailed += directRun(on);
            directFigures.add(nowMs() - start, on);
        }
    }

    const long long logBytes = fileSize(logPath);
    std::printf(
        "\n  rounds: %d (4 runs each: the state switches every run, sides in ABBA order), %d runs per "
        "side\n",
        rounds, runs / 2);
    printLine("(a) runApplyJobWith, real mode", applyFigures);
    printLine("(b) direct writes and imports", directFigures);
    const double mb = median(directFigures.all);
    const double nb = minimum(directFigures.all);
    std::printf("  ratio (a)/(b): %.3f (medians), %.3f (minimums)\n",
                mb > 0 ? median(applyFigures.all) / mb : 0.0, nb > 0 ? minimum(applyFigures.all) / nb : 0.0);
    std::printf("  failed tweaks over the timed runs: (a) %d, (b) %d\n", applyFailed, directFailed);
    benchresult::print("apply.run", median(applyFigures.all), "ms", mb > 0 ? mb : benchresult::kNone, "-",
                       "apply run of all 7 categories (56 tweaks) vs the same writes done directly, median");
    std::printf(
        "  (a) on top of (b): the backup store (each value's original looked up before it is written, "
        "%d records in backup.dat kept from the first run), one history.log write of %d lines per run "
        "(%lld bytes after all runs), and the restore point attempt (once per process: only in the "
        "first warm-up run%s)\n",
        records, tweaks, logBytes, elevated ? "" : ", skipped here as not elevated");
    std::printf("  both sides run the same commands (powercfg, sc) and one reg.exe import per category 4..6; "
                "neither probes (the probes before and after a run are the tweaks model's job's, outside "
                "runApplyJobWith)\n");
    if (!systemProgramExists(L"powercfg.exe"))
        std::printf(
            "  powercfg.exe is missing from the system folder (as under Wine): its commands fail fast at "
            "process creation on both sides, so Ultimate power plan and hibernation count as failed\n");
    if (!serviceExists(L"SysMain"))
        std::printf(
            "  there is no SysMain service (as under Wine): sc config fails on both sides, so Disable "
            "SysMain counts as failed\n");
    std::fflush(stdout);

    // Leave the prefix as found.
    const int restored = restoreAllOriginals();
    const int left = backupEntryCount();
    const int keysDeleted = deleteEmptyKeys(missingKeys);
    std::printf("\n  restored %d original values (%d left in the store), deleted %d keys that did not exist "
                "before\n",
                restored, left, keysDeleted);
    DeleteFileW(logPath.c_str());
    if (left == 0) {
        DeleteFileW(backupPath.c_str());
        RemoveDirectoryW(folder.c_str());
        RemoveDirectoryW(appData.c_str());
    } else {
        std::printf("  backup.dat kept in %s\n", toUtf8(folder).c_str());
    }
    SetEnvironmentVariableW(L"APPDATA", savedAppData.present ? savedAppData.value.c_str() : nullptr);
    std::fflush(stdout);
    return left == 0 ? 0 : 1;
}
