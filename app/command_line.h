// Command-line mode: runs without a window when the command line asks for it.
//   --apply <profile>   writes the tweak states of a profile file, logs to history.log
//   --restore           puts back every original value the backup store remembers
// Nothing is printed; the exit code says how it went (cli::ExitCode).
#pragma once

#include <string>
#include <vector>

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

// The system side of a job. The Windows build fills it with the real operations; tests pass
// their own. Every member must be set.
struct System {
    // Reads the whole file; false when it cannot be opened or is not a plain file.
    bool (*readFile)(const std::wstring& path, std::string& bytes) noexcept;
    int (*restoreAllOriginals)() noexcept;
    bool (*isElevated)() noexcept;
    bool (*createRestorePoint)(const std::wstring& description) noexcept;
    bool (*applyTweak)(int category, int index, bool on) noexcept;
    bool (*applyRegBatch)(int category, const bool* states, int count) noexcept;
    // Appends the text to history.log in the data folder; false when it cannot be opened.
    bool (*appendHistory)(const std::string& text) noexcept;
    // The job's time stamp, "%Y-%m-%d %H:%M:%S" in local time.
    std::string (*timeStamp)();
};

inline constexpr const wchar_t* restorePointDescription = L"Varnhold - before tweaks (CLI)";

// Runs what the request asks for. False (exit code untouched) when it asks for nothing.
bool runRequest(const Request& request, const System& system, int& exitCode) noexcept;

// Applies a profile text: exitBadProfile before anything is written when it is not a profile,
// otherwise one write per tweak (one batch per registry-file category), the history lines and
// exitSuccess or exitTweaksFailed.
int applyProfileText(const std::string& text, const System& system) noexcept;

// "[stamp] CLI category <c> applied" and "[stamp] CLI done, <n> failed", each with a line feed.
std::string categoryAppliedLine(const std::string& stamp, int category);
std::string doneLine(const std::string& stamp, int failures);

} // namespace cli
