// Entry point of the windowed program: single instance, the borderless window, the GPU device,
// the GUI context and the main loop.
#include "app/command_line.h"
#include "support/crash_dump.h"
#include "app/frame_pacing.h"
#include "app/gpu.h"
#include "app/process_end.h"
#include "ui/shell_state.h"
#include "app/single_instance.h"
#include "app/startup.h"
#include "app/still_frames.h"
#include "ui/window_chrome.h"
#include "app/window_geometry.h"
#include "monitor/monitor_system.h"
#include "storage/settings.h"
#include "support/command_runner.h"
#include "ui/animation.h"
#include "ui/frame.h"
#include "ui/logo_texture.h"
#include "ui/settings_system.h"
#include "ui/theme.h"
#include "ui/toasts.h"

#include <windows.h>
#include <d3d11.h>
#include <dwmapi.h>
#include <dxgi.h>
#include <imgui.h>
#include <imgui_impl_dx11.h>
#include <imgui_impl_win32.h>

#include <algorithm>
#include <cstring>

extern IMGUI_IMPL_API LRESULT ImGui_ImplWin32_WndProcHandler(HWND hwnd, UINT msg, WPARAM wParam,
                                                             LPARAM lParam);

namespace {

constexpr wchar_t kWindowClass[] = L"Varnhold_Window";
constexpr wchar_t kMutexName[] = L"Varnhold_SingleInstance";
constexpr UINT trayCallbackMessage = WM_APP + 1;
constexpr HRESULT kStatusOccluded = 0x087A0001; // DXGI_STATUS_OCCLUDED
constexpr float kClearColor[4] = {0.024f, 0.012f, 0.047f, 1.0f};
constexpr UINT kSystemTimer = 0x0118; // WM_SYSTIMER

UINT pendingResizeWidth = 0;
UINT pendingResizeHeight = 0;
bool occluded = false;
bool displayChanged = false;     // the display settings changed: read the refresh rate again
bool messagesSinceFrame = false; // window messages were dispatched since the last frame
float pendingScale = 0.0f;       // the window moved to a monitor of this scale; 0 = none pending

// Windows' "Show animations in Windows"; on when it cannot be read.
bool clientAreaAnimationOn() {
    BOOL on = TRUE;
    if (!SystemParametersInfoW(SPI_GETCLIENTAREAANIMATION, 0, &on, 0)) return true;
    return on != FALSE;
}

LRESULT WINAPI windowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (ImGui_ImplWin32_WndProcHandler(hwnd, msg, wParam, lParam)) return 1;
    switch (msg) {
    case WM_SIZE:
        if (wParam != SIZE_MINIMIZED) {
            pendingResizeWidth = LOWORD(lParam);
            pendingResizeHeight = HIWORD(lParam);
        }
        return 0;
    case WM_DISPLAYCHANGE:
        displayChanged = true;
        break;
    case WM_SETTINGCHANGE:
        if (wParam == SPI_SETHIGHCONTRAST) settingsui::readSystemHighContrast();
        setSystemAnimations(clientAreaAnimationOn());
        break;
    case WM_DPICHANGED: {
        // Another monitor's scale: the system's suggested rectangle keeps the window's size in
        // that scale; fonts and lengths follow before the next frame. A window too large for that
        // monitor's work area takes the largest scale that fits, as at start-up.
        float scale = static_cast<float>(HIWORD(wParam)) / 96.0f;
        if (const RECT* suggested = reinterpret_cast<const RECT*>(lParam)) {
            RECT target = *suggested;
            MONITORINFO monitor = {};
            monitor.cbSize = sizeof(monitor);
            if (GetMonitorInfoW(MonitorFromRect(suggested, MONITOR_DEFAULTTONEAREST), &monitor)) {
                const RECT& w = monitor.rcWork;
                const ScreenRect work{w.left, w.top, w.right, w.bottom};
                if (fittedScale(scale, work) < scale) {
                    const FittedWindow fitted = fitWindow(scale, work);
                    scale = fitted.scale;
                    const WindowPlacement& p = fitted.placement;
                    target = RECT{p.x, p.y, p.x + p.width, p.y + p.height};
                }
            }
            SetWindowPos(hwnd, nullptr, target.left, target.top, target.right - target.left,
                         target.bottom - target.top, SWP_NOZORDER | SWP_NOACTIVATE);
        }
        pendingScale = scale;
        return 0;
    }
    case WM_SYSCOMMAND:
        if ((wParam & 0xFFF0) == SC_KEYMENU) return 0; // Alt alone opens no system menu
        break;
    case WM_CLOSE:
        // Alt+F4, the taskbar's "Close window" and other programs fade the window out like the
        // close button; the default would destroy it under the swap chain.
        closeRequested = true;
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    case trayCallbackMessage:
        onTrayMessage(static_cast<unsigned int>(lParam));
        return 0;
    default:
        break;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

struct InstanceMutex {
    instance::Claim claim;
    HANDLE handle; // null unless claim is First
};

InstanceMutex createInstanceMutex() {
    HANDLE mutex = CreateMutexW(nullptr, TRUE, kMutexName);
    const instance::Claim claim = instance::classifyMutexCreate(mutex != nullptr, GetLastError());
    if (claim != instance::Claim::First && mutex) {
        CloseHandle(mutex);
        mutex = nullptr;
    }
    return {claim, mutex};
}

// Keeps one instance. Returns false when this process is the second one (the first window has
// then been brought forward); otherwise the mutex of the surviving instance, kept for the life of
// the process, is in `kept` (null when the mutex could not be made at all and the program runs
// unguarded).
bool claimSingleInstance(const char* commandLine, HANDLE& kept) {
    InstanceMutex mutex = createInstanceMutex();
    if (mutex.claim == instance::Claim::Another && commandLine && std::strstr(commandLine, "--elevated")) {
        // Started by "Relaunch as admin" while the old instance is still fading out.
        for (int attempt = 0; attempt < 25 && mutex.claim == instance::Claim::Another; ++attempt) {
            Sleep(200);
            mutex = createInstanceMutex();
        }
    }
    kept = mutex.handle;
    if (mutex.claim != instance::Claim::Another) return true;
    if (HWND other = FindWindowW(kWindowClass, nullptr)) {
        ShowWindow(other, IsIconic(other) ? SW_RESTORE : SW_SHOW);
        SetForegroundWindow(other);
    }
    return false;
}

// Rounded corners: the system's on Windows 11, a rounded window region before that.
float applyCorners(HWND hwnd, int width, int height) {
    const DWORD round = 2; // DWMWCP_ROUND
    if (FAILED(DwmSetWindowAttribute(hwnd, 33 /* DWMWA_WINDOW_CORNER_PREFERENCE */, &round, sizeof(round)))) {
        const int d = regionEllipseSize(uiScale);
        SetWindowRgn(hwnd, CreateRoundRectRgn(0, 0, width + 1, height + 1, d, d), TRUE);
        return baseCornerRadius(false);
    }
    const COLORREF border = 0x007C3248;
    DwmSetWindowAttribute(hwnd, 34 /* DWMWA_BORDER_COLOR */, &border, sizeof(border));
    return baseCornerRadius(true);
}

// Removes a pending WM_QUIT of this thread (PostQuitMessage leaves one for the next message loop).
void discardQuitRequest() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {}
}

bool windowIsParked(HWND hwnd) {
    return !IsWindowVisible(hwnd) || IsIconic(hwnd);
}

bool ecoModeOn() {
    return settings().eco;
}

double clockSeconds() {
    static const double frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return static_cast<double>(f.QuadPart);
    }();
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return static_cast<double>(t.QuadPart) / frequency;
}

