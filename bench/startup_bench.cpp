// Start-up benchmark: time from process start to the first presented frame, and CPU time per
// frame, for Varnhold.exe and for bench_bare_window.exe (a bare Win32 + D3D11 + Dear ImGui window),
// measured the same way in the same invocation, several runs each, taking turns. It prints
// figures and asserts nothing. Run it through scripts/bench, or under Wine by hand:
//
//   LP_NUM_THREADS=2 wine64 startup_bench.exe --trace-file Z:/tmp/t.txt [--runs N] [--seconds S]
//       [--varnhold PATH] [--bare PATH] [--display-note TEXT] 2>/tmp/t.txt
//
// First frame: the clock starts just before CreateProcessW. The benchmark then polls about every
// millisecond for a visible window of the target's class owned by the new process, and reads
// pixels of the screen inside it (GetPixel on a screen DC kept open, which reads what the X server
// shows) until one of five points is no longer black. Under Wine on Xvfb both windows show black
// from the moment they are visible until their first Present, and neither presents black there:
// the bare window clears to (6, 3, 12); Varnhold clears to the same colour but draws its interface
// over it (its first frame shows about (15, 11, 22) at the centre), so the clear colour itself is
// no signal for it. The first change is the first frame that reached the screen.
//
// Frames: the targets run with WINEDEBUG=-all,trace+fps, and wined3d then prints
// "wined3d_cs_exec_present ... @ approx N fps" about every 1.5 s. Wine gives a started process
// the Unix standard error of its parent whatever STARTUPINFO says, so those lines land in this
// program's standard error, which must be the --trace-file file. The measured interval runs from
// one such line to a later one, and each line's rate times the time since the line before counts
// the frames in between.
//
// CPU: user + system time of the target's Linux process from /proc/<pid>/stat (read through
// Wine's Z: drive), over the same interval; it covers every thread, llvmpipe's included.
// (GetProcessTimes on another process showed no CPU time at all under Wine 8 here, and Wine does
// not know llvmpipe's threads.)
// CPU ms per frame = CPU time / frames; CPU per second = CPU time / wall time of the interval (1.0
// is one core kept busy).
//
// The bare window also counts its own frames and answers a message with the count; the summary
// prints that next to the trace's figure as a check of the method.
#include <windows.h>

#include <timeapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr UINT kFrameCountMessage = WM_APP + 0x42;   // answered by bench_bare_window.exe
constexpr UINT kFirstPresentMessage = WM_APP + 0x43; // answered by bench_bare_window.exe
constexpr int kBlackTolerance = 2;                   // per channel
constexpr double kStartTimeoutSeconds = 60.0;
constexpr double kSettleSeconds = 1.0;      // after the first frame, before CPU and frames are counted
constexpr double kLineTimeoutSeconds = 5.0; // Wine prints an fps line about every 1.5 s

// LP_NUM_THREADS of this program's environment, which the targets inherit on the Linux side.
std::optional<std::string> llvmpipeThreads;

struct Target {
    const char* label;
    std::wstring exe;
    const wchar_t* windowClass;
    bool countsFrames;
};

struct Run {
    bool ok = false;
    std::string error;
    double windowMs = 0;
    double firstFrameMs = 0;
    double traceFps = 0;
    double cpuMsPerFrame = 0;
    double cpuPerSecond = 0;   // CPU seconds per wall second, every thread of the process
    double selfFps = 0;        // bare window only
    double firstPresentMs = 0; // bare window only: when its first Present returned
};

double seconds(LARGE_INTEGER from, LARGE_INTEGER to) {
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    return static_cast<double>(to.QuadPart - from.QuadPart) / static_cast<double>(frequency.QuadPart);
}

LARGE_INTEGER now() {
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return t;
}

std::string readWholeFile(const std::wstring& path) {
    std::string text;
    HANDLE file =
        CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return text;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof(buffer), &got, nullptr) && got > 0) text.append(buffer, got);
    CloseHandle(file);
    return text;
}

std::vector<std::wstring> linuxProcessIds() {
    std::vector<std::wstring> ids;
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW(L"Z:\\proc\\*", &data);
    if (find == INVALID_HANDLE_VALUE) return ids;
    do {
        const std::wstring name = data.cFileName;
        if (!name.empty() && name.find_first_not_of(L"0123456789") == std::wstring::npos) ids.push_back(name);
    } while (FindNextFileW(find, &data));
    FindClose(find);
    return ids;
}

