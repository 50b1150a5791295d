// Frame benchmark: CPU time per frame of the main frame (drawFrame with the background scene at
// 220 particles, lines, mouse links, glow and sweep on) against an empty frame (NewFrame and Render
// with nothing in between). It prints figures and asserts nothing. Run it through scripts/bench,
// or under Wine by hand:
//
//   wine64 frame_bench.exe [--frames N] [--warmup N] [--batch N] >out.txt
//
// Both frames run in headless Dear ImGui contexts the way the UI tests drive them: no window, no
// GPU, a 980 x 640 display, 1/60 s per frame, the same fonts and style (setupFontsAndStyle(1)).
// A stand-in renderer marks the font textures as uploaded after each Render, as a real backend
// would. The mouse moves along a fixed path over the whole window (no clicks), so the particles
// feel the mouse and the sidebar items see hovers.
//
// Clock: CPU time of this thread. Under Wine that is the run time in nanoseconds of this thread's
// Linux task, from /proc/<pid>/task/<tid>/schedstat read through the Z: drive, because Wine 8's
// GetThreadTimes moves in 10 ms steps and its QueryThreadCycleTime reads zero. On Windows it is
// QueryThreadCycleTime calibrated against the performance counter, or GetThreadTimes when cycle
// times are not available. Natively it is clock_gettime(CLOCK_THREAD_CPUTIME_ID). What one
// reading of the clock costs (about 12 us under Wine, a wineserver round trip) is measured at
// start and taken off every sample.
//
// Frames are timed in batches (100 frames a sample unless told otherwise); batches of the two
// kinds take turns (ABBA order) so drift in machine load falls on both. Per-frame figure of a
// sample = the batch's CPU time / its frame count; the summary gives the median and the minimum
// over the samples, and the ratio of the medians.
//
// Then the dashboard frame: drawFrame() with the dashboard drawn into the page area, in a 980 x 1280
// display so that every card is on screen (at 640 the per-core and health details cards lie below
// the fold and are not drawn), against the same empty frame and against the main frame at that
// size, whose difference is the page's own share. The dashboard draws the real monitoring model
// over a stand-in machine (the UI tests' recording fake: sixteen logical processors with their
// per-core loads, memory, disk, the names) whose loads move with every reading, so the processor
// history is live; the frame driver's sampling step runs every 0.5 s of GUI time and the reading
// itself on the job service, as in the program. The per-core card draws sixteen bars and the
// health details card its four rows with their fixes; the windows drawn are printed as a check.
//
// Then the UI thread's share of a frame on which the sampling step is due: the network model's
// step (history, the next probe and interface reading handed to the job service) and its tick,
// over the real system, with the probes on their worker threads.
#ifdef _WIN32
#include <windows.h>
#else
#include <time.h>
#endif

#include "../tests/ui/fake_cleaner_system.h"
#include "../tests/unit/fake_monitor_system.h"
#include "bench_result.h"
#include "cleaner/cleaner.h"
#include "monitor/monitor_model.h"
#include "network/network_model.h"
#include "network/network_system.h"
#include "storage/settings.h"
#include "support/jobs.h"
#include "ui/animation.h"
#include "ui/font_files.h"
#include "ui/frame.h"
#include "ui/monitor_texts.h"
#include "ui/pages/cleaner_page.h"
#include "ui/pages/dashboard_page.h"
#include "ui/shell_state.h"
#include "ui/theme.h"

#include <imgui.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr double kTargetMs = 1.0;          // the main frame, scene included, per frame
constexpr double kDashboardTargetMs = 0.5; // the dashboard frame, scene included, per frame
constexpr int kCores = 16;
constexpr int kParticles = 220;
constexpr float kWidth = 980.0f;
constexpr float kHeight = 640.0f;
// The dashboard frame's window: tall enough that every card of the page is on screen at once (at
// 640 the per-core and health details cards are below the fold and are not drawn).
constexpr float kDashboardHeight = 1280.0f;

// ---- Thread CPU clock ----

