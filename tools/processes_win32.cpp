// The processes on the real machine: Toolhelp snapshots, working sets, priority classes and
// TerminateProcess, and game mode's keys in tools.ini, read through the private-profile functions
// and saved whole (each save replaces the file in one step).
#include "tools/game_mode.h"
#include "tools/processes.h"

#include "storage/ini_text.h"
#include "support/data_folder.h"
#include "support/safe_file_win32.h"
#include "support/text.h"

#include <windows.h>

#include <psapi.h>
#include <tlhelp32.h>

#include <utility>

namespace tools {
namespace {

using safefile::Handle;

// Walks a fresh process snapshot, calling visit(entry) for each process in its order.
template <class Visit> bool walkSnapshot(Visit&& visit) {
    Handle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) return false;
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof(entry);
    if (!Process32FirstW(snapshot.get(), &entry)) return true;
    do {
        visit(entry);
        entry.dwSize = sizeof(entry);
    } while (Process32NextW(snapshot.get(), &entry));
    return true;
}

// A FILETIME as one 64-bit number.
std::uint64_t fileTimeValue(const FILETIME& t) noexcept {
    return (static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
}

// When the process on `process` started; 0 when it cannot be read.
std::uint64_t creationTimeOf(HANDLE process) noexcept {
    FILETIME created = {}, exited = {}, kernel = {}, user = {};
    if (!GetProcessTimes(process, &created, &exited, &kernel, &user)) return 0;
    return fileTimeValue(created);
}

// The lower-cased file name of the image of the process on `process` (260 wide characters at
// most); empty when it cannot be read.
std::string imageNameOf(HANDLE process) {
    wchar_t image[260] = {};
    DWORD length = 260;
    if (!QueryFullProcessImageNameW(process, 0, image, &length)) return {};
    return imageFileName(toUtf8(std::wstring_view(image, length)));
}

// The process on `process` (opened by the listed id, with PROCESS_QUERY_LIMITED_INFORMATION) is
// the listed one and has not ended. An ended process can still be opened while another program
// holds a handle to it; its exit code is then no longer STILL_ACTIVE.
bool isListedAndRunning(HANDLE process, const ProcessIdentity& listed, const std::string& imageName) {
    DWORD exitCode = 0;
    if (!GetExitCodeProcess(process, &exitCode) || exitCode != STILL_ACTIVE) return false;
    return isSameProcess(listed, {GetProcessId(process), imageName, creationTimeOf(process)});
}

const wchar_t toolsSection[] = L"tools";
const wchar_t gameModeKey[] = L"gameMode";
const wchar_t gameListKey[] = L"gameList";

class WindowsProcessesSystem final : public ProcessesSystem {
public:
    explicit WindowsProcessesSystem(std::wstring toolsIni) : toolsIni_(std::move(toolsIni)) {}

    std::uint32_t currentProcessId() noexcept override { return GetCurrentProcessId(); }
    std::vector<ProcessRow> listTopProcesses(int count) noexcept override {
        return tools::listTopProcesses(count);
    }
    bool setProcessPriority(std::uint32_t pid, int level) noexcept override {
        return tools::setProcessPriority(pid, level);
    }
    bool setListedProcessPriority(const ProcessIdentity& listed, int level) noexcept override {
        return tools::setProcessPriority(listed, level);
    }
    EndOutcome endProcess(const ProcessIdentity& listed) noexcept override {
        return tools::endProcess(listed);
    }

    std::vector<SnapshotEntry> processSnapshot() noexcept override {
        std::vector<SnapshotEntry> entries;
        try {
            walkSnapshot([&](const PROCESSENTRY32W& e) {
                entries.push_back({e.th32ProcessID, toUtf8(e.szExeFile)});
            });
        } catch (...) {
            // Out of memory: what was read so far.
        }
        return entries;
    }

    int trimOtherWorkingSets(std::uint32_t gamePid) noexcept override {
        int trimmed = 0;
        walkSnapshot([&](const PROCESSENTRY32W& e) {
            if (isSkippedProcessId(e.th32ProcessID) || e.th32ProcessID == gamePid) return;
            Handle process(
                OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_SET_QUOTA, FALSE, e.th32ProcessID));
            if (process && K32EmptyWorkingSet(process.get())) ++trimmed;
        });
        return trimmed;
    }

    GameModeSettings loadGameModeSettings() noexcept override {
        GameModeSettings settings;
        try {
            const std::wstring& path = iniPath();
            settings.gameMode = GetPrivateProfileIntW(toolsSection, gameModeKey, 0, path.c_str()) != 0;
            wchar_t list[gameListCapacity] = {};
            const DWORD n = GetPrivateProfileStringW(toolsSection, gameListKey, L"", list, gameListCapacity,
                                                     path.c_str());
            settings.gameList = fitGameList(toUtf8(std::wstring_view(list, n)));
        } catch (...) {
            settings = {};
        }
        return settings;
    }

    bool saveGameModeSettings(const GameModeSettings& settings) noexcept override {
        try {
            // Both keys in one file, which replaces the old one whole: never one key of a save
            // without the other.
            return ini::writeValues(
                iniPath(), toolsSection,
                {{gameModeKey, settings.gameMode ? L"1" : L"0"}, {gameListKey, toUtf16(settings.gameList)}});
        } catch (...) {
            return false;
        }
    }

private:
    const std::wstring& iniPath() const noexcept { return toolsIni_; }

    const std::wstring toolsIni_;
};

} // namespace

