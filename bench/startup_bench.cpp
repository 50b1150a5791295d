// Start-up benchmark: time from process start to the first presented frame, and CPU time per
// frame, for Varnhold.exe and for bench_bare_window.exe (a bare Win32 + D3D11 + Dear ImGui window),
// measured the same way in the same invocation, several runs each, taking turns. It prints
// figures and asserts nothing. Run it through scripts/bench, or under Wine by hand:
//
//   LP_NUM_THREADS=2 wine64 startup_bench.exe --trace-file Z:/tmp/t.txt [--runs N] [--close-runs N]
//       [--seconds S] [--minimised-seconds S] [--still-seconds S] [--memory-seconds S] [--varnhold PATH]
//       [--bare PATH]
//       [--display-note TEXT] 2>/tmp/t.txt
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
//
// Minimised: after the timed runs Varnhold is started once more, minimised from here
// (ShowWindowAsync SW_MINIMIZE, then IsIconic must hold) and left so for --minimised-seconds (5
// unless told; 0 skips it). A minimised window draws nothing and its loop sleeps 50 ms a pass, so
// the CPU time of its Linux process over that interval should be close to nothing; it is read per
// thread from schedstat, to the nanosecond, and set against the CPU seconds per second of the
// shown window in the timed runs. (Wine's fps trace is no help here: it showed no presents from a
// minimised window even for the bare window, which renders on when minimised at about 1.5 CPU s
// per s; for the same reason that window is no reference.)
//
// Close: --close-runs times (5 unless told; 0 skips it) each, Varnhold is started, shown for 2 s
// after its first frame and closed by a click on its close button (SetCursorPos, then SendInput),
// Varnhold again closed by WM_CLOSE (what Alt+F4 and the taskbar's "Close window" send), and the
// bare window closed by WM_CLOSE. From the request, the benchmark polls about every millisecond:
// the window is gone when the five points of its rectangle are black again (by the screen alone:
// under Wine a window being hidden reads as not visible at once while its content stays on the
// screen), and the process has ended when its handle is signalled and its Linux process is gone
// or a zombie. The figures are the medians, the bare window's WM_CLOSE the reference of both ways.
//
// Every run ends its target the same way: WM_CLOSE (or the close run's own request), then a wait
// for the Windows and the Linux process; a target still running 10 s after the request has
// outlived its close: the run fails with that time, and the target is ended for sure
// (TerminateProcess, then SIGKILL through /bin/kill for a Linux process that still runs, then a
// wait for its place on the screen to turn black), so that the next run starts on a clean screen.
// A target that crashed (Wine then starts its debugger, whose dialog would stay on the screen) fails
// its run, and the debugger is ended too.
//
// Still: then Varnhold is started once more with Windows' "Show animations in Windows" switched off
// in the prefix (SPI_SETCLIENTAREAANIMATION, put back as it was afterwards) and left shown and
// untouched for --still-seconds (5 unless told; 0 skips it). Its scene stands still and its loop
// draws only when something changed (a sampling step, a job result), so its CPU time per second,
// read like the minimised window's, is set against the shown window's with the animations on.
//
// Working set: after the timed runs, each target is started once more and left on its first page
// (Varnhold's dashboard, live) for --memory-seconds (60 unless told; 0 skips it); then its working
// set is read three ways: GetProcessMemoryInfo (what Task Manager shows; under Wine the resident
// size of the Linux process), the Linux process's VmRSS with its anonymous, file and shared
// parts, and a breakdown of that resident memory by owner. The breakdown walks the target's
// Windows regions with VirtualQueryEx (images by module, private and mapped allocations) and lays
// /proc/<pid>/smaps over them (resident kB per Linux mapping, shared among the Windows regions it
// overlaps by their share of its size); resident memory outside every Windows region belongs to
// the Unix side (Wine's own libraries, Mesa and LLVM, their malloc arenas). The two targets'
// breakdowns are printed side by side, largest difference first.
#include <windows.h>

#include "bench_result.h"

#include <psapi.h>

#include <timeapi.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <map>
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
constexpr double kShownBeforeCloseSeconds =
    2.0; // a close run closes the window this long after its first frame
// A target whose process (the Linux one included) still runs this long after it was asked to close
// has outlived its close: the run fails and the target is ended for sure.
constexpr double kCloseLimitSeconds = 10.0;
constexpr double kForcedEndSeconds = 5.0; // how long each step of a forced end may take

// LP_NUM_THREADS of this program's environment, which the targets inherit on the Linux side.
std::optional<std::string> llvmpipeThreads;

struct Target {
    const char* label;
    std::wstring exe;
    const wchar_t* windowClass;
    bool countsFrames;
};

// The figures of a minimised window.
struct MinimisedFigures {
    double cpuPerSecond = 0; // CPU seconds per wall second, every thread of the process
    double seconds = 0;      // the measured interval
};

// How a close run asks the target to close: a click on its close button (Varnhold only), or
// WM_CLOSE, which Alt+F4, the taskbar's "Close window" and the run script's close hint all send.
enum class CloseWay { Button, Message };

