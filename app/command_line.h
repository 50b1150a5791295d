// Command-line mode: runs without a window when the command line asks for it.
//   --apply <profile>   writes the tweak states of a profile file, logs to history.log
//   --check <profile>   probes the tweaks the profile names and changes nothing
//   --restore           puts back every original value the backup store remembers
//   --report <out.json> with one of them: a JSON report of the run, put in place atomically
//   --all-users         with one of them (administrator rights or SYSTEM): the per-user values go
//                       to every real user's loaded hive and the default user hive as well
//   --disk <path>       with --report [--depth N]: the disk analyzer's report (app/cli_disk.h)
//   --scan / --clean    the cleaner without a window (app/cli_cleaner.h)
// Mode order: --disk, then --restore, then --apply, then --check, then --clean, then --scan; the first one
// given runs and the later ones' switches are ignored.
// Nothing is printed; the exit code says how it went (cli::ExitCode).
#pragma once

#include "tweaks/probe_table.h"
#include "tweaks/user_hives.h"

#include <memory>
#include <string>
#include <vector>

namespace tweaks {
class ApplySystem;
class System;
} // namespace tweaks

// True when the command line was handled; `exitCode` is then the process exit code. The whole
// command line is read from the system (GetCommandLineW), so `commandLine` is not used.
// Windows-only.
bool runCommandLineMode(const char* commandLine, int& exitCode) noexcept;