#ifndef _WIN32
// CLOCK_THREAD_CPUTIME_ID in nanoseconds; the time record's type is clock_gettime's own.
template <typename Time> std::int64_t readPosixClock(int (*read)(clockid_t, Time*)) {
    Time t{};
    read(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}
#endif

class ThreadClock {
public:
    ThreadClock() { choose(); }
    ~ThreadClock() {
#ifdef _WIN32
        if (schedstat_ != INVALID_HANDLE_VALUE) CloseHandle(schedstat_);
#endif
    }
    ThreadClock(const ThreadClock&) = delete;
    ThreadClock& operator=(const ThreadClock&) = delete;

    // Nanoseconds of CPU time this thread has used.
    std::int64_t nowNs() const {
#ifdef _WIN32
        switch (source_) {
        case Source::Schedstat:
            // The kernel brings a running task's figure up to date only when the task leaves
            // the processor; a yield does that (without it, readings lag by up to a tick).
            SwitchToThread();
            return readSchedstat();
        case Source::Cycles: {
            ULONG64 cycles = 0;
            QueryThreadCycleTime(GetCurrentThread(), &cycles);
            return static_cast<std::int64_t>(static_cast<double>(cycles) * nsPerCycle_);
        }
        case Source::ThreadTimes:
            break;
        }
        return threadTimes100ns() * 100;
#else
        return readPosixClock(&clock_gettime);
#endif
    }

    const std::string& description() const {
        return description_;
    }

    // What one reading adds to an interval: the median of back-to-back differences.
    std::int64_t readingCostNs() const {
        std::vector<std::int64_t> d;
        std::int64_t last = nowNs();
        for (int i = 0; i < 101; ++i) {
            const std::int64_t t = nowNs();
            d.push_back(t - last);
            last = t;
        }
        std::sort(d.begin(), d.end());
        return d[d.size() / 2];
    }

    // The smallest step the clock showed while the thread was busy, in nanoseconds.
    std::int64_t observedStepNs() const {
        std::int64_t last = nowNs();
        std::int64_t best = INT64_MAX;
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(60);
        int steps = 0;
        while (std::chrono::steady_clock::now() < until && steps < 50) {
            const std::int64_t t = nowNs();
            if (t != last) {
                best = std::min(best, t - last);
                last = t;
                ++steps;
            }
        }
        return best == INT64_MAX ? 0 : best;
    }

private:
#ifdef _WIN32
    enum class Source { Schedstat, Cycles, ThreadTimes };
    Source source_ = Source::ThreadTimes;
    HANDLE schedstat_ = INVALID_HANDLE_VALUE;
    double nsPerCycle_ = 0;

    static std::int64_t threadTimes100ns() {
        FILETIME created, exited, kernel, user;
        if (!GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user)) return 0;
        auto value = [](FILETIME f) {
            return static_cast<std::int64_t>((static_cast<std::uint64_t>(f.dwHighDateTime) << 32) |
                                             f.dwLowDateTime);
        };
        return value(kernel) + value(user);
    }

    // First field of a task's schedstat: its run time in nanoseconds; -1 on failure.
    static std::int64_t readSchedstat(HANDLE file) {
        char text[96];
        DWORD got = 0;
        OVERLAPPED at{}; // every read from offset 0, which makes the kernel write the line afresh
        if (!ReadFile(file, text, sizeof(text) - 1, &got, &at) || got == 0) return -1;
        text[got] = '\0';
        return std::strtoll(text, nullptr, 10);
    }
    std::int64_t readSchedstat() const {
        return readSchedstat(schedstat_);
    }

    static bool underWine() {
        const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
        return ntdll && GetProcAddress(ntdll, "wine_get_version");
    }

    // Spins for about `ms` milliseconds of wall time.
    static void spin(int ms) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < until) {}
    }

    static std::string readSmallFile(const std::wstring& path) {
        std::string text;
        HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE) return text;
        char buffer[1024];
        DWORD got = 0;
        while (text.size() < 4096 && ReadFile(file, buffer, sizeof(buffer), &got, nullptr) && got > 0)
            text.append(buffer, got);
        CloseHandle(file);
        return text;
    }

    // The numeric entries of a Z: folder such as Z:\proc.
    static std::vector<std::wstring> numericEntries(const std::wstring& folder) {
        std::vector<std::wstring> names;
        WIN32_FIND_DATAW data;
        HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &data);
        if (find == INVALID_HANDLE_VALUE) return names;
        do {
            const std::wstring name = data.cFileName;
            if (!name.empty() && name.find_first_not_of(L"0123456789") == std::wstring::npos)
                names.push_back(name);
        } while (FindNextFileW(find, &data));
        FindClose(find);
        return names;
    }

    // This thread's Linux task under Wine. A file opened by path is opened by the wineserver, so
    // /proc/thread-self would name one of its threads; instead every task of the Linux processes
    // whose command line names this program is watched while this thread spins and then sleeps:
    // this thread's task is the one that ran through the spin and not through the sleep.
    bool openOwnTask() {
        wchar_t module[MAX_PATH] = {};
        const DWORD n = GetModuleFileNameW(nullptr, module, MAX_PATH);
        std::wstring exe(module, n);
        exe = exe.substr(exe.find_last_of(L"\\/") + 1);
        std::string exeName;
        for (wchar_t c : exe) exeName += static_cast<char>(c < 128 ? std::tolower(c) : '?');

        struct Task {
            HANDLE file;
            std::int64_t start, afterSpin, afterSleep;
        };
        std::vector<Task> tasks;
        for (const std::wstring& pid : numericEntries(L"Z:\\proc")) {
            std::string commandLine = readSmallFile(L"Z:\\proc\\" + pid + L"\\cmdline");
            for (char& c : commandLine) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (commandLine.find(exeName) == std::string::npos) continue;
            const std::wstring taskFolder = L"Z:\\proc\\" + pid + L"\\task";
            for (const std::wstring& tid : numericEntries(taskFolder)) {
                HANDLE file =
                    CreateFileW((taskFolder + L"\\" + tid + L"\\schedstat").c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
                if (file != INVALID_HANDLE_VALUE) tasks.push_back({file, 0, 0, 0});
            }
        }
        for (Task& t : tasks) t.start = readSchedstat(t.file);
        spin(40);
        // Off the processor first, so that the spin is counted in full before the next readings
        // (otherwise up to a tick of it shows up as time run during the sleep).
        SwitchToThread();
        for (Task& t : tasks) t.afterSpin = readSchedstat(t.file);
        Sleep(40);
        for (Task& t : tasks) t.afterSleep = readSchedstat(t.file);

        Task* own = nullptr;
        for (Task& t : tasks) {
            const std::int64_t spun = t.afterSpin - t.start;
            const std::int64_t slept = t.afterSleep - t.afterSpin;
            if (t.start > 0 && spun > 10000000 && slept < spun / 8 &&
                (!own || spun > own->afterSpin - own->start))
                own = &t;
        }
        for (Task& t : tasks)
            if (&t != own) CloseHandle(t.file);
        if (!own) return false;
        schedstat_ = own->file;
        return true;
    }

    void choose() {
        // A busy machine can hide the spin (or show another task running through the sleep): a
        // few tries before the coarse clocks.
        bool ownTask = false;
        for (int attempt = 0; attempt < 3 && underWine() && !ownTask; ++attempt) ownTask = openOwnTask();
        if (ownTask) {
            source_ = Source::Schedstat;
            description_ = "run time of this thread's Linux task (/proc/<pid>/task/<tid>/schedstat via Z:)";
            return;
        }
        ULONG64 c0 = 0, c1 = 0;
        if (QueryThreadCycleTime(GetCurrentThread(), &c0)) {
            spin(5);
            if (QueryThreadCycleTime(GetCurrentThread(), &c1) && c1 > c0) {
                // Cycles per second: the best of several short spins against the performance
                // counter (a spin that was never preempted shows the full rate).
                double best = 0;
                LARGE_INTEGER frequency;
                QueryPerformanceFrequency(&frequency);
                for (int i = 0; i < 7; ++i) {
                    LARGE_INTEGER q0, q1;
                    QueryPerformanceCounter(&q0);
                    QueryThreadCycleTime(GetCurrentThread(), &c0);
                    spin(20);
                    QueryThreadCycleTime(GetCurrentThread(), &c1);
                    QueryPerformanceCounter(&q1);
                    const double secondsSpun = static_cast<double>(q1.QuadPart - q0.QuadPart) /
                                               static_cast<double>(frequency.QuadPart);
                    best = std::max(best, static_cast<double>(c1 - c0) / secondsSpun);
                }
                if (best > 0) {
                    source_ = Source::Cycles;
                    nsPerCycle_ = 1e9 / best;
                    char text[128];
                    std::snprintf(text, sizeof(text), "QueryThreadCycleTime at %.0f MHz (calibrated)",
                                  best / 1e6);
                    description_ = text;
                    return;
                }
            }
        }
        source_ = Source::ThreadTimes;
        description_ = "GetThreadTimes (coarse)";
    }
#else
    void choose() {
        description_ = "clock_gettime(CLOCK_THREAD_CPUTIME_ID)";
    }
#endif
    std::string description_;
};

