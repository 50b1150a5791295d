// Processes: the heaviest processes by memory, their priority (cycled Normal -> High -> Low) and
// ending a process, with a fixed set of critical system processes that are never ended.
//
// The rows, the priority levels, the protected names and the model are portable. The model runs
// on the UI thread and reaches the machine only through `ProcessesSystem`; the listing, every
// priority change and every end run as jobs of the job service with copies of their inputs, and
// `tick` folds the results in without waiting. The Windows side (processes_win32.cpp) takes the
// Toolhelp snapshots and opens the processes; tests hand the model a recording fake instead.
// Game mode (game_mode.h) uses the same system side.
#pragma once

#include "support/jobs.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tools {

// ---- Rows ----

// One listed process.
struct ProcessRow {
    std::uint32_t pid = 0;
    std::string name;               // the executable file name as the snapshot reports it (UTF-8)
    double memoryMb = 0;            // working set in MiB
    int priority = 2;               // priority level (below)
    std::uint64_t creationTime = 0; // when the process started (FILETIME units); 0 when unread
    bool operator==(const ProcessRow&) const = default;
};

// Which process a row's action is meant for: a process id alone can be taken by a new process
// once the listed one has ended, so the action checks all three on the handle it acts through.
struct ProcessIdentity {
    std::uint32_t pid = 0;
    std::string name;               // the executable file name as listed
    std::uint64_t creationTime = 0; // as listed; 0 (unread) never matches a live process
    bool operator==(const ProcessIdentity&) const = default;
};
ProcessIdentity identityOf(const ProcessRow& row);
// The live process (as read on an opened handle: its image's file name and creation time) is the
// listed one: same id, same creation time (never 0) and the same file name, ASCII letters
// compared without case.
bool isSameProcess(const ProcessIdentity& listed, const ProcessIdentity& live) noexcept;

// One process of a snapshot, in the snapshot's order.
struct SnapshotEntry {
    std::uint32_t pid = 0;
    std::string name; // the executable file name (UTF-8)
    bool operator==(const SnapshotEntry&) const = default;
};

// The tab lists this many processes.
inline constexpr int topProcessCount = 18;

// The idle process (0) and the system process (4) are never listed, trimmed or ended.
bool isSkippedProcessId(std::uint32_t pid) noexcept;
// A working set in MiB (bytes / 1,048,576).
double workingSetMb(std::uint64_t bytes) noexcept;
// The rows of the heaviest processes: without the skipped ids, by memory, largest first (equal
// sizes keep the snapshot's order), at most `count` of them.
std::vector<ProcessRow> heaviestProcesses(std::vector<ProcessRow> rows, int count);

// ---- Priority levels ----

inline constexpr int priorityIdle = 0;
inline constexpr int priorityLow = 1; // below normal
inline constexpr int priorityNormal = 2;
inline constexpr int priorityAbove = 3; // above normal
inline constexpr int priorityHigh = 4;

// Windows' priority class numbers.
inline constexpr std::uint32_t idlePriorityClass = 0x00000040;
inline constexpr std::uint32_t belowNormalPriorityClass = 0x00004000;
inline constexpr std::uint32_t normalPriorityClass = 0x00000020;
inline constexpr std::uint32_t aboveNormalPriorityClass = 0x00008000;
inline constexpr std::uint32_t highPriorityClass = 0x00000080;
inline constexpr std::uint32_t realtimePriorityClass = 0x00000100;

// The level a priority class reads as: realtime shows as High, an unknown class as Normal.
int priorityLevelOfClass(std::uint32_t priorityClass) noexcept;
// The class set for a level (a level outside 0..4 sets Normal).
std::uint32_t priorityClassOfLevel(int level) noexcept;
// What a click on the priority sets: Idle or Low -> Normal, Normal -> High, Above or High -> Low.
int nextPriorityLevel(int level) noexcept;

// ---- Ending ----

// The file names of critical system processes (lower case), never ended.
inline constexpr const char* protectedProcessNames[] = {
    "system",          "registry",           "smss.exe",     "csrss.exe",   "wininit.exe",
    "winlogon.exe",    "services.exe",       "lsass.exe",    "svchost.exe", "dwm.exe",
    "fontdrvhost.exe", "memory compression", "secure system"};
// Exact comparison with a lower-cased file name.
bool isProtectedProcessName(std::string_view lowerName) noexcept;