// The refresh rate of the display the window is on, from its current display settings.
double displayRefreshRate(HWND hwnd) {
    MONITORINFOEXW monitor = {};
    monitor.cbSize = sizeof(monitor);
    const wchar_t* device = nullptr;
    if (GetMonitorInfoW(MonitorFromWindow(hwnd, MONITOR_DEFAULTTOPRIMARY), &monitor))
        device = monitor.szDevice;
    DEVMODEW mode = {};
    mode.dmSize = sizeof(mode);
    if (!EnumDisplaySettingsW(device, ENUM_CURRENT_SETTINGS, &mode)) return pacing::refreshRate(0);
    return pacing::refreshRate(mode.dmDisplayFrequency);
}

// Waits for a frame deadline on a high-resolution waitable timer, waking early for any window
// message. Where the system has no high-resolution timers, a plain waitable timer with the
// system timer at 1 ms while the program runs.
class FrameTimer {
public:
    FrameTimer() {
        timer_ = CreateWaitableTimerExW(nullptr, nullptr, kHighResolutionTimer, TIMER_ALL_ACCESS);
        if (!timer_) {
            timer_ = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
            winmm_ = LoadLibraryW(L"winmm.dll");
            if (winmm_) {
                timeBeginPeriod_ = reinterpret_cast<TimePeriod>(
                    reinterpret_cast<void*>(GetProcAddress(winmm_, "timeBeginPeriod")));
                timeEndPeriod_ = reinterpret_cast<TimePeriod>(
                    reinterpret_cast<void*>(GetProcAddress(winmm_, "timeEndPeriod")));
                if (timeBeginPeriod_ && timeEndPeriod_ && timeBeginPeriod_(1) != 0) timeEndPeriod_ = nullptr;
            }
        }
    }
    ~FrameTimer() {
        if (timeEndPeriod_) timeEndPeriod_(1);
        if (winmm_) FreeLibrary(winmm_);
        if (timer_) CloseHandle(timer_);
    }
    FrameTimer(const FrameTimer&) = delete;
    FrameTimer& operator=(const FrameTimer&) = delete;