// ---- Frames ----

// The network part of the sampling step, as the frame driver runs it on a frame where the step is
// due: the latency model folds in the finished probe, starts the next one and the interface
// reading, and its tick polls the jobs. The probe (ICMP to 1.1.1.1) and the counters run on
// their own threads; only the UI thread's CPU time is counted. Steps are 20 ms apart in wall time
// so the jobs have finished or are still running as they would be.
struct SamplingFigures {
    std::vector<double> stepMs;
    int probes = 0;
    int lost = 0;
    double inlineReadMs = 0; // the interface reading done on the calling thread instead
    double jobStartMs = 0;   // handing one job to the job service
};

SamplingFigures measureSamplingStep(const ThreadClock& clock, std::int64_t readingCost, int steps) {
    SamplingFigures figures;
    jobs::JobService service;
    network::WindowsSystem system;
    network::Model model(system, service);
    model.startUp();
    double now = 0.0;
    for (int i = 0; i < steps; ++i) {
        now += 0.5;
        const std::int64_t c0 = clock.nowNs();
        model.sample(now);
        (void)model.tick(now);
        const std::int64_t c1 = clock.nowNs();
        figures.stepMs.push_back(static_cast<double>(std::max<std::int64_t>(0, c1 - c0 - readingCost)) / 1e6);
        Sleep(20);
    }
    {
        std::vector<double> reads;
        for (int i = 0; i < 50; ++i) {
            const std::int64_t c0 = clock.nowNs();
            (void)readInterfaceOctets();
            const std::int64_t c1 = clock.nowNs();
            reads.push_back(static_cast<double>(c1 - c0 - readingCost) / 1e6);
        }
        std::sort(reads.begin(), reads.end());
        figures.inlineReadMs = reads[25];
        std::vector<double> starts;
        for (int i = 0; i < 50; ++i) {
            const std::int64_t c0 = clock.nowNs();
            auto job = service.start<int>([](const jobs::StopToken&) { return 1; });
            const std::int64_t c1 = clock.nowNs();
            starts.push_back(static_cast<double>(c1 - c0 - readingCost) / 1e6);
            Sleep(5);
            (void)job.take();
        }
        std::sort(starts.begin(), starts.end());
        figures.jobStartMs = starts[25];
    }
    figures.probes = model.latency().probeCount;
    figures.lost = model.latency().lossCount;
    service.shutdown(std::chrono::milliseconds(5000));
    return figures;
}