std::string lowercase(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// The value of name in a /proc/<pid>/environ text, or nullopt.
std::optional<std::string> environmentValue(const std::string& environment, const std::string& name) {
    const std::string key = name + "=";
    for (size_t pos = 0; pos < environment.size();) {
        size_t end = environment.find('\0', pos);
        if (end == std::string::npos) end = environment.size();
        if (environment.compare(pos, key.size(), key) == 0)
            return environment.substr(pos + key.size(), end - pos - key.size());
        pos = end + 1;
    }
    return std::nullopt;
}

// The Linux side of a Wine process: a process that did not exist before the start, whose command
// line names the program and whose WINEPREFIX is this program's (other Wine prefixes may run the
// same program at the same time). Wine gives a started process its parent's Linux environment, not
// the Windows environment block, so the program cannot be marked through the environment.
struct LinuxProcess {
    std::wstring pid;
    std::optional<std::string> llvmpipeThreads;
};

std::vector<LinuxProcess> newLinuxProcessesOf(const std::vector<std::wstring>& before,
                                              const std::wstring& exe) {
    std::vector<LinuxProcess> found;
    const std::wstring base = exe.substr(exe.find_last_of(L"\\/") + 1);
    const std::string baseName = lowercase(std::string(base.begin(), base.end()));
    char prefix[1024] = {};
    const bool havePrefix = GetEnvironmentVariableA("WINEPREFIX", prefix, sizeof(prefix)) > 0;
    for (const std::wstring& pid : linuxProcessIds()) {
        if (std::find(before.begin(), before.end(), pid) != before.end()) continue;
        const std::string commandLine = lowercase(readWholeFile(L"Z:\\proc\\" + pid + L"\\cmdline"));
        if (commandLine.find(baseName) == std::string::npos) continue;
        const std::string environment = readWholeFile(L"Z:\\proc\\" + pid + L"\\environ");
        if (havePrefix && environmentValue(environment, "WINEPREFIX") != std::string(prefix)) continue;
        found.push_back({pid, environmentValue(environment, "LP_NUM_THREADS")});
    }
    return found;
}

// User + system time of Linux processes, all their threads, in seconds. This includes the threads
// Wine does not know about (llvmpipe's), which GetProcessTimes cannot see.
double linuxCpuSeconds(const std::vector<LinuxProcess>& processes) {
    constexpr double kUserHz = 100.0; // the unit of /proc/<pid>/stat times on Linux
    double total = 0;
    for (const LinuxProcess& process : processes) {
        const std::string stat = readWholeFile(L"Z:\\proc\\" + process.pid + L"\\stat");
        const size_t close = stat.rfind(')');
        if (close == std::string::npos) continue;
        // Fields after the command name: state ppid pgrp session tty tpgid flags minflt cminflt majflt
        // cmajflt utime stime ...
        const char* p = stat.c_str() + close + 1;
        double fields[13] = {};
        for (int i = 0; i < 13; ++i) {
            while (*p == ' ') ++p;
            if (i == 0) {
                while (*p && *p != ' ') ++p; // state is a letter
                continue;
            }
            char* end = nullptr;
            fields[i] = std::strtod(p, &end);
            p = end;
        }
        total += (fields[11] + fields[12]) / kUserHz;
    }
    return total;
}

struct WindowSearch {
    DWORD pid;
    const wchar_t* cls;
    HWND found;
};

BOOL CALLBACK matchWindow(HWND hwnd, LPARAM param) {
    auto* search = reinterpret_cast<WindowSearch*>(param);
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    if (pid != search->pid || !IsWindowVisible(hwnd)) return TRUE;
    wchar_t cls[128] = {};
    GetClassNameW(hwnd, cls, 128);
    if (std::wcscmp(cls, search->cls) != 0) return TRUE;
    search->found = hwnd;
    return FALSE;
}

HWND visibleWindowOf(DWORD pid, const wchar_t* cls) {
    WindowSearch search{pid, cls, nullptr};
    EnumWindows(matchWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND anyWindowOfClass(const wchar_t* cls) {
    return FindWindowExW(nullptr, nullptr, cls, nullptr);
}

bool isBlack(COLORREF c) {
    return c != CLR_INVALID && GetRValue(c) <= kBlackTolerance && GetGValue(c) <= kBlackTolerance &&
           GetBValue(c) <= kBlackTolerance;
}

// The points of a window rectangle that are looked at: the centre and the centres of its quarters.
std::vector<POINT> probePoints(const RECT& r) {
    const LONG w = r.right - r.left, h = r.bottom - r.top;
    return {{r.left + w / 2, r.top + h / 2},
            {r.left + w / 4, r.top + h / 4},
            {r.left + w * 3 / 4, r.top + h / 4},
            {r.left + w / 4, r.top + h * 3 / 4},
            {r.left + w * 3 / 4, r.top + h * 3 / 4}};
}

// One screen DC for the whole program: under Wine, GetDC(nullptr) + GetPixel + ReleaseDC has been
// seen to take 0.3 to 100 ms a time, where GetPixel on a DC kept open takes about 0.04 ms.
HDC screenDc() {
    static HDC screen = GetDC(nullptr);
    return screen;
}

// Whether the screen shows something other than black at one of the points.
bool screenShowsContent(const std::vector<POINT>& points) {
    for (const POINT& p : points)
        if (!isBlack(GetPixel(screenDc(), p.x, p.y))) return true;
    return false;
}

// The file this program's standard error goes to. Wine hands a child process the Unix standard
// error of its parent whatever STARTUPINFO says, so the targets' trace lines land here too.
class TraceFile {
public:
    explicit TraceFile(const std::wstring& path)
        : file_(CreateFileW(path.c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0,
                            nullptr)) {}
    ~TraceFile() {
        if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
    }
    TraceFile(const TraceFile&) = delete;
    TraceFile& operator=(const TraceFile&) = delete;

    bool isOpen() const { return file_ != INVALID_HANDLE_VALUE; }

    LONGLONG size() const {
        LARGE_INTEGER size = {};
        GetFileSizeEx(file_, &size);
        return size.QuadPart;
    }

    std::string read(LONGLONG from, LONGLONG to) const {
        std::string text;
        if (to <= from) return text;
        LARGE_INTEGER start;
        start.QuadPart = from;
        SetFilePointerEx(file_, start, nullptr, FILE_BEGIN);
        text.resize(static_cast<size_t>(to - from));
        DWORD got = 0;
        ReadFile(file_, text.data(), static_cast<DWORD>(text.size()), &got, nullptr);
        text.resize(got);
        return text;
    }

private:
    HANDLE file_;
};

// Follows the trace file for wined3d's present lines. Wine prints one about every 1.5 s, with the
// frames since the previous one divided by the time since it; a line's frame count is then its
// rate times the time since the previous line, as seen by polling the file every few milliseconds.
class PresentLines {
public:
    explicit PresentLines(const TraceFile& trace) : trace_(trace), offset_(trace.size()) {}

    // Waits for the next present line; returns its rate, or nullopt after timeoutSeconds.
    std::optional<double> next(double timeoutSeconds, LARGE_INTEGER& when) {
        const LARGE_INTEGER start = now();
        for (;;) {
            const LONGLONG size = trace_.size();
            if (size > offset_) {
                pending_ += trace_.read(offset_, size);
                offset_ = size;
            }
            size_t eol;
            while ((eol = pending_.find('\n')) != std::string::npos) {
                const std::string line = pending_.substr(0, eol);
                pending_.erase(0, eol + 1);
                const size_t at = line.find("@ approx ");
                if (line.find("wined3d_cs_exec_present") == std::string::npos || at == std::string::npos)
                    continue;
                when = now();
                return std::strtod(line.c_str() + at + 9, nullptr);
            }
            if (seconds(start, now()) > timeoutSeconds) return std::nullopt;
            Sleep(2);
        }
    }

private:
    const TraceFile& trace_;
    LONGLONG offset_;
    std::string pending_;
};

void sleepUntil(LARGE_INTEGER start, double offsetSeconds) {
    for (;;) {
        const double left = offsetSeconds - seconds(start, now());
        if (left <= 0) return;
        Sleep(static_cast<DWORD>(std::min(left * 1000.0, 50.0)) + 1);
    }
}

void closeTarget(HWND window, const PROCESS_INFORMATION& pi) {
    if (window) PostMessageW(window, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(pi.hProcess, 15000) != WAIT_OBJECT_0) {
        TerminateProcess(pi.hProcess, 1);
        WaitForSingleObject(pi.hProcess, 5000);
    }
}

Run measure(const Target& target, TraceFile& trace, double measureSeconds) {
    Run run;
    // A window left over from an earlier run would be found instead of the new one's.
    for (int i = 0; i < 100 && anyWindowOfClass(target.windowClass); ++i) Sleep(50);
    if (anyWindowOfClass(target.windowClass)) {
        run.error = "a window of the target's class is already open";
        return run;
    }

    // And the screen must be black where the new window will be: the work-area centre is the
    // centre of both targets' windows.
    RECT work = {};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    const std::vector<POINT> centre = {{(work.left + work.right) / 2, (work.top + work.bottom) / 2}};
    for (int i = 0; i < 100 && screenShowsContent(centre); ++i) Sleep(20);
    if (screenShowsContent(centre)) {
        run.error = "the screen is not black where the window will be";
        return run;
    }

    SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
    HANDLE nul = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             &inherit, OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = nul;
    si.hStdOutput = nul;
    si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    std::wstring commandLine = L"\"" + target.exe + L"\"";
    std::wstring folder = target.exe.substr(0, target.exe.find_last_of(L"\\/"));
    PROCESS_INFORMATION pi = {};
    const std::vector<std::wstring> before = linuxProcessIds();
    const LARGE_INTEGER start = now();
    const BOOL created = CreateProcessW(target.exe.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0,
                                        nullptr, folder.c_str(), &si, &pi);
    if (nul != INVALID_HANDLE_VALUE) CloseHandle(nul);
    if (!created) {
        run.error = "CreateProcessW failed, error " + std::to_string(GetLastError());
        return run;
    }

    HWND window = nullptr;
    for (;;) {
        if (WaitForSingleObject(pi.hProcess, 0) == WAIT_OBJECT_0) {
            run.error = "the process exited before its first frame";
            break;
        }
        if (seconds(start, now()) > kStartTimeoutSeconds) {
            run.error = "no frame on screen within the time limit";
            break;
        }
        if (!window) {
            window = visibleWindowOf(pi.dwProcessId, target.windowClass);
            if (window) run.windowMs = seconds(start, now()) * 1000.0;
        }
        if (window) {
            RECT r = {};
            GetWindowRect(window, &r);
            if (screenShowsContent(probePoints(r))) {
                run.firstFrameMs = seconds(start, now()) * 1000.0;
                break;
            }
        }
        Sleep(1);
    }

    if (run.error.empty() && target.countsFrames) {
        DWORD_PTR presented = 0;
        SendMessageTimeoutW(window, kFirstPresentMessage, 0, 0, SMTO_ABORTIFHUNG, 2000, &presented);
        LARGE_INTEGER at;
        at.QuadPart = static_cast<LONGLONG>(presented);
        if (presented) run.firstPresentMs = seconds(start, at) * 1000.0;
    }
    if (run.error.empty()) {
        const LARGE_INTEGER firstFrame = now();
        sleepUntil(firstFrame, kSettleSeconds);
        const std::vector<LinuxProcess> processes = newLinuxProcessesOf(before, target.exe);
        if (processes.size() != 1) {
            run.error = processes.empty() ? "the target's Linux process was not found under Z:\\proc"
                                          : "more than one Linux process looks like the target";
        } else if (processes[0].llvmpipeThreads != llvmpipeThreads) {
            run.error = "the target does not see the same LP_NUM_THREADS as this program";
        }

        // The interval runs from one present line to a later one, so the lines in between count its
        // frames exactly.
        PresentLines lines(trace);
        LARGE_INTEGER t0 = {}, t1 = {};
        double cpu0 = 0, cpu1 = 0, frames = 0;
        DWORD_PTR counted0 = 0, counted1 = 0;
        if (run.error.empty() && lines.next(kLineTimeoutSeconds, t0)) {
            cpu0 = linuxCpuSeconds(processes);
            if (target.countsFrames)
                SendMessageTimeoutW(window, kFrameCountMessage, 0, 0, SMTO_ABORTIFHUNG, 2000, &counted0);
            LARGE_INTEGER previous = t0;
            for (;;) {
                LARGE_INTEGER when;
                const std::optional<double> fps = lines.next(kLineTimeoutSeconds, when);
                if (!fps) break;
                frames += *fps * seconds(previous, when);
                previous = when;
                if (seconds(t0, when) >= measureSeconds - 0.25) {
                    t1 = when;
                    cpu1 = linuxCpuSeconds(processes);
                    if (target.countsFrames)
                        SendMessageTimeoutW(window, kFrameCountMessage, 0, 0, SMTO_ABORTIFHUNG, 2000,
                                            &counted1);
                    break;
                }
            }
        }
        if (run.error.empty() && t1.QuadPart == 0) {
            run.error = "too few fps lines from Wine's trace (is WINEDEBUG honoured?)";
        } else if (run.error.empty()) {
            const double interval = seconds(t0, t1);
            run.traceFps = frames / interval;
            run.cpuMsPerFrame = (cpu1 - cpu0) * 1000.0 / frames;
            run.cpuPerSecond = (cpu1 - cpu0) / interval;
            if (target.countsFrames) run.selfFps = static_cast<double>(counted1 - counted0) / interval;
            run.ok = true;
        }
    }

    closeTarget(window, pi);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return run;
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double minimum(const std::vector<double>& v) {
    return v.empty() ? 0 : *std::min_element(v.begin(), v.end());
}

struct Summary {
    std::vector<double> firstFrame, cpuPerFrame, cpuPerSecond, fps, selfFps, firstPresent;
    int failed = 0;
};

std::wstring folderOfThisProgram() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring p = path;
    return p.substr(0, p.find_last_of(L"\\/"));
}

std::wstring widen(const char* s) {
    std::wstring w;
    const int n = MultiByteToWideChar(CP_UTF8, 0, s, -1, nullptr, 0);
    if (n > 0) {
        w.resize(static_cast<size_t>(n));
        MultiByteToWideChar(CP_UTF8, 0, s, -1, w.data(), n);
        w.resize(static_cast<size_t>(n - 1));
    }
    return w;
}

bool fileExists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

} // namespace

int main(int argc, char** argv) {
    int runs = 5;
    double measureSeconds = 3.0;
    const std::wstring here = folderOfThisProgram();
    std::wstring varnholdExe = here + L"\\..\\Varnhold.exe";
    std::wstring bareExe = here + L"\\bench_bare_window.exe";
    std::wstring tracePath;
    char display[256] = {};
    GetEnvironmentVariableA("DISPLAY", display, sizeof(display));
    std::string displayNote = std::string("display ") + display;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--runs" && hasValue)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (a == "--seconds" && hasValue)
            measureSeconds = std::max(1.0, std::atof(argv[++i]));
        else if (a == "--varnhold" && hasValue)
            varnholdExe = widen(argv[++i]);
        else if (a == "--bare" && hasValue)
            bareExe = widen(argv[++i]);
        else if (a == "--trace-file" && hasValue)
            tracePath = widen(argv[++i]);
        else if (a == "--display-note" && hasValue)
            displayNote = argv[++i];
        else {
            std::printf("usage: startup_bench --trace-file FILE [--runs N] [--seconds S] [--varnhold PATH] "
                        "[--bare PATH] [--display-note TEXT] 2>FILE\n");
            return 2;
        }
    }
    for (const std::wstring& exe : {varnholdExe, bareExe})
        if (!fileExists(exe)) {
            std::printf("startup_bench: missing %ls\n", exe.c_str());
            return 2;
        }

    // The frame rates come from the trace lines on standard error: make sure it is the file given.
    TraceFile trace(tracePath);
    bool traceOk = false;
    if (trace.isOpen()) {
        const LONGLONG before = trace.size();
        const std::string marker = "startup_bench trace check " + std::to_string(GetCurrentProcessId()) +
                                   "-" + std::to_string(now().QuadPart);
        std::fprintf(stderr, "%s\n", marker.c_str());
        std::fflush(stderr);
        traceOk = trace.read(before, trace.size()).find(marker) != std::string::npos;
    }
    if (!traceOk) {
        std::printf("startup_bench: standard error must be redirected to the --trace-file file (wine64 "
                    "startup_bench.exe --trace-file Z:/tmp/trace.txt 2>/tmp/trace.txt)\n");
        return 2;
    }

    // Wine passes WINEDEBUG from the Windows environment to a started process; the rest of its Linux
    // environment, LP_NUM_THREADS included, is this program's own.
    SetEnvironmentVariableW(L"WINEDEBUG", L"-all,trace+fps");
    char threads[32] = {};
    if (GetEnvironmentVariableA("LP_NUM_THREADS", threads, sizeof(threads)) > 0) llvmpipeThreads = threads;
    timeBeginPeriod(1);
    if (!screenDc() || GetPixel(screenDc(), 0, 0) == CLR_INVALID) {
        std::printf("startup_bench: cannot read pixels from the screen\n");
        return 1;
    }

    const Target targets[2] = {{"Varnhold.exe", varnholdExe, L"Varnhold_Window", false},
                               {"bare D3D11+ImGui", bareExe, L"VarnholdBench_Window", true}};
    Summary summary[2];

    // One untimed start of each first, so both find the prefix, the file cache and the data folder
    // in the same state; then the targets take turns.
    for (const Target& target : targets) {
        const Run warm = measure(target, trace, 1.0);
        if (!warm.ok) {
            std::printf("startup_bench: %s: %s\n", target.label, warm.error.c_str());
            return 1;
        }
    }
    for (int i = 0; i < runs; ++i) {
        for (int t = 0; t < 2; ++t) {
            const Run r = measure(targets[t], trace, measureSeconds);
            if (!r.ok) {
                ++summary[t].failed;
                std::printf("  run %d %-18s failed: %s\n", i + 1, targets[t].label, r.error.c_str());
                continue;
            }
            summary[t].firstFrame.push_back(r.firstFrameMs);
            summary[t].cpuPerFrame.push_back(r.cpuMsPerFrame);
            summary[t].cpuPerSecond.push_back(r.cpuPerSecond);
            summary[t].fps.push_back(r.traceFps);
            std::printf(
                "  run %d %-18s window shown %4.0f ms, first frame %4.0f ms, %4.0f fps, %.2f CPU ms/frame, "
                "%.2f CPU s/s",
                i + 1, targets[t].label, r.windowMs, r.firstFrameMs, r.traceFps, r.cpuMsPerFrame,
                r.cpuPerSecond);
            if (targets[t].countsFrames) {
                summary[t].selfFps.push_back(r.selfFps);
                summary[t].firstPresent.push_back(r.firstPresentMs);
                std::printf(" (own figures: first Present returned at %.0f ms, %.0f fps)", r.firstPresentMs,
                            r.selfFps);
            }
            std::printf("\n");
            std::fflush(stdout);
        }
    }
    timeEndPeriod(1);

    std::printf("\nstartup benchmark (Wine, %s, %s), %d runs each, %.0f s measured per run\n",
                displayNote.c_str(),
                llvmpipeThreads ? ("LP_NUM_THREADS=" + *llvmpipeThreads).c_str() : "LP_NUM_THREADS unset",
                runs, measureSeconds);
    std::printf("                      first frame ms (median/min)   CPU ms per frame (median)   fps     "
                "CPU s per s (median)\n");
    for (int t = 0; t < 2; ++t) {
        const Summary& s = summary[t];
        if (s.firstFrame.empty()) {
            std::printf("%-22s no successful run\n", targets[t].label);
            continue;
        }
        char frame[64];
        std::snprintf(frame, sizeof(frame), "%.0f / %.0f", median(s.firstFrame), minimum(s.firstFrame));
        std::printf("%-22s%-30s%-28.2f%-8.0f%.2f\n", targets[t].label, frame, median(s.cpuPerFrame),
                    median(s.fps), median(s.cpuPerSecond));
    }
    if (!summary[0].firstFrame.empty() && !summary[1].firstFrame.empty()) {
        std::printf("%-22s%-30.2f%.2f\n", "ratio Varnhold/bare",
                    median(summary[0].firstFrame) / median(summary[1].firstFrame),
                    median(summary[0].cpuPerFrame) / median(summary[1].cpuPerFrame));
    }
    if (!summary[1].selfFps.empty())
        std::printf(
            "check, bare window's own figures (median): first Present returned at %.0f ms, seen on screen "
            "at %.0f ms; %.0f fps counted, %.0f fps from Wine's trace\n",
            median(summary[1].firstPresent), median(summary[1].firstFrame), median(summary[1].selfFps),
            median(summary[1].fps));
    const int failed = summary[0].failed + summary[1].failed;
    if (failed) std::printf("%d run(s) failed\n", failed);
    return failed ? 1 : 0;
}
