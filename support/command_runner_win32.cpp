// Command runner and elevation check.
#include "support/command_runner.h"

#include <windows.h>

#include <shellapi.h>

#include "support/command_line_parse.h"

#include <cstdint>
#include <vector>

namespace {

// The process-wide stop: a manual-reset event that every runner waits on together with its child.
// Made on first use and never closed (runners on job threads may still hold it at exit).
HANDLE stopEvent() noexcept {
    static const HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    return event;
}

bool stopRaised() noexcept {
    const HANDLE stop = stopEvent();
    return stop && WaitForSingleObject(stop, 0) == WAIT_OBJECT_0;
}

// Waits up to `ms` for the child to end or the stop to be raised.
enum class Waited { Ended, Stopped, TimedOut };
Waited waitChild(HANDLE process, DWORD ms) noexcept {
    const HANDLE stop = stopEvent();
    if (!stop) return WaitForSingleObject(process, ms) == WAIT_TIMEOUT ? Waited::TimedOut : Waited::Ended;
    const HANDLE both[2] = {process, stop};
    switch (WaitForMultipleObjects(2, both, FALSE, ms)) {
    case WAIT_OBJECT_0 + 1:
        // A child that ended at the same moment keeps its own exit code.
        return WaitForSingleObject(process, 0) == WAIT_OBJECT_0 ? Waited::Ended : Waited::Stopped;
    case WAIT_TIMEOUT:
        return Waited::TimedOut;
    default:
        return Waited::Ended;
    }
}

std::wstring toWide(const std::u16string& text) {
    return std::wstring(text.begin(), text.end());
}

// The system folder without a trailing backslash, or empty when it cannot be read.
std::wstring systemFolder() {
    std::wstring folder(MAX_PATH, L'\0');
    UINT length = GetSystemDirectoryW(folder.data(), static_cast<UINT>(folder.size()));
    if (length >= folder.size()) {
        folder.assign(length, L'\0');
        length = GetSystemDirectoryW(folder.data(), static_cast<UINT>(folder.size()));
        if (length >= folder.size()) return {};
    }
    folder.resize(length);
    while (!folder.empty() && folder.back() == L'\\') folder.pop_back();
    return folder;
}

std::wstring inSystemFolder(const std::u16string& file) {
    const std::wstring folder = systemFolder();
    if (folder.empty()) return {};
    return folder + L"\\" + toWide(file);
}

// The program file that `command` starts, or empty when the line is refused. Handing this to
// CreateProcessW as the application name keeps Windows from searching for the program.
bool programFile(const std::wstring& command, std::wstring& file) noexcept {
    try {
        const commandline::Program program =
            commandline::programOf(std::u16string(command.begin(), command.end()));
        switch (program.kind) {
        case commandline::ProgramKind::SystemProgram:
            file = inSystemFolder(program.path);
            break;
        case commandline::ProgramKind::FullPath:
            file = toWide(program.path);
            break;
        case commandline::ProgramKind::Refused:
            file.clear();
            break;
        }
        return !file.empty();
    } catch (...) {
        return false;
    }
}

// CreateProcessW may modify its command-line buffer, so it gets a writable, terminated copy.
bool writableCopy(const std::wstring& command, std::vector<wchar_t>& buffer) noexcept {
    try {
        buffer.assign(command.begin(), command.end());
        buffer.push_back(L'\0');
        return true;
    } catch (...) {
        return false;
    }
}

// Ends a child that ran past its limit. TerminateProcess is asynchronous; waiting briefly for the
// handle makes "the child is gone" hold when the runner returns.
void endChild(HANDLE process) noexcept {
    TerminateProcess(process, 1);
    WaitForSingleObject(process, 5000);
}

// Appends up to 4096 waiting bytes from `pipe`; false when nothing could be read.
bool readChunk(HANDLE pipe, std::string& output) noexcept {
    char chunk[4096];
    DWORD got = 0;
    if (!ReadFile(pipe, chunk, sizeof chunk, &got, nullptr) || got == 0) return false;
    try {
        output.append(chunk, got);
    } catch (...) {
        return false; // out of memory: the bytes are dropped, the loop still ends the child in time
    }
    return true;
}

DWORD bytesWaiting(HANDLE pipe) noexcept {
    DWORD available = 0;
    if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr)) return 0;
    return available;
}

} // namespace

bool runCommandWait(const std::wstring& command, unsigned long limitMs) noexcept {
    if (stopRaised()) return false;
    std::wstring application;
    if (!programFile(command, application)) return false;
    std::vector<wchar_t> line;
    if (!writableCopy(command, line)) return false;

    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(application.c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                        nullptr, &si, &pi))
        return false;

    DWORD exitCode = 1;
    if (waitChild(pi.hProcess, limitMs) != Waited::Ended) {
        endChild(pi.hProcess);
        exitCode = 1;
    } else if (!GetExitCodeProcess(pi.hProcess, &exitCode)) {
        exitCode = 1;
    }
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return exitCode == 0;
}