struct Options {
    int frames = 2000;
    int warmup = 200;
    int batch = 100;
};

bool parseCount(const char* text, int& out) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (!end || *end != '\0' || v < 1 || v > 100000000) return false;
    out = static_cast<int>(v);
    return true;
}

bool parseOptions(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        int* target = nullptr;
        if (a == "--frames")
            target = &o.frames;
        else if (a == "--warmup")
            target = &o.warmup;
        else if (a == "--batch")
            target = &o.batch;
        if (!target || i + 1 >= argc || !parseCount(argv[++i], *target)) {
            std::fprintf(stderr, "usage: frame_bench [--frames N] [--warmup N] [--batch N]\n");
            return false;
        }
    }
    o.batch = std::min(o.batch, o.frames);
    return true;
}

// A renderer backend's side of the font textures: everything asked for is done at once.
void standInRenderer() {
    ImDrawData* data = ImGui::GetDrawData();
    if (!data || !data->Textures) return;
    for (ImTextureData* tex : *data->Textures) {
        switch (tex->Status) {
        case ImTextureStatus_WantCreate:
            tex->SetTexID(static_cast<ImTextureID>(tex->UniqueID) + 1);
            tex->SetStatus(ImTextureStatus_OK);
            break;
        case ImTextureStatus_WantUpdates:
            tex->SetStatus(ImTextureStatus_OK);
            break;
        case ImTextureStatus_WantDestroy:
            if (tex->UnusedFrames > 0) {
                tex->SetTexID(ImTextureID_Invalid);
                tex->SetStatus(ImTextureStatus_Destroyed);
            }
            break;
        default:
            break;
        }
    }
}