// The lower-cased part of an image path after its last backslash ("C:\\X\\Game.EXE" -> "game.exe").
std::string imageFileName(std::string_view imagePath);

// How an end came out.
enum class EndOutcome {
    Ended,       // TerminateProcess succeeded
    OwnProcess,  // refused: the program's own process
    Protected,   // refused: a critical system process
    NameUnknown, // refused: the image name could not be read
    NotListed,   // refused: the process with that id is not the one listed (it has ended, or a
                 // new process has its id)
    Failed,      // the process could not be opened (no rights, gone) or ended
};
// The refusal of the image name check: NameUnknown for an empty name, Protected for a protected
// one, nothing when the process may be ended.
std::optional<EndOutcome> endRefusalForImage(std::string_view lowerImageName) noexcept;

// ---- The system side ----

// Game mode's two keys of tools.ini (section "tools") as read or to be written.
struct GameModeSettings {
    bool gameMode = false; // key gameMode, "1" or "0"; off when absent
    std::string gameList;  // key gameList; empty when absent or empty
    bool operator==(const GameModeSettings&) const = default;
};

// Everything the processes tab and game mode ask of the machine. Every operation may block and
// runs on a job (the settings are also read once at start-up); none throws.
class ProcessesSystem {
public:
    virtual ~ProcessesSystem() = default;
    // The program's own process id.
    virtual std::uint32_t currentProcessId() noexcept = 0;
    // The heaviest `count` processes (see heaviestProcesses).
    virtual std::vector<ProcessRow> listTopProcesses(int count) noexcept = 0;
    // Sets the class of `level` (game mode's boost); false when the process cannot be opened or
    // the call fails.
    virtual bool setProcessPriority(std::uint32_t pid, int level) noexcept = 0;
    // A row's priority: sets the class of `level` only when the process behind the id is still
    // the listed one and running (checked on the handle that sets it); false otherwise, or when
    // the process cannot be opened or the call fails.
    virtual bool setListedProcessPriority(const ProcessIdentity& listed, int level) noexcept = 0;
    // A row's end: ends the process unless one of the refusals applies, NotListed among them.
    virtual EndOutcome endProcess(const ProcessIdentity& listed) noexcept = 0;
    // Every process of a fresh snapshot, in its order.
    virtual std::vector<SnapshotEntry> processSnapshot() noexcept = 0;
    // Empties the working set of every process but the skipped ids and `gamePid`; how many
    // succeeded.
    virtual int trimOtherWorkingSets(std::uint32_t gamePid) noexcept = 0;
    // tools.ini, section "tools": keys gameMode and gameList.
    virtual GameModeSettings loadGameModeSettings() noexcept = 0;
    virtual bool saveGameModeSettings(const GameModeSettings& settings) noexcept = 0;
};

// ---- The model (UI thread only) ----

// What a tick hands to the interface to announce.
struct ProcessEvent {
    enum class Kind {
        PriorityFailed, // the priority could not be set
        Ended,          // the process was ended
        EndRefused,     // the end was refused or failed
    };
    Kind kind = Kind::PriorityFailed;
    std::uint32_t pid = 0;
    std::string name;
    EndOutcome outcome = EndOutcome::Failed; // for the two end events
    bool operator==(const ProcessEvent&) const = default;
};

class ProcessesModel {
public:
    // Seconds between two listings while the tab is shown.
    static constexpr double refreshSeconds = 2.0;

    // The system and the job service must outlive the model's jobs (start-up shuts the service
    // down before they go away).
    ProcessesModel(ProcessesSystem& system, jobs::JobService& jobs) noexcept;
    ProcessesModel(const ProcessesModel&) = delete;
    ProcessesModel& operator=(const ProcessesModel&) = delete;

    // The tab's draw, each frame: starts a listing when none runs and more than refreshSeconds
    // have passed since the last one started, or when an action on a row has come back since.
    // True when a listing was started.
    bool refreshIfDue(double now) noexcept;
    bool listing() const noexcept { return listJob_.valid(); }
    // A listing has come back at least once.
    bool listKnown() const noexcept { return listKnown_; }
    // The rows as last listed (a priority that was set already shows its new level).
    const std::vector<ProcessRow>& rows() const noexcept { return rows_; }

