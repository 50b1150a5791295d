// Command runner and elevation check. Windows-only.
// Both runners block the calling thread, keep no shared state and may run on several threads.
#pragma once

#include <string>

// Starts `command` (a full command line, UTF-16) with no window and waits up to `limitMs`.
// True exactly when the process started, ended within the limit and exited with code 0.
// A process still running at the limit is terminated (exit code 1) and gives false.
bool runCommandWait(const std::wstring& command, unsigned long limitMs) noexcept;

// Like runCommandWait, but standard output and standard error both go to a pipe whose bytes are
// collected raw into `output` (emptied first; no code-page conversion); standard input is NUL.
// True when the process ended by itself within the limit, whatever its exit code; false when it
// could not be started (output stays empty) or was terminated at the limit (output keeps what was
// collected, including what was still in the pipe).
bool runCommandCapture(const std::wstring& command, std::string& output, unsigned long limitMs) noexcept;

// True when the process token is elevated (TokenIsElevated); false when it is not or on any failure.
[[nodiscard]] bool isElevated() noexcept;