// One headless context: the same fonts, style, display size and time step for both kinds.
struct Headless {
    ImGuiContext* context = nullptr;
    bool full = false; // drawFrame() between NewFrame and Render
    long long frameIndex = 0;
    // Draw data per frame over the measured frames.
    long long vertexSum = 0, indexSum = 0, measuredFrames = 0;
    int vertexMin = INT32_MAX, vertexMax = 0;

    float height = kHeight;

    explicit Headless(bool drawsFrame, float displayHeight = kHeight)
        : full(drawsFrame), height(displayHeight) {
        context = ImGui::CreateContext();
        ImGui::SetCurrentContext(context);
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.LogFilename = nullptr;
        io.BackendFlags |= ImGuiBackendFlags_RendererHasTextures;
        io.DisplaySize = ImVec2(kWidth, height);
        io.DeltaTime = 1.0f / 60.0f;
        setupFontsAndStyle(1.0f);
        fonts[0] = fontRegular;
        fonts[1] = fontSemibold;
        fonts[2] = fontBold;
    }
    ~Headless() { ImGui::DestroyContext(context); }
    // The three faces live in this context's atlas; the drawing code reads them from the globals.
    ImFont* fonts[3] = {};
    void makeCurrent() const {
        ImGui::SetCurrentContext(context);
        fontRegular = fonts[0];
        fontSemibold = fonts[1];
        fontBold = fonts[2];
    }
    Headless(const Headless&) = delete;
    Headless& operator=(const Headless&) = delete;

    // The mouse's path: a slow figure over the whole window, inside it at all times.
    ImVec2 mouseAt(long long frame) const {
        const double t = static_cast<double>(frame) / 60.0;
        const double h = static_cast<double>(height);
        return ImVec2(static_cast<float>(490.0 + 440.0 * std::sin(0.37 * t)),
                      static_cast<float>(h / 2 + (h / 2 - 30.0) * std::sin(0.53 * t + 0.9)));
    }

    // The names of the windows that drew something in the last frame.
    std::string drawnWindows() const {
        std::string names;
        const ImDrawData* data = ImGui::GetDrawData();
        for (int i = 0; data && i < data->CmdListsCount; ++i) {
            const ImDrawList* list = data->CmdLists[i];
            if (list->VtxBuffer.Size == 0 || !list->_OwnerName) continue;
            std::string name = list->_OwnerName;
            const std::size_t slash = name.find_last_of('/');
            if (slash != std::string::npos) name = name.substr(slash + 1);
            name = name.substr(0, name.find('_'));
            names += (names.empty() ? "" : " ") + name;
        }
        return names;
    }

    void frame(bool measured) {
        ImGuiIO& io = ImGui::GetIO();
        const ImVec2 m = mouseAt(frameIndex++);
        io.AddMousePosEvent(m.x, m.y);
        ImGui::NewFrame();
        if (full) drawFrame(ui::Models{});
        ImGui::Render();
        standInRenderer();
        if (measured) {
            const ImDrawData* data = ImGui::GetDrawData();
            vertexSum += data->TotalVtxCount;
            indexSum += data->TotalIdxCount;
            vertexMin = std::min(vertexMin, data->TotalVtxCount);
            vertexMax = std::max(vertexMax, data->TotalVtxCount);
            ++measuredFrames;
        }
    }
};

struct Sample {
    double cpuMs;  // per frame
    double wallMs; // per frame
};

// `readingCost` (one clock reading's share of an interval) is taken off the batch's CPU time.
Sample runBatch(Headless& h, const ThreadClock& clock, std::int64_t readingCost, int frames) {
    h.makeCurrent();
    const std::int64_t c0 = clock.nowNs();
    const auto w0 = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i) h.frame(true);
    const auto w1 = std::chrono::steady_clock::now();
    const std::int64_t c1 = clock.nowNs();
    const double n = static_cast<double>(frames);
    return {static_cast<double>(std::max<std::int64_t>(0, c1 - c0 - readingCost)) / 1e6 / n,
            std::chrono::duration<double, std::milli>(w1 - w0).count() / n};
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

