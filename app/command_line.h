// Command-line mode: runs without a window when the command line asks for it.
//   --apply <profile>   writes the tweak states of a profile file, logs to history.log
//   --check <profile>   probes the tweaks the profile names and changes nothing
//   --restore           puts back every original value the backup store remembers
//   --report <out.json> with one of them: a JSON report of the run, put in place atomically
// Nothing is printed; the exit code says how it went (cli::ExitCode).
#pragma once

#include <string>
#include <vector>

namespace tweaks {
class System;
}

// True when the command line was handled; `exitCode` is then the process exit code. The whole
// command line is read from the system (GetCommandLineW), so `commandLine` is not used.
// Windows-only.
bool runCommandLineMode(const char* commandLine, int& exitCode) noexcept;

namespace cli {

enum ExitCode : int {
    exitSuccess = 0, // the restore ran, every listed tweak was written, or every checked one reads as wanted
    exitBadProfile = 1,   // the profile could not be read, is not JSON or has no "tweaks" object, or the
                          // report's folder cannot be written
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
};

// Reads the arguments; the first is the program path and is skipped. "--apply", "--check" and
// "--report" take the next argument as their path (a later one replaces an earlier one); such a
// switch as the last argument and every other argument are ignored. Matching is exact and
// case-sensitive. "--report" alone asks for no job.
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

// Runs what the request asks for with the system's operations: the profile file is read with
// readFile, an apply goes through the apply-run engine (tweaks/apply_plan.h), a check through the
// system's probe, and their lines go to the system's history log. With a report path, `report`
// is prepared first (exitBadProfile and nothing else done when it cannot be, or when there is no
// `report`) and committed at the end with the run's records; a report that cannot be put in place
// does not change the exit code. False (exit code untouched) when it asks for nothing.
bool runRequest(const Request& request, tweaks::System& system, int& exitCode,
                ReportFile* report = nullptr) noexcept;

// Applies a profile text: exitBadProfile before anything is written when it is not a profile,
// otherwise one write per listed tweak (one batch per registry-file category), the lines
// "CLI category <c> applied" per listed category and "CLI done, <n> failed", and exitSuccess or
// exitTweaksFailed.
int applyProfileText(const std::string& text, tweaks::System& system) noexcept;

// Checks a profile text against the system's probe: exitBadProfile when it is not a profile
// (nothing probed or logged), otherwise the one line "CLI check, <n> differ" and exitSuccess when
// n is 0, exitDiffers when it is not. Writes nothing else.
int checkProfileText(const std::string& text, tweaks::System& system) noexcept;

} // namespace cli