bool runCommandCapture(const std::wstring& command, std::string& output, unsigned long limitMs) noexcept {
    output.clear();
    if (stopRaised()) return false;
    std::wstring application;
    if (!programFile(command, application)) return false;
    std::vector<wchar_t> line;
    if (!writableCopy(command, line)) return false;

    SECURITY_ATTRIBUTES inherit{};
    inherit.nLength = sizeof inherit;
    inherit.bInheritHandle = TRUE;
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return false;
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);

    HANDLE nul = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                             OPEN_EXISTING, 0, nullptr);

    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
    si.wShowWindow = SW_HIDE;
    si.hStdOutput = writeEnd;
    si.hStdError = writeEnd;
    si.hStdInput = nul;
    PROCESS_INFORMATION pi{};
    const BOOL started = CreateProcessW(application.c_str(), line.data(), nullptr, nullptr, TRUE,
                                        CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi);
    // The child holds its own copies now; the parent's must go, or the pipe never reports its end.
    CloseHandle(writeEnd);
    if (nul != INVALID_HANDLE_VALUE) CloseHandle(nul);
    if (!started) {
        CloseHandle(readEnd);
        return false;
    }

    const ULONGLONG start = GetTickCount64();
    const auto pastLimit = [&] { return GetTickCount64() - start > static_cast<ULONGLONG>(limitMs); };
    bool result = false;
    for (;;) {
        if (bytesWaiting(readEnd) > 0 && readChunk(readEnd, output)) {
            // Keep reading while data waits, but a child that never stops talking still meets
            // its limit (the loop only waits when the pipe is empty).
            if (!pastLimit() && !stopRaised()) continue;
            if (WaitForSingleObject(pi.hProcess, 0) == WAIT_OBJECT_0) {
                result = true;
                break;
            }
            endChild(pi.hProcess);
            break;
        }
        const Waited waited = waitChild(pi.hProcess, 50);
        if (waited == Waited::Ended) {
            result = true;
            break;
        }
        if (waited == Waited::Stopped || pastLimit()) {
            endChild(pi.hProcess);
            break;
        }
    }
    // Drain what is still in the pipe.
    while (bytesWaiting(readEnd) > 0 && readChunk(readEnd, output)) {}

    CloseHandle(readEnd);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return result;
}

CommandRunner& systemCommandRunner() noexcept {
    class SystemRunner final : public CommandRunner {
    public:
        bool wait(const std::wstring& command, unsigned long limitMs) noexcept override {
            return runCommandWait(command, limitMs);
        }
        bool capture(const std::wstring& command, std::string& output,
                     unsigned long limitMs) noexcept override {
            return runCommandCapture(command, output, limitMs);
        }
    };
    static SystemRunner runner;
    return runner;
}

bool startProgram(const std::wstring& command, StartWindow window,
                  const std::wstring& currentFolder) noexcept {
    std::wstring application;
    if (!programFile(command, application)) return false;
    std::vector<wchar_t> line;
    if (!writableCopy(command, line)) return false;

    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = window == StartWindow::Hidden ? SW_HIDE : SW_SHOWNORMAL;
    PROCESS_INFORMATION pi{};
    const DWORD flags = window == StartWindow::Hidden ? CREATE_NO_WINDOW : 0;
    if (!CreateProcessW(application.c_str(), line.data(), nullptr, nullptr, FALSE, flags, nullptr,
                        currentFolder.empty() ? nullptr : currentFolder.c_str(), &si, &pi))
        return false;
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return true;
}

bool startElevated(const std::wstring& programPath, const std::wstring& arguments) noexcept {
    try {
        // The path alone, quoted, must read as one absolute program path.
        const commandline::Program program =
            commandline::programOf(u"\"" + std::u16string(programPath.begin(), programPath.end()) + u"\"");
        if (program.kind != commandline::ProgramKind::FullPath) return false;
        const std::wstring file = toWide(program.path);
        const HINSTANCE result =
            ShellExecuteW(nullptr, L"runas", file.c_str(), arguments.c_str(), nullptr, SW_SHOWNORMAL);
        return reinterpret_cast<std::intptr_t>(result) > 32;
    } catch (...) {
        return false;
    }
}

void stopRunningCommands() noexcept {
    if (const HANDLE stop = stopEvent()) SetEvent(stop);
}

void allowCommandsAgain() noexcept {
    if (const HANDLE stop = stopEvent()) ResetEvent(stop);
}

std::wstring systemProgramPath(const std::wstring& name) noexcept {
    try {
        const std::u16string file = commandline::systemProgramFile(std::u16string(name.begin(), name.end()));
        return file.empty() ? std::wstring() : inSystemFolder(file);
    } catch (...) {
        return {};
    }
}

bool isElevated() noexcept {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
    TOKEN_ELEVATION elevation{};
    DWORD size = 0;
    const BOOL ok = GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size);
    CloseHandle(token);
    return ok && elevation.TokenIsElevated != 0;
}