std::vector<ProcessRow> listTopProcesses(int count) noexcept {
    std::vector<ProcessRow> rows;
    try {
        walkSnapshot([&](const PROCESSENTRY32W& e) {
            if (isSkippedProcessId(e.th32ProcessID)) return;
            Handle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, e.th32ProcessID));
            if (!process) return;
            PROCESS_MEMORY_COUNTERS counters = {};
            counters.cb = sizeof(counters);
            if (!K32GetProcessMemoryInfo(process.get(), &counters, sizeof(counters))) return;
            ProcessRow row;
            row.pid = e.th32ProcessID;
            row.name = toUtf8(e.szExeFile);
            row.memoryMb = workingSetMb(counters.WorkingSetSize);
            row.priority = priorityLevelOfClass(GetPriorityClass(process.get()));
            // With the id and the name, what tells this process from a later one with its id.
            row.creationTime = creationTimeOf(process.get());
            rows.push_back(std::move(row));
        });
        return heaviestProcesses(std::move(rows), count);
    } catch (...) {
        return {};
    }
}

bool setProcessPriority(std::uint32_t pid, int level) noexcept {
    Handle process(OpenProcess(PROCESS_SET_INFORMATION, FALSE, pid));
    if (!process) return false;
    return SetPriorityClass(process.get(), priorityClassOfLevel(level)) != FALSE;
}

bool setProcessPriority(const ProcessIdentity& listed, int level) noexcept {
    // The check and the change go through one handle, so the process checked is the one changed.
    Handle process(
        OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_SET_INFORMATION, FALSE, listed.pid));
    if (!process) return false;
    try {
        if (!isListedAndRunning(process.get(), listed, imageNameOf(process.get()))) return false;
    } catch (...) {
        return false;
    }
    return SetPriorityClass(process.get(), priorityClassOfLevel(level)) != FALSE;
}

EndOutcome endProcess(const ProcessIdentity& listed) noexcept {
    if (listed.pid == GetCurrentProcessId()) return EndOutcome::OwnProcess;
    Handle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE, FALSE, listed.pid));
    if (!process) return EndOutcome::Failed;
    try {
        const std::string name = imageNameOf(process.get());
        if (const std::optional<EndOutcome> refusal = endRefusalForImage(name)) return *refusal;
        // The process ended is the one checked: the same handle.
        if (!isListedAndRunning(process.get(), listed, name)) return EndOutcome::NotListed;
    } catch (...) {
        return EndOutcome::Failed;
    }
    return TerminateProcess(process.get(), 1) ? EndOutcome::Ended : EndOutcome::Failed;
}

std::unique_ptr<ProcessesSystem> makeProcessesSystem(std::wstring toolsIni) {
    if (toolsIni.empty()) toolsIni = dataFolder() + L"\\tools.ini";
    return std::make_unique<WindowsProcessesSystem>(std::move(toolsIni));
}

} // namespace tools