    // A click on a row's priority: sets nextPriorityLevel of the row's level as a job, on the
    // process the row lists (its identity goes with the job). Refused (false) for a pid that is
    // not listed or while an action on that row runs.
    bool cyclePriority(std::uint32_t pid) noexcept;
    // A click on a row's end button: protected names and the program's own process are refused
    // at once (reported by the next tick); anything else is ended as a job, which ends only the
    // process the row lists. Refused (false) for a pid that is not listed or while an action on
    // that row runs.
    bool requestEnd(std::uint32_t pid) noexcept;
    // The same for a process the user confirmed: the job ends only `confirmed` (if the row's id
    // now stands for another process, the system side reports NotListed).
    bool requestEnd(const ProcessIdentity& confirmed) noexcept;
    // The refusal requestEnd gives at once for a listed row (the program's own process, a
    // protected name); nothing when the row may be asked about and ended, or is not listed.
    std::optional<EndOutcome> endRefusedAtOnce(std::uint32_t pid) const noexcept;
    bool actionRunning(std::uint32_t pid) const noexcept;
    int actionsRunning() const noexcept { return static_cast<int>(actions_.size()); }

    // Once per frame: folds in a finished listing and finished actions, in the order they
    // finished; refusals found at the click come first.
    std::vector<ProcessEvent> tick();

    // How long a held list may stay out of the listed order (see holdRows).
    static constexpr double holdSeconds = 4.0;
    // The tab, each frame before it draws the rows: whether the pointer is over the list (or a
    // question about one of its rows is open), at GUI time `now`. While held, a listing that comes
    // back updates the rows where they stand: each process keeps its place, one no longer listed
    // leaves its place empty (rowGone) and a newly listed one is added at the end, so nothing
    // moves under the pointer. The rows take the listed order again when the hold ends, or once
    // holdSeconds have passed since the first listing that was kept out of its order.
    void holdRows(bool held, double now) noexcept;
    bool rowsHeld() const noexcept { return held_; }
    // The rows differ from the last listing's order (held, with moved or empty places).
    bool rowsOutOfOrder() const noexcept { return outOfOrderSince_ >= 0; }
    // The place `index` of rows() is empty: its process was not in the last listing. Such a row
    // takes no action.
    bool rowGone(std::size_t index) const noexcept { return index < gone_.size() && gone_[index]; }

private:
    struct PendingAction {
        enum class Kind { Priority, End };
        Kind kind = Kind::Priority;
        std::uint32_t pid = 0;
        std::string name;
        int level = 0;
        jobs::Job<bool> priorityJob;
        jobs::Job<EndOutcome> endJob;
    };

    const ProcessRow* row(std::uint32_t pid) const noexcept;
    bool startEnd(const ProcessRow& target, const ProcessIdentity& listed) noexcept;
    void foldListing(std::vector<ProcessRow> listed);
    void takeListedOrder() noexcept;

    ProcessesSystem& system_;
    jobs::JobService& jobs_;
    std::vector<ProcessRow> rows_;   // as shown
    std::vector<bool> gone_;         // per shown row: its process is no longer listed
    std::vector<ProcessRow> listed_; // the last listing, in its order
    bool held_ = false;
    double holdNow_ = 0;          // the time of the last holdRows
    double outOfOrderSince_ = -1; // negative while the rows are in the listed order
    bool listKnown_ = false;
    bool refreshForced_ = false;
    double lastRefresh_ = 0;
    bool refreshedOnce_ = false;
    // Actions that came back so far; a listing started before the last of them is dropped.
    unsigned actionsDone_ = 0;
    unsigned listStartedAt_ = 0;
    jobs::Job<std::vector<ProcessRow>> listJob_;
    std::vector<PendingAction> actions_;
    std::vector<ProcessEvent> refusals_;
};

// ---- Windows only ----

// The real operations (processes_win32.cpp). `toolsIni` is the full path of tools.ini; empty
// means the data folder's tools.ini.
std::vector<ProcessRow> listTopProcesses(int count) noexcept;
bool setProcessPriority(std::uint32_t pid, int level) noexcept;
bool setProcessPriority(const ProcessIdentity& listed, int level) noexcept;
EndOutcome endProcess(const ProcessIdentity& listed) noexcept;
std::unique_ptr<ProcessesSystem> makeProcessesSystem(std::wstring toolsIni = {});

} // namespace tools