namespace cli {

enum ExitCode : int {
    exitSuccess = 0, // the restore ran, every listed tweak was written, or every checked one reads as wanted
    exitBadProfile = 1,   // the profile could not be read, is not JSON or has no "tweaks" object, the
                          // report's folder cannot be written, or --all-users lacks administrator rights
    exitTweaksFailed = 2, // --apply: at least one tweak failed
    exitDiffers = 3,      // --check: at least one tweak does not read as the profile wants
};

// What the arguments ask for. A restore wins over an apply, an apply over a check.
struct Request {
    bool restore = false;
    bool apply = false;
    std::wstring profilePath; // the last path given after "--apply"
    bool check = false;
    std::wstring checkPath;  // the last path given after "--check"
    std::wstring reportPath; // the last path given after "--report"; empty: no report
    bool allUsers = false;   // "--all-users"
    bool disk = false;       // "--disk PATH": the disk report (app/cli_disk.h)
    std::wstring diskPath;   // the last path given after "--disk"
    int diskDepth = 2;       // "--depth N", 0 to 64; another value is ignored
};

// Reads the arguments; the first is the program path and is skipped. "--apply", "--check" and
// "--report" take the next argument as their path (a later one replaces an earlier one); such a
// switch as the last argument and every other argument are ignored. Matching is exact and
// case-sensitive. "--report" and "--all-users" alone ask for no job.
Request parseArguments(const std::vector<std::wstring>& arguments);

inline constexpr const wchar_t* restorePointDescription = L"Varnhold - before tweaks (CLI)";

// Where a run's report goes. Prepared before the job starts (a temporary file in the report's own
// folder, so a folder that cannot be written is known before anything is applied), then either
// committed (written in full, then moved over the report's path in one step) or discarded.
class ReportFile {
public:
    virtual ~ReportFile() = default;
    // False when no temporary file can be made beside `path` (or `path` names a folder).
    virtual bool prepare(const std::wstring& path) noexcept = 0;
    // Writes the text and puts it in place; false when that failed (nothing is left behind).
    virtual bool commit(const std::string& text) noexcept = 0;
    // Removes the temporary file of a report that will not be written.
    virtual void discard() noexcept = 0;
};

// What a restore puts back after the backup store's values: the DNS configuration the network
// page remembered before its first change (network/dns_memory.h). The Windows side passes it.
class ExtraOriginals {
public:
    virtual ~ExtraOriginals() = default;
    virtual void restore() noexcept = 0;
};

// The other users' hives of a run with --all-users. The Windows side mounts the default user hive
// and writes and probes a hive through the registry layer's UserHiveScope.
class UserHives {
public:
    virtual ~UserHives() = default;
    // Mounts the default user hive (when it can) and lists the run's hives (userhives::runHives).
    virtual std::vector<userhives::Hive> open() noexcept = 0;
    // One tweak's per-user writes to a loaded hive (userhives::applyTweakToHive).
    virtual bool applyTweak(const std::wstring& hive, int category, int index, bool on) noexcept = 0;
    // A registry-file category's per-user writes to a loaded hive, as one import.
    virtual bool applyRegBatch(const std::wstring& hive, int category, const bool* states,
                               int count) noexcept = 0;
    // The tweaks' probe with the per-user values read in the hive.
    virtual TweakStateGrid probe(const std::wstring& hive) noexcept = 0;
    // Unmounts what open mounted.
    virtual void close() noexcept = 0;
};

// The Windows side (command_line_win32.cpp): HKEY_USERS, the profile list and the default user
// hive's file. Windows-only.
std::unique_ptr<UserHives> makeWindowsUserHives();
// The remembered DNS configuration on Windows (network::restoreRememberedDns).
std::unique_ptr<ExtraOriginals> makeWindowsDnsOriginals();

// The report file the command-line jobs write (a unique temporary moved over the path). Windows-only.
std::unique_ptr<ReportFile> makeWindowsReportFile();

inline constexpr const char* allUsersNeedsAdmin =
    "--all-users needs administrator rights (or the SYSTEM account); nothing was changed";

// Runs what the request asks for with the system's operations: the profile file is read with
// readFile, an apply goes through the apply-run engine (tweaks/apply_plan.h), a check through the
// system's probe, and their lines go to the system's history log. With a report path, `report`
// is prepared first (exitBadProfile and nothing else done when it cannot be, or when there is no
// `report`) and committed at the end with the run's records; a report that cannot be put in place
// does not change the exit code. False (exit code untouched) when it asks for nothing.
// With --all-users: exitBadProfile (the report's error allUsersNeedsAdmin) and nothing read or
// written unless the system is elevated and `hives` is given. Otherwise `hives` is opened, the
// job runs as without it (the machine's values and the running account's own once), then:
// - an apply writes the listed tweaks that write per-user values (userhives::writesPerUser) to
//   every loaded hive, logging "CLI hive <name> done, <n> failed" or "CLI hive <name> not loaded"
//   per hive; a failure there makes it exitTweaksFailed;
// - a check probes those tweaks in every loaded hive too; "differ" and the exit code count them;
// - a restore puts back the store's records, those of the mounted default user hive included.
// A restore then puts back `extras` (when given).
// The report lists the hives ("hives") and the entries of other hives carry their "hive".
// `hives` is closed at the end.
// `apply` takes the run's writes, the log and the time stamps; `system` the rest (the Windows
// side passes one object for both).
bool runRequest(const Request& request, tweaks::ApplySystem& apply, tweaks::System& system, int& exitCode,
                ReportFile* report = nullptr, UserHives* hives = nullptr,
                ExtraOriginals* extras = nullptr) noexcept;

// Applies a profile text: exitBadProfile before anything is written when it is not a profile,
// otherwise one write per listed tweak (one batch per registry-file category), the lines
// "CLI category <c> applied" per listed category and "CLI done, <n> failed", and exitSuccess or
// exitTweaksFailed.
int applyProfileText(const std::string& text, tweaks::ApplySystem& apply, tweaks::System& system) noexcept;

// Checks a profile text against the system's probe: exitBadProfile when it is not a profile
// (nothing probed or logged), otherwise the one line "CLI check, <n> differ" and exitSuccess when
// n is 0, exitDiffers when it is not. Writes nothing else.
int checkProfileText(const std::string& text, tweaks::ApplySystem& apply, tweaks::System& system) noexcept;

} // namespace cli