double minimum(const std::vector<double>& v) {
    return v.empty() ? 0 : *std::min_element(v.begin(), v.end());
}

struct Figures {
    std::vector<double> cpu, wall;
    void add(Sample s) {
        cpu.push_back(s.cpuMs);
        wall.push_back(s.wallMs);
    }
};

std::string formatRow(const char* label, const Figures& f, const Headless& h) {
    const double frames = static_cast<double>(std::max(1LL, h.measuredFrames));
    char text[256];
    std::snprintf(text, sizeof(text),
                  "  %-12s CPU median %8.4f ms  min %8.4f ms   wall median %8.4f ms   vertices %7.0f "
                  "(%d..%d), indices %7.0f\n",
                  label, median(f.cpu), minimum(f.cpu), median(f.wall),
                  static_cast<double>(h.vertexSum) / frames, h.vertexMin, h.vertexMax,
                  static_cast<double>(h.indexSum) / frames);
    return text;
}

void printRow(const char* label, const Figures& f, const Headless& h) {
    std::fputs(formatRow(label, f, h).c_str(), stdout);
}

// ---- The dashboard's model over a stand-in machine ----

struct DashboardRig {
    testfake::MonitorSystem machine;
    testfake::CleanerSystem cleanerSystem;
    jobs::JobService service;
    cleaner::Model cleaner{cleanerSystem};
    monitor::Model model{machine, service};
    int readings = 0;

    DashboardRig() {
        machine.machine.logicalProcessors = kCores;
        machine.machine.ramTotalGB = 32;
        machine.machine.ramUsedGB = 14;
        machine.machine.diskTotalGB = 1000;
        machine.machine.diskFreeGB = 420;
        machine.namesAnswer = {"AMD Ryzen 9 7950X 16-Core Processor", "NVIDIA GeForce RTX 4070",
                               "Windows 11 (build 22631)", "DESKTOP-BENCH", "bench"};
        moveLoads();
    }
    ~DashboardRig() { service.shutdown(std::chrono::milliseconds(5000)); }
    DashboardRig(const DashboardRig&) = delete;
    DashboardRig& operator=(const DashboardRig&) = delete;

    // Every step the machine's loads move, so each sample adds a new point to the history and
    // every bar changes height.
    void moveLoads() {
        const double t = static_cast<double>(readings++);
        machine.set([t](testfake::MonitorSystem& m) {
            m.machine.cpuLoad = static_cast<float>(0.35 + 0.3 * std::sin(0.7 * t));
            m.machine.coreLoads.resize(kCores);
            for (int i = 0; i < kCores; ++i)
                m.machine.coreLoads[static_cast<std::size_t>(i)] =
                    static_cast<float>(0.5 + 0.45 * std::sin(0.9 * t + 0.6 * i));
        });
    }
};

DashboardRig* rig = nullptr;

// The hooks start-up installs, over the rig instead of the machine.
void installDashboard(DashboardRig& r) {
    rig = &r;
    r.model.startUp(r.cleaner.junkSelectedMB());
    FrameServices& services = frameServices();
    services.monitorSample = [](double now) {
        rig->moveLoads();
        rig->model.sample(now, rig->cleaner.junkSelectedMB());
    };
    services.monitorTick = [](double now) { monui::tickMonitor(rig->model, now); };
    services.cleanerTick = [](double now) { tickCleanerPage(rig->cleaner, now); };
    setPageDrawer(page::Dashboard, [](float width) { drawDashboardPage(rig->model, rig->cleaner, width); });
}

void removeDashboard() {
    frameServices() = FrameServices{};
    setPageDrawer(page::Dashboard, nullptr);
    rig = nullptr;
}

} // namespace