    void waitOrMessage(double seconds) {
        const auto backstopMs = static_cast<DWORD>(seconds * 1000.0) + 2;
        LARGE_INTEGER due;
        due.QuadPart = -std::max<LONGLONG>(1, static_cast<LONGLONG>(seconds * 1e7)); // relative, 100 ns
        if (timer_ && SetWaitableTimer(timer_, &due, 0, nullptr, nullptr, FALSE)) {
            MsgWaitForMultipleObjectsEx(1, &timer_, backstopMs, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
            return;
        }
        MsgWaitForMultipleObjectsEx(0, nullptr, backstopMs - 1, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    }

private:
    static constexpr DWORD kHighResolutionTimer = 0x00000002; // CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
    using TimePeriod = UINT(WINAPI*)(UINT);
    HANDLE timer_ = nullptr;
    HMODULE winmm_ = nullptr;
    TimePeriod timeBeginPeriod_ = nullptr;
    TimePeriod timeEndPeriod_ = nullptr;
};

// Dispatches every waiting message; false when a WM_QUIT was among them.
bool pumpMessages() {
    MSG msg;
    bool quit = false;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        // Timers change nothing on screen by themselves (the system's caret timer, WM_SYSTIMER,
        // ticks every 0.4 s under Wine).
        if (msg.message != WM_TIMER && msg.message != kSystemTimer) messagesSinceFrame = true;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
        if (msg.message == WM_QUIT) quit = true;
    }
    return !quit;
}

void runMainLoop(HWND hwnd) {
    FrameTimer timer;
    pacing::FramePacer pacer(displayRefreshRate(hwnd));
    pacing::CloseDeadline closeDeadline;
    pacing::StillFrames still;
    for (;;) {
        if (!pumpMessages()) return;
        if (closeDeadline.passed(closeRequested, clockSeconds())) return; // the fade could not finish

        if (windowIsParked(hwnd)) {
            if (quitRequested || closeRequested) return; // no fade to show
            Sleep(50);
            pacer.idled();
            continue;
        }
        if (ecoModeOn() && GetForegroundWindow() != hwnd) Sleep(50);

        if (occluded) {
            if (gpu.swapChain->Present(0, DXGI_PRESENT_TEST) == kStatusOccluded) {
                if (closeRequested) return; // nothing on the screen to fade
                Sleep(10);
                pacer.idled();
                continue;
            }
            occluded = false;
        }
        if (displayChanged) {
            displayChanged = false;
            pacer.setRefreshRate(displayRefreshRate(hwnd));
        }
        // With the system's animations off a frame is drawn only when something changed.
        pacing::StillInputs stillInputs;
        stillInputs.animationsOn = systemAnimations();
        stillInputs.messages = messagesSinceFrame;
        stillInputs.jobsFinished = frameServices().jobs ? frameServices().jobs->finishedCount() : 0;
        stillInputs.toastsShown = toastCount() > 0;
        stillInputs.now = clockSeconds();
        if (!still.due(stillInputs)) {
            messagesSinceFrame = false;
            timer.waitOrMessage(pacing::StillFrames::kPollSeconds);
            pacer.idled();
            continue;
        }
        // No more frames than the display shows, whether or not Present waits for it; messages
        // that arrive meanwhile are answered at once.
        bool parkedMeanwhile = false;
        for (double wait; (wait = pacer.waitBefore(clockSeconds())) > 0;) {
            timer.waitOrMessage(wait);
            if (!pumpMessages() || quitRequested) return;
            if ((parkedMeanwhile = windowIsParked(hwnd))) break;
        }
        if (parkedMeanwhile) continue;
        if (pendingScale > 0.0f) {
            if (pendingScale != uiScale) {
                rescaleFontsAndStyle(pendingScale);
                RECT r = {};
                GetWindowRect(hwnd, &r);
                cornerRadius = applyCorners(hwnd, r.right - r.left, r.bottom - r.top) * uiScale;
            }
            pendingScale = 0.0f;
        }
        if (pendingResizeWidth != 0 && pendingResizeHeight != 0) {
            releaseRenderTarget();
            gpu.swapChain->ResizeBuffers(0, pendingResizeWidth, pendingResizeHeight, DXGI_FORMAT_UNKNOWN, 0);
            pendingResizeWidth = pendingResizeHeight = 0;
            createRenderTarget();
        }

        messagesSinceFrame = false;
        ImGui_ImplDX11_NewFrame();
        ImGui_ImplWin32_NewFrame();
        ImGui::NewFrame();
        drawFrame(frameModels());
        renderFrame();

        gpu.context->OMSetRenderTargets(1, &gpu.renderTarget, nullptr);
        if (gpu.renderTarget) gpu.context->ClearRenderTargetView(gpu.renderTarget, kClearColor);
        ImGui_ImplDX11_RenderDrawData(ImGui::GetDrawData());

        const double presentBegan = clockSeconds();
        occluded = gpu.swapChain->Present(1, 0) == kStatusOccluded;
        pacer.presented(presentBegan, clockSeconds());
        still.drawn(clockSeconds());
        if (quitRequested) return;
    }
}

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int) {
    int exitCode = 0;
    if (runCommandLineMode(commandLine, exitCode)) return exitCode;
    installCrashHandler();

    HANDLE instanceMutex = nullptr;
    if (!claimSingleInstance(commandLine, instanceMutex)) return 0;

    ImGui_ImplWin32_EnableDpiAwareness();
    uiScale = ImGui_ImplWin32_GetDpiScaleForMonitor(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY));

    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    wc.style = CS_CLASSDC;
    wc.lpfnWndProc = windowProc;
    wc.hInstance = instance;
    wc.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = kWindowClass;
    RegisterClassExW(&wc);

    RECT work = {};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    // A window too large for the work area at the monitor's scale gets the largest scale that fits,
    // for the interface too (the fonts are built at it below).
    const FittedWindow fitted = fitWindow(uiScale, ScreenRect{work.left, work.top, work.right, work.bottom});
    uiScale = fitted.scale;
    const WindowPlacement place = fitted.placement;
    HWND hwnd =
        CreateWindowExW(WS_EX_APPWINDOW, kWindowClass, L"Varnhold", WS_POPUP | WS_SYSMENU | WS_MINIMIZEBOX,
                        place.x, place.y, place.width, place.height, nullptr, nullptr, instance, nullptr);
    const float baseRadius = applyCorners(hwnd, place.width, place.height);

    if (FAILED(createGpuDevice(hwnd))) {
        DestroyWindow(hwnd);
        UnregisterClassW(kWindowClass, instance);
        // The window's WM_DESTROY asked the thread to quit; the message box runs its own loop on
        // this thread and would close at once, so that request is taken back first.
        discardQuitRequest();
        MessageBoxW(nullptr, L"Failed to initialize Direct3D 11.", L"Varnhold", MB_ICONERROR);
        return 1;
    }
    createRenderTarget();
    // The inventory describes the adapters of this device's factory rather than making a factory of
    // its own on a job thread (under Wine a second wined3d instance, about 12 MB).
    keepGraphicsAdapters(adaptersOfDevice(gpu.device));
    loadLogoTexture(gpu.device);

    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr; // no file of the GUI library is ever written
    io.LogFilename = nullptr;
    setupFontsAndStyle(uiScale);
    setSystemAnimations(clientAreaAnimationOn());
    // Before the back end loads XInput: its Shutdown must not unload a library whose thread may
    // still be running.
    keepGamepadLibraryLoaded();
    ImGui_ImplWin32_Init(hwnd);
    ImGui_ImplDX11_Init(gpu.device, gpu.context);

    startupInitialisation(hwnd, baseRadius * uiScale);

    ShowWindow(hwnd, SW_SHOWDEFAULT);
    UpdateWindow(hwnd);
    runMainLoop(hwnd);

    removeTrayIcon();
    // The window goes at once, whatever the jobs still have to finish: an empty window region
    // takes it off the screen and away from the mouse. It is not hidden or destroyed here: under
    // Wine either waits for a window manager to confirm the unmap and, with none, blocks for 2 s.
    // The system destroys it with the process.
    if (IsWindow(hwnd)) SetWindowRgn(hwnd, CreateRectRgn(0, 0, 0, 0), TRUE);
    // Every background job ends (or stops between two writes) before the stores and the GUI go
    // away. A job still running after the bound must not run on into the static destructors of
    // the stores it writes to: the process then ends here, without them (a line it was writing
    // is cut off, which the backup file's reader ignores).
    // A job waiting on a system program (a repair, a Store-app removal, PowerShell) would hold
    // the program for as long as that program runs: the children go first. With update.cmd
    // waiting to replace this executable (it tries for about 30 s) the jobs get less time.
    stopRunningCommands();
    if (!shutdownJobs(updateSwapStarted() ? 15000 : 30000)) endProcess(0);
    ImGui_ImplDX11_Shutdown();
    ImGui_ImplWin32_Shutdown();
    ImGui::DestroyContext();
    releaseLogoTexture();
    releaseGpuObjects();
    // The jobs left behind (the latency probes) may still run: nothing is torn down under them.
    endProcess(0);
}
