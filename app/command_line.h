// Command-line mode: runs without a window when the command line asks for it.
//   --apply <profile>   writes the tweak states of a profile file, logs to history.log
//   --restore           puts back every original value the backup store remembers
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
    exitSuccess = 0,      // the restore ran, or every listed tweak was written
    exitBadProfile = 1,   // the profile could not be read, is not JSON or has no "tweaks" object
    exitTweaksFailed = 2, // at least one tweak failed
};

// What the arguments ask for. A restore wins over an apply.
struct Request {
    bool restore = false;
    bool apply = false;
    std::wstring profilePath; // the last path given after "--apply"
};

// Reads the arguments; the first is the program path and is skipped. "--apply" takes the next
// argument as the path (a later one replaces an earlier one); "--apply" as the last argument and
// every other argument are ignored. Matching is exact and case-sensitive.
Request parseArguments(const std::vector<std::wstring>& arguments);

inline constexpr const wchar_t* restorePointDescription = L"Varnhold - before tweaks (CLI)";

// Runs what the request asks for with the system's operations: the profile file is read with
// readFile, an apply goes through the apply-run engine (tweaks/apply_plan.h) and its lines go to
// the system's history log. False (exit code untouched) when it asks for nothing.
bool runRequest(const Request& request, tweaks::System& system, int& exitCode) noexcept;

// Applies a profile text: exitBadProfile before anything is written when it is not a profile,
// otherwise one write per listed tweak (one batch per registry-file category), the lines
// "CLI category <c> applied" per listed category and "CLI done, <n> failed", and exitSuccess or
// exitTweaksFailed.
int applyProfileText(const std::string& text, tweaks::System& system) noexcept;

} // namespace cli
