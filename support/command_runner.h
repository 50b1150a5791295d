// Command runner and elevation check. Windows-only.
// Both runners block the calling thread, keep no shared state and may run on several threads.
//
// Which program a command line starts is decided here, never by a Windows search (which looks in
// Varnhold's own folder and the current folder first, where anything could have been planted):
//  - a known system program named bare ("reg", "sc", "powercfg", "netsh", "ipconfig", "cmd",
//    "powershell", "sfc", "DISM", "bcdedit", "notepad", "rstrui", with or without ".exe") runs from
//    the system folder (GetSystemDirectoryW), PowerShell from WindowsPowerShell\v1.0 below it;
//  - an absolute path ("C:\...\x.exe", "\\server\share\x.exe") runs as it is written;
//  - anything else is refused and nothing starts: an unknown bare name, a relative path.
// The rules are in support/command_line_parse.h. The command line itself reaches the child
// unchanged.
#pragma once

#include <string>

// Starts `command` (a full command line, UTF-16) with no window and waits up to `limitMs`.
// False at once when the program is refused (see above) or cannot be started.
// True exactly when the process started, ended within the limit and exited with code 0.
// A process still running at the limit is terminated (exit code 1) and gives false.
bool runCommandWait(const std::wstring& command, unsigned long limitMs) noexcept;

// Like runCommandWait, but standard output and standard error both go to a pipe whose bytes are
// collected raw into `output` (emptied first; no code-page conversion); standard input is NUL.
// True when the process ended by itself within the limit, whatever its exit code; false when it
// was refused or could not be started (output stays empty) or was terminated at the limit (output keeps what
// was collected, including what was still in the pipe).
bool runCommandCapture(const std::wstring& command, std::string& output, unsigned long limitMs) noexcept;

// The two waiting runners as one interface, for a Windows side that is handed the runner it uses
// (a test hands in a fake that answers for the programs).
class CommandRunner {
public:
    virtual ~CommandRunner() = default;
    virtual bool wait(const std::wstring& command, unsigned long limitMs) noexcept = 0;
    virtual bool capture(const std::wstring& command, std::string& output,
                         unsigned long limitMs) noexcept = 0;
};
// The runner over runCommandWait and runCommandCapture.
CommandRunner& systemCommandRunner() noexcept;

// Ends every child that a runner is waiting on, on any thread, and makes every later call of
// either runner return false at once without starting anything. The shutdown path raises it
// before the job service joins its jobs, so a job waiting on a system program (a 40-minute repair,
// a Store-app removal, PowerShell) ends within moments instead of at its limit. A runner whose
// child is ended this way returns false, as at its limit.
void stopRunningCommands() noexcept;
// Takes the stop back (tests that raise it and go on running commands in the same process).
void allowCommandsAgain() noexcept;

// How startProgram shows what it starts.
enum class StartWindow {
    Hidden, // no window, and a console of its own without one (as the waiting runners start)
    Normal, // the program's window as the program opens it
};

// Starts `command` by the rules above and returns at once: the program runs on by itself (the
// update swap's cmd, Notepad, System Restore) and nothing ends it. `currentFolder` is the child's
// current folder (empty: this process's). False when the program is refused or cannot be started.
// A raised stop (stopRunningCommands) does not apply: nothing waits on what this starts.
bool startProgram(const std::wstring& command, StartWindow window,
                  const std::wstring& currentFolder = {}) noexcept;

// Starts the program file `programPath` (an absolute path, as programOf reads one) elevated with
// `arguments`: the system asks the user first (the shell's "runas" verb, the one way to ask for
// elevation). False when the path is refused, the user declines or the start fails.
bool startElevated(const std::wstring& programPath, const std::wstring& arguments) noexcept;

// The full path of a known system program in the system folder: "notepad.exe" gives
// "C:\Windows\system32\notepad.exe". Empty for any other name, a path or a name with arguments.
[[nodiscard]] std::wstring systemProgramPath(const std::wstring& name) noexcept;

// True when the process token is elevated (TokenIsElevated); false when it is not or on any failure.
[[nodiscard]] bool isElevated() noexcept;