int main(int argc, char** argv) {
    Options o;
    if (!parseOptions(argc, argv, o)) return 2;

    const ThreadClock clock;
    const std::int64_t step = clock.observedStepNs();
    const std::int64_t readingCost = clock.readingCostNs();

    Settings& s = settings();
    s = Settings{};
    s.particleCount = kParticles;
    s.particles = s.lines = s.mouse = s.glow = s.sweep = true;
    closeRequested = quitRequested = false;
    resetFrameState();

    // The empty frame's context first: setupFontsAndStyle keeps the fonts of the last context
    // set up, which must be the main frame's.
    Headless empty(false);
    Headless full(true);

    const int batches = (o.frames + o.batch - 1) / o.batch;
    // Warm-up, then batches of `measured` and of the empty frame taking turns (ABBA: measured,
    // empty, empty, measured, ...).
    auto compare = [&](Headless& measured, Figures& measuredFigures, Figures& emptyFigures) {
        for (Headless* h : {&measured, &empty}) {
            h->makeCurrent();
            for (int i = 0; i < o.warmup; ++i) h->frame(false);
        }
        for (int b = 0; b < batches; ++b) {
            const int n = std::min(o.batch, o.frames - b * o.batch);
            if (b % 2 == 0) {
                measuredFigures.add(runBatch(measured, clock, readingCost, n));
                emptyFigures.add(runBatch(empty, clock, readingCost, n));
            } else {
                emptyFigures.add(runBatch(empty, clock, readingCost, n));
                measuredFigures.add(runBatch(measured, clock, readingCost, n));
            }
        }
    };

    // The main frame: no page drawer, so the page area shows the dashboard's header only.
    Figures fullFigures, emptyFigures;
    compare(full, fullFigures, emptyFigures);

    // The dashboard frame, in a window tall enough for the whole page, and the main frame at the
    // same size for its share. Each runs in a context of its own created now (the fonts of the
    // last context set up are the ones the drawing code finds until makeCurrent puts a context's
    // own back). The frame state starts afresh for each, so the sampling steps follow its own GUI
    // time.
    Figures tallFigures, tallEmptyFigures, dashboardFigures, dashboardEmptyFigures;
    double atlasWidth = 0, atlasHeight = 0;
    long long samples = 0;
    std::size_t historyPoints = 0;
    int bars = 0;
    std::string tallRow, tallEmptyRow, dashboardRow, dashboardEmptyRow, dashboardWindows;
    {
        resetFrameState();
        clearAnimations();
        Headless tall(true, kDashboardHeight);
        compare(tall, tallFigures, tallEmptyFigures);
        tallRow = formatRow("main frame", tallFigures, tall);
        tallEmptyRow = formatRow("empty frame", tallEmptyFigures, empty);
    }
    {
        resetFrameState();
        clearAnimations();
        DashboardRig dashboardRig;
        installDashboard(dashboardRig);
        Headless dashboard(true, kDashboardHeight);
        compare(dashboard, dashboardFigures, dashboardEmptyFigures);
        dashboard.makeCurrent();
        dashboardWindows = dashboard.drawnWindows();
        if (const ImTextureData* tex = ImGui::GetIO().Fonts->TexData) {
            atlasWidth = tex->Width;
            atlasHeight = tex->Height;
        }
        samples = dashboardRig.machine.count("readSample");
        historyPoints = dashboardRig.model.cpuHistory().values.size();
        bars = static_cast<int>(dashboardRig.model.metrics().coreLoads.size());
        removeDashboard();
        dashboardRow = formatRow("dashboard", dashboardFigures, dashboard);
        dashboardEmptyRow = formatRow("empty frame", dashboardEmptyFigures, empty);
    }
    full.makeCurrent();

    const bool segoe = !systemFontPath("segoeui.ttf").empty();
    std::printf("Frame benchmark (headless Dear ImGui %s, %dx%d, 1/60 s per frame)\n", IMGUI_VERSION,
                static_cast<int>(kWidth), static_cast<int>(kHeight));
    std::printf(
        "  main frame:  drawFrame() with %d particles, lines, mouse, glow and sweep on; moving mouse\n",
        kParticles);
    std::printf("  empty frame: NewFrame() + Render() only\n");
    std::printf("  fonts: %s\n", segoe ? "Segoe UI (regular, semibold, bold)"
                                       : "Segoe UI not found, Dear ImGui's default font in its place");
    std::printf("  clock: %s\n", clock.description().c_str());
    std::printf("         smallest step seen %.3f us; one reading costs %.3f us, taken off each sample\n",
                static_cast<double>(step) / 1e3, static_cast<double>(readingCost) / 1e3);
    std::printf("  %d frames of each kind after %d warm-up frames, %d samples of %d frames, taking turns\n",
                o.frames, o.warmup, batches, o.batch);
    std::printf(
        "\nCPU time per frame (per-frame figure of each sample; median and minimum over the samples)\n");
    printRow("main frame", fullFigures, full);
    printRow("empty frame", emptyFigures, empty);

    const double fullMedian = median(fullFigures.cpu);
    const double emptyMedian = median(emptyFigures.cpu);
    const double fullMin = minimum(fullFigures.cpu);
    const double emptyMin = minimum(emptyFigures.cpu);
    std::printf("  ratio main / empty: %.1f x (medians), %.1f x (minimums); main frame's own share %.4f ms\n",
                emptyMedian > 0 ? fullMedian / emptyMedian : 0.0, emptyMin > 0 ? fullMin / emptyMin : 0.0,
                fullMedian - emptyMedian);
    std::printf(
        "\nTarget: main frame with its scene under %.3f ms CPU per frame on this machine: %.4f ms (median) "
        "-> %s\n",
        kTargetMs, fullMedian, fullMedian < kTargetMs ? "met" : "NOT met");

    const double dashboardMedian = median(dashboardFigures.cpu);
    const double tallMedian = median(tallFigures.cpu);
    const double dashboardShare = dashboardMedian - tallMedian;
    std::printf(
        "\nDashboard frame (%dx%d, every card on screen): drawFrame() with the dashboard page, a live "
        "processor history of %zu points, %d per-core bars and the health details card, over the main "
        "frame's scene; %lld readings of the stand-in machine, one every 0.5 s of GUI time on the job "
        "service, each moving every load\n",
        static_cast<int>(kWidth), static_cast<int>(kDashboardHeight), historyPoints, bars, samples);
    std::printf("  windows drawn in its last frame: %s\n", dashboardWindows.c_str());
    std::printf("  font atlas after it: %.0f x %.0f\n", atlasWidth, atlasHeight);
    std::fputs(dashboardRow.c_str(), stdout);
    std::fputs(dashboardEmptyRow.c_str(), stdout);
    std::printf("  the main frame at the same size, no page drawn:\n");
    std::fputs(tallRow.c_str(), stdout);
    std::fputs(tallEmptyRow.c_str(), stdout);
    std::printf("  the dashboard page's own share (dashboard frame - main frame, medians): %.4f ms\n",
                dashboardShare);
    std::printf("Target: the dashboard frame under %.3f ms CPU per frame: %.4f ms (median) -> %s\n",
                kDashboardTargetMs, dashboardMedian,
                dashboardMedian < kDashboardTargetMs ? "met" : "NOT met");

    constexpr int kSamplingSteps = 200;
    constexpr double kSamplingTargetMs = 0.1;
    const SamplingFigures sampling = measureSamplingStep(clock, readingCost, kSamplingSteps);
    const double samplingMedian = median(sampling.stepMs);
    std::printf(
        "\nSampling step (network: latency history, probe start, interface reading, job polling), %d steps "
        "20 ms apart; %d probes collected, %d lost\n",
        kSamplingSteps, sampling.probes, sampling.lost);
    std::printf("  extra CPU on the UI thread per due step: median %.4f ms  min %.4f ms\n", samplingMedian,
                minimum(sampling.stepMs));
    std::printf(
        "Target: under %.3f ms of extra CPU on a frame with a sampling step: %.4f ms (median) -> %s\n",
        kSamplingTargetMs, samplingMedian, samplingMedian < kSamplingTargetMs ? "met" : "NOT met");

    char target[32];
    std::snprintf(target, sizeof(target), "<%g", kTargetMs);
    benchresult::print("frame.main", fullMedian, "CPU_ms/frame", emptyMedian, target,
                       "main frame (220 particles, lines) vs empty frame, headless");
    std::snprintf(target, sizeof(target), "<%g", kDashboardTargetMs);
    benchresult::print("frame.dashboard", dashboardMedian, "CPU_ms/frame", median(dashboardEmptyFigures.cpu),
                       target, "dashboard frame (live history, 16 core bars, health card) vs empty frame");
    std::snprintf(target, sizeof(target), "<%g", kSamplingTargetMs);
    benchresult::print("frame.sampling_step", samplingMedian, "CPU_ms/step", benchresult::kNone, target,
                       "sampling step on the UI thread (network history, probe, interfaces)");
    std::fflush(stdout);
    return 0;
}