// The figures of one close, from the moment the close was asked for.
struct CloseFigures {
    double goneMs = 0; // the window is no longer on the screen: black at every probe point
    double exitMs = 0; // the process has ended, its Linux process included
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

// The run time of every thread of Linux processes, in seconds, from /proc/<pid>/task/<tid>/schedstat
// (nanoseconds): finer than the 10 ms steps of /proc/<pid>/stat, for intervals in which a process
// does almost nothing. Threads that end during the interval take their time with them.
double linuxTaskCpuSeconds(const std::vector<LinuxProcess>& processes) {
    double total = 0;
    for (const LinuxProcess& process : processes) {
        const std::wstring tasks = L"Z:\\proc\\" + process.pid + L"\\task";
        WIN32_FIND_DATAW data;
        HANDLE find = FindFirstFileW((tasks + L"\\*").c_str(), &data);
        if (find == INVALID_HANDLE_VALUE) continue;
        do {
            if (data.cFileName[0] == L'.') continue;
            const std::string schedstat = readWholeFile(tasks + L"\\" + data.cFileName + L"\\schedstat");
            total += std::strtod(schedstat.c_str(), nullptr) / 1e9;
        } while (FindNextFileW(find, &data));
        FindClose(find);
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

// ---- Working set ----

struct MemoryFigures {
    bool ok = false;
    std::string error;
    double workingSetMB = 0;     // GetProcessMemoryInfo
    double peakWorkingSetMB = 0; // GetProcessMemoryInfo
    double privateMB = 0;        // GetProcessMemoryInfo, PrivateUsage (committed private)
    double rssMB = 0, rssAnonMB = 0, rssFileMB = 0, rssShmemMB = 0; // /proc/<pid>/status
    int linuxThreads = 0;
    std::map<std::string, double> residentMB; // by owner, from the breakdown
};

double statusFieldMB(const std::string& status, const char* name) {
    const size_t at = status.find(std::string("\n") + name + ":");
    if (at == std::string::npos) return 0;
    return std::strtod(status.c_str() + at + std::strlen(name) + 2, nullptr) / 1024.0;
}

int countEntries(const std::wstring& folder) {
    int n = 0;
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return 0;
    do n += data.cFileName[0] != L'.';
    while (FindNextFileW(find, &data));
    FindClose(find);
    return n;
}

std::string narrow(const std::wstring& w) {
    std::string s;
    for (wchar_t c : w) s += static_cast<char>(c < 128 ? c : '?');
    return s;
}

std::string baseNameOf(const std::string& path) {
    const size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// One committed Windows region of the target, with its owner's name in the breakdown.
struct WindowsRegion {
    std::uint64_t begin, end;
    std::string owner;
};

std::vector<WindowsRegion> windowsRegionsOf(HANDLE process) {
    std::vector<WindowsRegion> regions;
    std::map<std::uint64_t, std::string> imageNames; // by allocation base
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    auto* at = static_cast<char*>(info.lpMinimumApplicationAddress);
    auto* const end = static_cast<char*>(info.lpMaximumApplicationAddress);
    MEMORY_BASIC_INFORMATION m;
    while (at < end && VirtualQueryEx(process, at, &m, sizeof(m)) == sizeof(m)) {
        const auto begin = reinterpret_cast<std::uint64_t>(m.BaseAddress);
        const std::uint64_t stop = begin + m.RegionSize;
        if (m.State == MEM_COMMIT) {
            std::string owner;
            const auto base = reinterpret_cast<std::uint64_t>(m.AllocationBase);
            if (m.Type == MEM_IMAGE) {
                auto found = imageNames.find(base);
                if (found == imageNames.end()) {
                    wchar_t name[MAX_PATH] = {};
                    const DWORD n = GetMappedFileNameW(process, m.AllocationBase, name, MAX_PATH);
                    found = imageNames.emplace(base, baseNameOf(narrow(std::wstring(name, n)))).first;
                }
                owner = "image " + (found->second.empty() ? std::string("?") : found->second);
                // A module's sections that are neither code nor its data read at run time: under
                // Wine an image whose file alignment is below a page is read into memory whole,
                // debug sections included.
                if (m.Protect == PAGE_READONLY) owner += " (read-only sections)";
            } else if (m.Type == MEM_MAPPED) {
                wchar_t name[MAX_PATH] = {};
                const DWORD n = GetMappedFileNameW(process, m.BaseAddress, name, MAX_PATH);
                owner =
                    "mapped " + (n ? baseNameOf(narrow(std::wstring(name, n))) : std::string("(no file)"));
            } else {
                owner = "windows private (heaps, stacks, VirtualAlloc)";
            }
            regions.push_back({begin, stop, owner});
        }
        if (stop <= reinterpret_cast<std::uint64_t>(at)) break;
        at = reinterpret_cast<char*>(stop);
    }
    return regions;
}

// Resident kB of the Linux process by owner: Windows regions first, the Unix side for the rest.
std::map<std::string, double> residentByOwner(HANDLE process, const std::wstring& pid) {
    std::map<std::string, double> out;
    const std::vector<WindowsRegion> regions = windowsRegionsOf(process);
    const std::string smaps = readWholeFile(L"Z:\\proc\\" + pid + L"\\smaps");
    std::uint64_t begin = 0, end = 0;
    std::string path;
    auto flush = [&](double rssKb) {
        if (rssKb <= 0 || end <= begin) return;
        const double size = static_cast<double>(end - begin);
        double inside = 0;
        // Regions are sorted by address: find the first that ends after `begin`.
        auto it = std::lower_bound(regions.begin(), regions.end(), begin,
                                   [](const WindowsRegion& r, std::uint64_t a) { return r.end <= a; });
        for (; it != regions.end() && it->begin < end; ++it) {
            const std::uint64_t lo = std::max(begin, it->begin), hi = std::min(end, it->end);
            if (hi <= lo) continue;
            const double share = rssKb * static_cast<double>(hi - lo) / size;
            out[it->owner] += share / 1024.0;
            inside += share;
        }
        if (rssKb - inside > 0.5) {
            std::string owner;
            if (path.empty())
                owner = "unix anonymous (malloc arenas, Mesa/llvmpipe buffers)";
            else if (path == "[heap]")
                owner = "unix [heap]";
            else if (path[0] == '[')
                owner = "unix " + path;
            else
                owner = "unix file " + baseNameOf(path);
            out[owner] += (rssKb - inside) / 1024.0;
        }
    };
    double rssKb = 0;
    size_t pos = 0;
    while (pos < smaps.size()) {
        size_t eol = smaps.find('\n', pos);
        if (eol == std::string::npos) eol = smaps.size();
        const std::string line = smaps.substr(pos, eol - pos);
        pos = eol + 1;
        // A mapping's first line: "start-end perms offset dev inode   path".
        const size_t dash = line.find('-');
        const size_t space = line.find(' ');
        if (dash != std::string::npos && space != std::string::npos && dash < space &&
            line.find_first_not_of("0123456789abcdef") == dash) {
            flush(rssKb);
            rssKb = 0;
            begin = std::strtoull(line.c_str(), nullptr, 16);
            end = std::strtoull(line.c_str() + dash + 1, nullptr, 16);
            // The path begins after five fields.
            size_t p = space;
            for (int field = 0; field < 4 && p != std::string::npos; ++field) {
                p = line.find_first_not_of(' ', p);
                if (p != std::string::npos) p = line.find(' ', p);
            }
            path.clear();
            if (p != std::string::npos) {
                p = line.find_first_not_of(' ', p);
                if (p != std::string::npos) path = line.substr(p);
            }
        } else if (line.rfind("Rss:", 0) == 0) {
            rssKb = std::strtod(line.c_str() + 4, nullptr);
        }
    }
    flush(rssKb);
    return out;
}

// Megabytes of an image file's debug sections (discardable sections other than .reloc), which Wine
// reads into memory with the image when its file alignment is below a page: the unstripped build
// carries them, the shipped (stripped) copy does not. 0 when the file cannot be read.
double debugSectionsMB(const std::wstring& exe) {
    HANDLE file = CreateFileW(exe.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 0;
    std::string head(65536, '\0');
    DWORD got = 0;
    ReadFile(file, head.data(), static_cast<DWORD>(head.size()), &got, nullptr);
    CloseHandle(file);
    head.resize(got);
    auto u16 = [&](size_t at) -> unsigned {
        return at + 2 <= head.size()
                   ? static_cast<unsigned char>(head[at]) | static_cast<unsigned char>(head[at + 1]) << 8
                   : 0;
    };
    auto u32 = [&](size_t at) -> std::uint32_t {
        return u16(at) | static_cast<std::uint32_t>(u16(at + 2)) << 16;
    };
    const size_t pe = u32(0x3c);
    if (head.size() < pe + 24 || head.compare(pe, 4, std::string("PE\0\0", 4)) != 0) return 0;
    const unsigned sections = u16(pe + 6);
    const size_t table = pe + 24 + u16(pe + 20);
    double bytes = 0;
    for (unsigned i = 0; i < sections && table + 40 * (i + 1) <= head.size(); ++i) {
        const size_t at = table + 40 * i;
        const std::string name = head.substr(at, 8).c_str();
        if ((u32(at + 36) & IMAGE_SCN_MEM_DISCARDABLE) && name != ".reloc") bytes += u32(at + 8);
    }
    return bytes / 1048576.0;
}

MemoryFigures readMemory(HANDLE process, const std::wstring& pid) {
    MemoryFigures f;
    PROCESS_MEMORY_COUNTERS_EX counters = {};
    counters.cb = sizeof(counters);
    if (GetProcessMemoryInfo(process, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                             sizeof(counters))) {
        f.workingSetMB = static_cast<double>(counters.WorkingSetSize) / 1048576.0;
        f.peakWorkingSetMB = static_cast<double>(counters.PeakWorkingSetSize) / 1048576.0;
        f.privateMB = static_cast<double>(counters.PrivateUsage) / 1048576.0;
    }
    const std::string status = "\n" + readWholeFile(L"Z:\\proc\\" + pid + L"\\status");
    f.rssMB = statusFieldMB(status, "VmRSS");
    f.rssAnonMB = statusFieldMB(status, "RssAnon");
    f.rssFileMB = statusFieldMB(status, "RssFile");
    f.rssShmemMB = statusFieldMB(status, "RssShmem");
    f.linuxThreads = countEntries(L"Z:\\proc\\" + pid + L"\\task");
    f.residentMB = residentByOwner(process, pid);
    f.ok = f.workingSetMB > 0 || f.rssMB > 0;
    if (!f.ok) f.error = "no memory figures could be read";
    return f;
}

void sleepUntil(LARGE_INTEGER start, double offsetSeconds) {
    for (;;) {
        const double left = offsetSeconds - seconds(start, now());
        if (left <= 0) return;
        Sleep(static_cast<DWORD>(std::min(left * 1000.0, 50.0)) + 1);
    }
}

// Varnhold's settings file with the first-run wizard marked as done while it lives: the wizard is
// modal and would keep a click off the close button. The file is put back as it was afterwards
// (the key as it was, or no key, or no file), so the other runs see the program as before.
class FirstRunDone {
public:
    FirstRunDone() {
        wchar_t appData[MAX_PATH] = {};
        const DWORD n = GetEnvironmentVariableW(L"APPDATA", appData, MAX_PATH);
        if (n == 0 || n >= MAX_PATH) return;
        const std::wstring folder = std::wstring(appData, n) + L"\\Varnhold";
        CreateDirectoryW(folder.c_str(), nullptr);
        path_ = folder + L"\\settings.ini";
        fileExisted_ = GetFileAttributesW(path_.c_str()) != INVALID_FILE_ATTRIBUTES;
        wchar_t old[64] = {};
        GetPrivateProfileStringW(kSection, kKey, kAbsent, old, 64, path_.c_str());
        old_ = old;
        WritePrivateProfileStringW(kSection, kKey, L"0", path_.c_str());
    }
    ~FirstRunDone() {
        if (path_.empty()) return;
        if (!fileExisted_) {
            DeleteFileW(path_.c_str());
            return;
        }
        WritePrivateProfileStringW(kSection, kKey, old_ == kAbsent ? nullptr : old_.c_str(), path_.c_str());
    }
    FirstRunDone(const FirstRunDone&) = delete;
    FirstRunDone& operator=(const FirstRunDone&) = delete;

private:
    static constexpr const wchar_t* kSection = L"Varnhold";
    static constexpr const wchar_t* kKey = L"firstrun";
    static constexpr const wchar_t* kAbsent = L"(absent)";
    std::wstring path_;
    bool fileExisted_ = false;
    std::wstring old_;
};

// Whether a Linux process has ended: its /proc entry is gone or it is a zombie.
bool linuxProcessEnded(const LinuxProcess& process) {
    const std::string stat = readWholeFile(L"Z:\\proc\\" + process.pid + L"\\stat");
    const size_t close = stat.rfind(')');
    if (close == std::string::npos || close + 2 >= stat.size()) return true;
    return stat[close + 2] == 'Z' || stat[close + 2] == 'X';
}

// Whether the target has ended: its Windows process, and every Linux process that belongs to it.
bool targetEnded(const PROCESS_INFORMATION& pi, const std::vector<LinuxProcess>& processes) {
    if (WaitForSingleObject(pi.hProcess, 0) != WAIT_OBJECT_0) return false;
    return std::all_of(processes.begin(), processes.end(), linuxProcessEnded);
}

// Waits up to `limitSeconds` for the target to end; true when it did.
bool waitForEnd(const PROCESS_INFORMATION& pi, const std::vector<LinuxProcess>& processes,
                double limitSeconds) {
    const LARGE_INTEGER start = now();
    while (!targetEnded(pi, processes)) {
        if (seconds(start, now()) > limitSeconds) return false;
        Sleep(5);
    }
    return true;
}

// Sends SIGKILL to a Linux process through /bin/kill, which Wine starts as a Unix program (it hands
// back no process handle for one).
void killLinuxProcess(const LinuxProcess& process) {
    std::wstring commandLine = L"/bin/kill -KILL " + process.pid;
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    if (CreateProcessW(L"Z:\\bin\\kill", commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                       &si, &pi)) {
        if (pi.hThread) CloseHandle(pi.hThread);
        if (pi.hProcess) CloseHandle(pi.hProcess);
    }
}

// Ends the target for sure: TerminateProcess, then SIGKILL for each of its Linux processes that
// still runs (a Wine process can outlive the end of its Windows side and keep its window on the
// screen), then waits for the window's place on the screen to turn black again. Returns what it
// had to do, for the run's report.
std::string forceEnd(const PROCESS_INFORMATION& pi, const std::vector<LinuxProcess>& processes,
                     const std::vector<POINT>& windowPoints) {
    std::string done = "ended with TerminateProcess";
    TerminateProcess(pi.hProcess, 1);
    if (!waitForEnd(pi, processes, kForcedEndSeconds)) {
        for (const LinuxProcess& process : processes)
            if (!linuxProcessEnded(process)) killLinuxProcess(process);
        done += " and SIGKILL";
        if (!waitForEnd(pi, processes, kForcedEndSeconds)) done += ", and it still runs";
    }
    const LARGE_INTEGER start = now();
    while (!windowPoints.empty() && screenShowsContent(windowPoints) &&
           seconds(start, now()) < kForcedEndSeconds)
        Sleep(20);
    if (!windowPoints.empty() && screenShowsContent(windowPoints))
        done += "; its window's place is not black";
    return done;
}

// Wine starts its debugger for a process that crashed, and the debugger's dialog stays on the
// screen: every Wine debugger started since `before` is ended (SIGKILL), and the screen is awaited
// black at `points`. Returns what was found, for the run's report; empty when there was none.
std::string endDebuggers(const std::vector<std::wstring>& before, const std::vector<POINT>& points) {
    const std::vector<LinuxProcess> debuggers = newLinuxProcessesOf(before, L"winedbg.exe");
    if (debuggers.empty()) return {};
    for (const LinuxProcess& debugger : debuggers) killLinuxProcess(debugger);
    const LARGE_INTEGER start = now();
    while (screenShowsContent(points) && seconds(start, now()) < kForcedEndSeconds) Sleep(20);
    return "the target crashed: Wine started its debugger, which was ended";
}

// Asks the target to close (WM_CLOSE) unless `alreadyAsked` holds the time it was asked, and
// waits for it to end, Linux side included. A target that outlives its close by more than the
// limit is ended for sure. Returns an empty text when it ended by itself, else what happened.
std::string endTarget(HWND window, const PROCESS_INFORMATION& pi, const std::vector<LinuxProcess>& processes,
                      const LARGE_INTEGER* alreadyAsked = nullptr) {
    std::vector<POINT> points;
    if (window) {
        RECT r = {};
        if (GetWindowRect(window, &r)) points = probePoints(r);
    }
    LARGE_INTEGER asked = alreadyAsked ? *alreadyAsked : now();
    if (!alreadyAsked && window) PostMessageW(window, WM_CLOSE, 0, 0);
    const double left = kCloseLimitSeconds - seconds(asked, now());
    if (waitForEnd(pi, processes, std::max(0.0, left))) return {};
    char text[128];
    std::snprintf(text, sizeof(text), "the target outlived its close: still running %.1f s after it, ",
                  seconds(asked, now()));
    return text + forceEnd(pi, processes, points);
}

// Closes the target the given way and times it: the window gone from the screen and the process
// ended. Empty text when it ended within the limit, else what went wrong (the target is then
// ended for sure).
std::string measureClose(HWND window, const PROCESS_INFORMATION& pi,
                         const std::vector<LinuxProcess>& processes, CloseWay way, CloseFigures& figures) {
    RECT r = {};
    GetWindowRect(window, &r);
    const std::vector<POINT> points = probePoints(r);
    LARGE_INTEGER asked;
    if (way == CloseWay::Button) {
        // The close button: 34 x 28 at 12 from the top and right edges, at the window's scale.
        const double scale = (r.right - r.left) / 980.0;
        SetCursorPos(r.left + static_cast<int>(std::lround((r.right - r.left) - (12 + 17) * scale)),
                     r.top + static_cast<int>(std::lround((12 + 14) * scale)));
        sleepUntil(now(), 0.3); // frames see the mouse over the button before it is pressed
        INPUT click[2] = {};
        click[0].type = click[1].type = INPUT_MOUSE;
        click[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
        click[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
        asked = now();
        SendInput(2, click, sizeof(INPUT));
    } else {
        asked = now();
        PostMessageW(window, WM_CLOSE, 0, 0);
    }
    bool gone = false;
    for (;;) {
        const double t = seconds(asked, now());
        // By the screen alone: under Wine a window being hidden reads as not visible at once, while its
        // content stays on the screen until the X server has taken it away.
        if (!gone && !screenShowsContent(points)) {
            gone = true;
            figures.goneMs = t * 1000.0;
        }
        if (targetEnded(pi, processes)) {
            figures.exitMs = t * 1000.0;
            if (!gone) figures.goneMs = figures.exitMs;
            return {};
        }
        if (t > kCloseLimitSeconds) break;
        Sleep(1);
    }
    return endTarget(window, pi, processes, &asked);
}

// The target's window minimised (or, without `minimise`, left shown and untouched) for
// `measureSeconds`: its CPU time. Empty text when it went well, else what went wrong.
std::string measureMinimised(HWND window, const std::vector<LinuxProcess>& processes, double measureSeconds,
                             MinimisedFigures& figures, bool minimise = true) {
    if (minimise) {
        ShowWindowAsync(window, SW_MINIMIZE);
        const LARGE_INTEGER asked = now();
        while (!IsIconic(window) && seconds(asked, now()) < 5.0) Sleep(10);
        if (!IsIconic(window)) return "the window did not become minimised";
    }
    // Frames already under way and llvmpipe's last work settle first.
    sleepUntil(now(), kSettleSeconds);

    const LARGE_INTEGER t0 = now();
    const double cpu0 = linuxTaskCpuSeconds(processes);
    sleepUntil(t0, measureSeconds);
    const LARGE_INTEGER t1 = now();
    const double cpu1 = linuxTaskCpuSeconds(processes);
    if (minimise && !IsIconic(window)) return "the window did not stay minimised";
    if (!minimise && (IsIconic(window) || !IsWindowVisible(window))) return "the window did not stay shown";
    figures.seconds = seconds(t0, t1);
    figures.cpuPerSecond = (cpu1 - cpu0) / figures.seconds;
    return {};
}

// With `memory`, the target is left running for `memoryAfterSeconds` after its first frame and its
// memory is read instead of its frames. With `minimised`, it is minimised after its first frame
// and its CPU time is read over `measureSeconds` instead of its frames; with `minimise` false it is
// left shown for that (the still window).
// With `close`, the target is closed the way `closeWay` says after it has been shown for a while,
// and the close is timed instead of its frames.
Run measure(const Target& target, TraceFile& trace, double measureSeconds, double memoryAfterSeconds = 0,
            MemoryFigures* memory = nullptr, MinimisedFigures* minimised = nullptr,
            CloseFigures* close = nullptr, CloseWay closeWay = CloseWay::Message, bool minimise = true) {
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
    std::vector<LinuxProcess> processes; // the target's Linux process, once it is looked for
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
    bool closed = false; // the close run has ended the target
    if (run.error.empty() && close) {
        sleepUntil(now(), kShownBeforeCloseSeconds);
        processes = newLinuxProcessesOf(before, target.exe);
        if (processes.size() != 1) {
            run.error = processes.empty() ? "the target's Linux process was not found under Z:\\proc"
                                          : "more than one Linux process looks like the target";
        } else {
            run.error = measureClose(window, pi, processes, closeWay, *close);
            run.ok = run.error.empty();
            closed = true;
        }
    } else if (run.error.empty() && memory) {
        sleepUntil(now(), memoryAfterSeconds);
        processes = newLinuxProcessesOf(before, target.exe);
        if (processes.size() != 1) {
            run.error = processes.empty() ? "the target's Linux process was not found under Z:\\proc"
                                          : "more than one Linux process looks like the target";
        } else if (WaitForSingleObject(pi.hProcess, 0) == WAIT_OBJECT_0) {
            run.error = "the process exited before its memory was read";
        } else {
            *memory = readMemory(pi.hProcess, processes[0].pid);
            run.ok = memory->ok;
            if (!run.ok) run.error = memory->error;
        }
    } else if (run.error.empty() && minimised) {
        sleepUntil(now(), kSettleSeconds);
        processes = newLinuxProcessesOf(before, target.exe);
        if (processes.size() != 1) {
            run.error = processes.empty() ? "the target's Linux process was not found under Z:\\proc"
                                          : "more than one Linux process looks like the target";
        } else {
            run.error = measureMinimised(window, processes, measureSeconds, *minimised, minimise);
            run.ok = run.error.empty();
        }
    } else if (run.error.empty()) {
        const LARGE_INTEGER firstFrame = now();
        sleepUntil(firstFrame, kSettleSeconds);
        processes = newLinuxProcessesOf(before, target.exe);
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

    if (processes.empty()) processes = newLinuxProcessesOf(before, target.exe);
    const std::string ended = closed ? std::string() : endTarget(window, pi, processes);
    if (!ended.empty()) {
        run.ok = false;
        run.error = run.error.empty() ? ended : run.error + "; " + ended;
    }
    const std::string crashed = endDebuggers(before, centre);
    if (!crashed.empty()) {
        run.ok = false;
        run.error = run.error.empty() ? crashed : run.error + "; " + crashed;
    }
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

// The working-set runs: each target once, left on its first page for `memorySeconds`; the
// figures side by side and the breakdown by owner, largest difference first. The number of
// failed runs.
int reportMemory(const Target (&targets)[2], TraceFile& trace, double memorySeconds) {
    MemoryFigures memory[2];
    int failed = 0;
    for (int t = 0; t < 2; ++t) {
        const Run r = measure(targets[t], trace, 0, memorySeconds, &memory[t]);
        if (!r.ok) {
            ++failed;
            memory[t].ok = false;
            std::printf("  working set %-18s failed: %s\n", targets[t].label, r.error.c_str());
        }
    }
    std::printf("\nworking set after %.0f s on the first page (Varnhold: the dashboard, live)\n",
                memorySeconds);
    for (const Target& target : targets) {
        const double debug = debugSectionsMB(target.exe);
        if (debug >= 1.0)
            std::printf("  note: %s carries %.1f MB of debug sections, which Wine reads into memory with the "
                        "image (below: its read-only sections); the shipped, stripped copy does not\n",
                        target.label, debug);
    }
    std::printf("                      working set MB   peak MB   private MB   Linux RSS MB (anon / file / "
                "shmem)   Linux threads\n");
    for (int t = 0; t < 2; ++t) {
        const MemoryFigures& m = memory[t];
        if (!m.ok) {
            std::printf("%-22s no figures\n", targets[t].label);
            continue;
        }
        char rss[80];
        std::snprintf(rss, sizeof(rss), "%.1f (%.1f / %.1f / %.1f)", m.rssMB, m.rssAnonMB, m.rssFileMB,
                      m.rssShmemMB);
        std::printf("%-22s%-17.1f%-10.1f%-13.1f%-37s%d\n", targets[t].label, m.workingSetMB,
                    m.peakWorkingSetMB, m.privateMB, rss, m.linuxThreads);
    }
    char figure[96];
    std::snprintf(figure, sizeof(figure), "working set after %.0f s on the first page vs bare window",
                  memorySeconds);
    benchresult::print("memory.working_set", memory[0].ok ? memory[0].workingSetMB : benchresult::kNone, "MB",
                       memory[1].ok ? memory[1].workingSetMB : benchresult::kNone, "diff<40", figure);
    // Wine reports no private bytes (0): the figure only where there is one.
    if (memory[0].ok && memory[0].privateMB > 0) {
        std::snprintf(figure, sizeof(figure), "private bytes after %.0f s on the first page vs bare window",
                      memorySeconds);
        benchresult::print("memory.private", memory[0].privateMB, "MB",
                           memory[1].ok ? memory[1].privateMB : benchresult::kNone, "-", figure);
    }
    if (!memory[0].ok || !memory[1].ok) return failed;
    std::printf("%-22s%-17.1f%-10s%-13.1f%.1f\n", "Varnhold - bare",
                memory[0].workingSetMB - memory[1].workingSetMB, "",
                memory[0].privateMB - memory[1].privateMB, memory[0].rssMB - memory[1].rssMB);

    struct Row {
        std::string owner;
        double varnhold, bare;
    };
    std::vector<Row> rows;
    for (const auto& [owner, mb] : memory[0].residentMB) rows.push_back({owner, mb, 0});
    for (const auto& [owner, mb] : memory[1].residentMB) {
        auto it = std::find_if(rows.begin(), rows.end(), [&](const Row& r) { return r.owner == owner; });
        if (it == rows.end())
            rows.push_back({owner, 0, mb});
        else
            it->bare = mb;
    }
    std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        return std::abs(a.varnhold - a.bare) > std::abs(b.varnhold - b.bare);
    });
    double sum[2] = {0, 0}, rest[2] = {0, 0};
    std::printf(
        "\nresident memory by owner (Linux mappings over the Windows regions), MB, largest difference "
        "first\n");
    std::printf("  %-62s %9s %9s %9s\n", "owner", "Varnhold", "bare", "diff");
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& r = rows[i];
        sum[0] += r.varnhold;
        sum[1] += r.bare;
        if (i < 20) {
            std::printf("  %-62.62s %9.1f %9.1f %+9.1f\n", r.owner.c_str(), r.varnhold, r.bare,
                        r.varnhold - r.bare);
        } else {
            rest[0] += r.varnhold;
            rest[1] += r.bare;
        }
    }
    if (rows.size() > 20)
        std::printf("  %-62s %9.1f %9.1f %+9.1f\n", "(the other owners)", rest[0], rest[1],
                    rest[0] - rest[1]);
    std::printf("  %-62s %9.1f %9.1f %+9.1f\n", "total", sum[0], sum[1], sum[0] - sum[1]);
    return failed;
}

} // namespace

int main(int argc, char** argv) {
    int runs = 5;
    int closeRuns = 5;
    double measureSeconds = 3.0;
    double memorySeconds = 60.0;
    double minimisedSeconds = 5.0;
    double stillSeconds = 5.0;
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
        else if (a == "--close-runs" && hasValue)
            closeRuns = std::max(0, std::atoi(argv[++i]));
        else if (a == "--seconds" && hasValue)
            measureSeconds = std::max(1.0, std::atof(argv[++i]));
        else if (a == "--minimised-seconds" && hasValue)
            minimisedSeconds = std::max(0.0, std::atof(argv[++i]));
        else if (a == "--still-seconds" && hasValue)
            stillSeconds = std::max(0.0, std::atof(argv[++i]));
        else if (a == "--memory-seconds" && hasValue)
            memorySeconds = std::max(0.0, std::atof(argv[++i]));
        else if (a == "--varnhold" && hasValue)
            varnholdExe = widen(argv[++i]);
        else if (a == "--bare" && hasValue)
            bareExe = widen(argv[++i]);
        else if (a == "--trace-file" && hasValue)
            tracePath = widen(argv[++i]);
        else if (a == "--display-note" && hasValue)
            displayNote = argv[++i];
        else {
            std::printf("usage: startup_bench --trace-file FILE [--runs N] [--close-runs N] [--seconds S] "
                        "[--minimised-seconds S] [--still-seconds S] [--memory-seconds S] [--varnhold PATH] "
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
    // Varnhold once more, minimised.
    MinimisedFigures minimised;
    bool minimisedOk = false;
    if (minimisedSeconds > 0) {
        const Run r = measure(targets[0], trace, minimisedSeconds, 0, nullptr, &minimised);
        minimisedOk = r.ok;
        if (!r.ok) {
            ++summary[0].failed;
            std::printf("  minimised %-18s failed: %s\n", targets[0].label, r.error.c_str());
        }
    }
    // The close runs: Varnhold closed by its close button and by WM_CLOSE, the bare window by
    // WM_CLOSE (it has no button), taking turns.
    struct CloseKind {
        int target;
        CloseWay way;
        const char* label;
        std::vector<double> goneMs, exitMs;
        int failed = 0;
    };
    CloseKind closes[3] = {{0, CloseWay::Button, "close button", {}, {}},
                           {0, CloseWay::Message, "WM_CLOSE", {}, {}},
                           {1, CloseWay::Message, "WM_CLOSE", {}, {}}};
    if (closeRuns > 0) {
        const FirstRunDone wizardDone;
        for (int i = 0; i < closeRuns; ++i) {
            for (CloseKind& kind : closes) {
                CloseFigures figures;
                const Target& target = targets[kind.target];
                const Run r = measure(target, trace, 0, 0, nullptr, nullptr, &figures, kind.way);
                if (!r.ok) {
                    ++kind.failed;
                    std::printf("  close %d %-18s %-12s failed: %s\n", i + 1, target.label, kind.label,
                                r.error.c_str());
                    continue;
                }
                kind.goneMs.push_back(figures.goneMs);
                kind.exitMs.push_back(figures.exitMs);
                std::printf("  close %d %-18s %-12s window gone %4.0f ms, process ended %4.0f ms\n", i + 1,
                            target.label, kind.label, figures.goneMs, figures.exitMs);
                std::fflush(stdout);
            }
        }
        SetCursorPos(0, 0); // off the window's place, so that no later run starts with a hovered button
    }

    // Varnhold once more, shown and left alone with the system's animations off.
    MinimisedFigures still;
    bool stillOk = false;
    if (stillSeconds > 0) {
        BOOL animations = TRUE;
        SystemParametersInfoW(SPI_GETCLIENTAREAANIMATION, 0, &animations, 0);
        SystemParametersInfoW(SPI_SETCLIENTAREAANIMATION, 0,
                              reinterpret_cast<void*>(static_cast<UINT_PTR>(FALSE)),
                              SPIF_UPDATEINIFILE | SPIF_SENDCHANGE);
        const Run r = measure(targets[0], trace, stillSeconds, 0, nullptr, &still, nullptr, CloseWay::Message, false);
        SystemParametersInfoW(SPI_SETCLIENTAREAANIMATION, 0,
                              reinterpret_cast<void*>(static_cast<UINT_PTR>(animations)),
                              SPIF_UPDATEINIFILE | SPIF_SENDCHANGE);
        stillOk = r.ok;
        if (!r.ok) {
            ++summary[0].failed;
            std::printf("  still %-22s failed: %s\n", targets[0].label, r.error.c_str());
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
    if (minimisedOk)
        std::printf("minimised Varnhold, %.1f s measured after %.0f s: %.4f CPU s per s (shown: %.2f, median "
                    "of the runs)\n",
                    minimised.seconds, kSettleSeconds, minimised.cpuPerSecond,
                    summary[0].cpuPerSecond.empty() ? 0.0 : median(summary[0].cpuPerSecond));
    if (stillOk)
        std::printf("still Varnhold (system animations off), %.1f s measured after %.0f s: %.4f CPU s per s "
                    "(shown with animations: %.2f, median of the runs)\n",
                    still.seconds, kSettleSeconds, still.cpuPerSecond,
                    summary[0].cpuPerSecond.empty() ? 0.0 : median(summary[0].cpuPerSecond));

    auto medianOrNone = [](const std::vector<double>& v) {
        return v.empty() ? benchresult::kNone : median(v);
    };
    benchresult::print("startup.first_frame", medianOrNone(summary[0].firstFrame), "ms",
                       medianOrNone(summary[1].firstFrame), "-",
                       "start-up to the first frame on screen vs bare window, median");
    benchresult::print(
        "startup.cpu_per_frame", medianOrNone(summary[0].cpuPerFrame), "CPU_ms/frame",
        medianOrNone(summary[1].cpuPerFrame), "-",
        "CPU per frame, shown on the dashboard, vs bare window (every thread, llvmpipe's too)");
    benchresult::print("startup.cpu_per_second", medianOrNone(summary[0].cpuPerSecond), "CPU_s/s",
                       medianOrNone(summary[1].cpuPerSecond), "-", "CPU per second, shown, vs bare window");
    benchresult::print("startup.fps", medianOrNone(summary[0].fps), "fps", medianOrNone(summary[1].fps), "-",
                       "frames per second, shown, vs bare window");
    if (minimisedSeconds > 0)
        benchresult::print("minimised.cpu_per_second",
                           minimisedOk ? minimised.cpuPerSecond : benchresult::kNone, "CPU_s/s",
                           medianOrNone(summary[0].cpuPerSecond), "<0.01",
                           "CPU per second, minimised, vs the same window shown");
    if (stillSeconds > 0)
        benchresult::print("still.cpu_per_second", stillOk ? still.cpuPerSecond : benchresult::kNone,
                           "CPU_s/s", medianOrNone(summary[0].cpuPerSecond), "ratio<0.15",
                           "CPU per second, shown and still with the system's animations off, vs shown "
                           "with them on");

    if (closeRuns > 0) {
        std::printf("\nclose, %.0f s after the first frame, %d runs each (median / slowest, ms)\n",
                    kShownBeforeCloseSeconds, closeRuns);
        for (const CloseKind& kind : closes) {
            std::printf("  %-18s %-12s ", targets[kind.target].label, kind.label);
            if (kind.goneMs.empty())
                std::printf("no successful run\n");
            else
                std::printf("window gone %.0f / %.0f, process ended %.0f / %.0f\n", median(kind.goneMs),
                            *std::max_element(kind.goneMs.begin(), kind.goneMs.end()), median(kind.exitMs),
                            *std::max_element(kind.exitMs.begin(), kind.exitMs.end()));
        }
        auto medianSeconds = [](const std::vector<double>& ms) {
            return ms.empty() ? benchresult::kNone : median(ms) / 1000.0;
        };
        const CloseKind& bare = closes[2];
        benchresult::print("close.button_gone", medianSeconds(closes[0].goneMs), "s",
                           medianSeconds(bare.goneMs), "<0.5",
                           "close button to window gone, median, vs bare window's WM_CLOSE");
        benchresult::print("close.button_exit", medianSeconds(closes[0].exitMs), "s",
                           medianSeconds(bare.exitMs), "<1",
                           "close button to process exit, median, vs bare window's WM_CLOSE");
        benchresult::print("close.message_gone", medianSeconds(closes[1].goneMs), "s",
                           medianSeconds(bare.goneMs), "<0.5",
                           "WM_CLOSE to window gone, median, vs bare window");
        benchresult::print("close.message_exit", medianSeconds(closes[1].exitMs), "s",
                           medianSeconds(bare.exitMs), "<1",
                           "WM_CLOSE to process exit, median, vs bare window");
    }

    int failed = summary[0].failed + summary[1].failed;
    for (const CloseKind& kind : closes) failed += kind.failed;
    if (memorySeconds > 0) failed += reportMemory(targets, trace, memorySeconds);
    if (failed) std::printf("%d run(s) failed\n", failed);
    return failed ? 1 : 0;
}
