// Entry point of the windowed program: single instance, the borderless window, the GPU device,
// the GUI context and the main loop.
#include "app/command_line.h"
#include "app/crash_dump.h"
#include "app/gpu.h"
#include "app/shell_state.h"
#include "app/startup.h"
#include "app/window_chrome.h"
#include "app/window_geometry.h"
#include "storage/settings.h"
#include "ui/frame.h"
#include "ui/logo_texture.h"
#include "ui/theme.h"

#include <windows.h>
#include <d3d11.h>
#include <dwmapi.h>
#include <dxgi.h>
#include <imgui.h>
#include <imgui_impl_dx11.h>
#include <imgui_impl_win32.h>

#include <cstring>

extern IMGUI_IMPL_API LRESULT ImGui_ImplWin32_WndProcHandler(HWND hwnd, UINT msg, WPARAM wParam,
                                                             LPARAM lParam);

namespace {

constexpr wchar_t kWindowClass[] = L"Varnhold_Window";
constexpr wchar_t kMutexName[] = L"Varnhold_SingleInstance";
constexpr UINT trayCallbackMessage = WM_APP + 1;
constexpr HRESULT kStatusOccluded = 0x087A0001; // DXGI_STATUS_OCCLUDED
constexpr float kClearColor[4] = {0.024f, 0.012f, 0.047f, 1.0f};

UINT pendingResizeWidth = 0;
UINT pendingResizeHeight = 0;
bool occluded = false;

LRESULT WINAPI windowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (ImGui_ImplWin32_WndProcHandler(hwnd, msg, wParam, lParam)) return 1;
    switch (msg) {
    case WM_SIZE:
        if (wParam != SIZE_MINIMIZED) {
            pendingResizeWidth = LOWORD(lParam);
            pendingResizeHeight = HIWORD(lParam);
        }
        return 0;
    case WM_SYSCOMMAND:
        if ((wParam & 0xFFF0) == SC_KEYMENU) return 0; // Alt alone opens no system menu
        break;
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

// Keeps one instance. Returns the mutex of the surviving instance, or null when this process is
// the second one (the first window has then been brought forward).
HANDLE claimSingleInstance(const char* commandLine) {
    HANDLE mutex = CreateMutexW(nullptr, TRUE, kMutexName);
    DWORD error = GetLastError();
    if (error != ERROR_ALREADY_EXISTS) return mutex;
    if (commandLine && std::strstr(commandLine, "--elevated")) {
        // Started by "Relaunch as admin" while the old instance is still fading out.
        for (int attempt = 0; attempt < 25; ++attempt) {
            if (error != ERROR_ALREADY_EXISTS) break;
            if (mutex) CloseHandle(mutex);
            Sleep(200);
            mutex = CreateMutexW(nullptr, TRUE, kMutexName);
            error = GetLastError();
        }
        if (error != ERROR_ALREADY_EXISTS) return mutex;
    }
    if (mutex) CloseHandle(mutex);
    if (HWND other = FindWindowW(kWindowClass, nullptr)) {
        ShowWindow(other, IsIconic(other) ? SW_RESTORE : SW_SHOW);
        SetForegroundWindow(other);
    }
    return nullptr;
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

bool windowIsParked(HWND hwnd) {
    return !IsWindowVisible(hwnd) || IsIconic(hwnd);
}

bool ecoModeOn() {
    return settings().eco;
}

void runMainLoop(HWND hwnd) {
    for (;;) {
        MSG msg;
        bool quit = false;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
            if (msg.message == WM_QUIT) quit = true;
        }
        if (quit) return;

        if (windowIsParked(hwnd)) {
            if (quitRequested) return;
            Sleep(50);
            continue;
        }
        if (ecoModeOn() && GetForegroundWindow() != hwnd) Sleep(50);

        if (occluded) {
            if (gpu.swapChain->Present(0, DXGI_PRESENT_TEST) == kStatusOccluded) {
                Sleep(10);
                continue;
            }
            occluded = false;
        }
        if (pendingResizeWidth != 0 && pendingResizeHeight != 0) {
            releaseRenderTarget();
            gpu.swapChain->ResizeBuffers(0, pendingResizeWidth, pendingResizeHeight, DXGI_FORMAT_UNKNOWN, 0);
            pendingResizeWidth = pendingResizeHeight = 0;
            createRenderTarget();
        }

        ImGui_ImplDX11_NewFrame();
        ImGui_ImplWin32_NewFrame();
        ImGui::NewFrame();
        drawFrame();
        ImGui::Render();

        gpu.context->OMSetRenderTargets(1, &gpu.renderTarget, nullptr);
        if (gpu.renderTarget) gpu.context->ClearRenderTargetView(gpu.renderTarget, kClearColor);
        ImGui_ImplDX11_RenderDrawData(ImGui::GetDrawData());

        occluded = gpu.swapChain->Present(1, 0) == kStatusOccluded;
        if (quitRequested) return;
    }
}

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int) {
    int exitCode = 0;
    if (runCommandLineMode(commandLine, exitCode)) return exitCode;
    installCrashHandler();

    HANDLE instanceMutex = claimSingleInstance(commandLine);
    if (!instanceMutex) return 0;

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
    const WindowPlacement place =
        centredWindow(uiScale, ScreenRect{work.left, work.top, work.right, work.bottom});
    HWND hwnd =
        CreateWindowExW(WS_EX_APPWINDOW, kWindowClass, L"Varnhold", WS_POPUP | WS_SYSMENU | WS_MINIMIZEBOX,
                        place.x, place.y, place.width, place.height, nullptr, nullptr, instance, nullptr);
    const float baseRadius = applyCorners(hwnd, place.width, place.height);

    if (FAILED(createGpuDevice(hwnd))) {
        DestroyWindow(hwnd);
        UnregisterClassW(kWindowClass, instance);
        MessageBoxW(nullptr, L"Failed to initialize Direct3D 11.", L"Varnhold", MB_ICONERROR);
        return 1;
    }
    createRenderTarget();
    loadLogoTexture(gpu.device);

    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr; // no file of the GUI library is ever written
    io.LogFilename = nullptr;
    setupFontsAndStyle(uiScale);
    ImGui_ImplWin32_Init(hwnd);
    ImGui_ImplDX11_Init(gpu.device, gpu.context);

    startupInitialisation(hwnd, baseRadius * uiScale);

    ShowWindow(hwnd, SW_SHOWDEFAULT);
    UpdateWindow(hwnd);
    runMainLoop(hwnd);

    removeTrayIcon();
    stopFileWalks.exchange(true);
    // Every background job ends (or stops between two writes) before the stores go away.
    shutdownJobs(30000);
    ImGui_ImplDX11_Shutdown();
    ImGui_ImplWin32_Shutdown();
    ImGui::DestroyContext();
    releaseLogoTexture();
    releaseGpuObjects();
    DestroyWindow(hwnd);
    UnregisterClassW(kWindowClass, instance);
    return 0;
}
