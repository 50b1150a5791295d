// The reference for the start-up benchmark: the least a Win32 + D3D11 + Dear ImGui window does.
// Same window size and placement as Varnhold, the same swap-chain description, feature levels,
// clear colour and Present(1, 0); each frame draws one empty ImGui window and nothing else.
// It counts its own frames and answers kFrameCountMessage with the count, and kFirstPresentMessage
// with the QueryPerformanceCounter time at which its first Present returned, so the benchmark can
// check its readings of the frame rate and of the first frame against figures of the program's own.
// Like Varnhold it keeps the GUI back end's XInput library loaded to the end: under Wine the back
// end's unload at the close can finish while XInput's device thread still returns through the
// library, that thread then faults in unmapped code, and Wine's debugger keeps the process (and
// the benchmark's close) waiting.
#include <windows.h>
#include <d3d11.h>
#include <dxgi.h>
#include <imgui.h>
#include <imgui_impl_dx11.h>
#include <imgui_impl_win32.h>

#include <initializer_list>

extern IMGUI_IMPL_API LRESULT ImGui_ImplWin32_WndProcHandler(HWND hwnd, UINT msg, WPARAM wParam,
                                                             LPARAM lParam);

namespace {

constexpr wchar_t kWindowClass[] = L"VarnholdBench_Window";
constexpr UINT kFrameCountMessage = WM_APP + 0x42;   // must match startup_bench.cpp
constexpr UINT kFirstPresentMessage = WM_APP + 0x43; // must match startup_bench.cpp
constexpr float kClearColor[4] = {0.024f, 0.012f, 0.047f, 1.0f};

IDXGISwapChain* swapChain = nullptr;
ID3D11Device* device = nullptr;
ID3D11DeviceContext* context = nullptr;
ID3D11RenderTargetView* renderTarget = nullptr;
UINT pendingWidth = 0;
UINT pendingHeight = 0;
LRESULT framesPresented = 0;
LRESULT firstPresentTime = 0;

// Loads and pins the first XInput library of the back end's own list, as Varnhold does before the
// back end's Init.
void keepGamepadLibraryLoaded() {
    for (const wchar_t* name :
         {L"xinput1_4.dll", L"xinput1_3.dll", L"xinput9_1_0.dll", L"xinput1_2.dll", L"xinput1_1.dll"}) {
        HMODULE loaded = LoadLibraryW(name);
        if (!loaded) continue;
        HMODULE pinned = nullptr;
        GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_PIN, name, &pinned);
        FreeLibrary(loaded);
        return;
    }
}

template <typename T> void release(T*& p) {
    if (p) p->Release();
    p = nullptr;
}

HRESULT createDevice(HWND window, D3D_DRIVER_TYPE driver) {
    DXGI_SWAP_CHAIN_DESC sd = {};
    sd.BufferDesc.Width = 0;
    sd.BufferDesc.Height = 0;
    sd.BufferDesc.RefreshRate.Numerator = 60;
    sd.BufferDesc.RefreshRate.Denominator = 1;
    sd.BufferDesc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    sd.SampleDesc.Count = 1;
    sd.SampleDesc.Quality = 0;
    sd.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
    sd.BufferCount = 2;
    sd.OutputWindow = window;
    sd.Windowed = TRUE;
    sd.SwapEffect = DXGI_SWAP_EFFECT_FLIP_DISCARD;
    sd.Flags = DXGI_SWAP_CHAIN_FLAG_ALLOW_MODE_SWITCH;
    const D3D_FEATURE_LEVEL levels[] = {D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_0};
    D3D_FEATURE_LEVEL got = {};
    return D3D11CreateDeviceAndSwapChain(nullptr, driver, nullptr, 0, levels, 2, D3D11_SDK_VERSION, &sd,
                                         &swapChain, &device, &got, &context);
}

void releaseDevice() {
    release(renderTarget);
    release(swapChain);
    release(context);
    release(device);
}

void createRenderTarget() {
    ID3D11Texture2D* back = nullptr;
    if (SUCCEEDED(swapChain->GetBuffer(0, IID_PPV_ARGS(&back))) && back) {
        device->CreateRenderTargetView(back, nullptr, &renderTarget);
        back->Release();
    }
}

LRESULT WINAPI windowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (ImGui_ImplWin32_WndProcHandler(hwnd, msg, wParam, lParam)) return 1;
    switch (msg) {
    case WM_SIZE:
        if (wParam != SIZE_MINIMIZED) {
            pendingWidth = LOWORD(lParam);
            pendingHeight = HIWORD(lParam);
        }
        return 0;
    case kFrameCountMessage:
        return framesPresented;
    case kFirstPresentMessage:
        return firstPresentTime;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        break;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    ImGui_ImplWin32_EnableDpiAwareness();
    const float scale =
        ImGui_ImplWin32_GetDpiScaleForMonitor(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY));

    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    wc.style = CS_CLASSDC;
    wc.lpfnWndProc = windowProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = kWindowClass;
    RegisterClassExW(&wc);

    RECT work = {};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    const int width = static_cast<int>(980.0f * scale);
    const int height = static_cast<int>(640.0f * scale);
    const int x = work.left + (work.right - work.left - width) / 2;
    const int y = work.top + (work.bottom - work.top - height) / 2;
    HWND hwnd = CreateWindowExW(WS_EX_APPWINDOW, kWindowClass, L"Varnhold bench", WS_POPUP | WS_SYSMENU, x, y,
                                width, height, nullptr, nullptr, instance, nullptr);

    HRESULT hr = createDevice(hwnd, D3D_DRIVER_TYPE_HARDWARE);
    if (hr == DXGI_ERROR_UNSUPPORTED) {
        releaseDevice();
        hr = createDevice(hwnd, D3D_DRIVER_TYPE_WARP);
    }
    if (FAILED(hr)) {
        releaseDevice();
        DestroyWindow(hwnd);
        return 1;
    }
    createRenderTarget();

    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    keepGamepadLibraryLoaded();
    ImGui_ImplWin32_Init(hwnd);
    ImGui_ImplDX11_Init(device, context);

    ShowWindow(hwnd, SW_SHOWDEFAULT);
    UpdateWindow(hwnd);

    for (bool quit = false; !quit;) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
            if (msg.message == WM_QUIT) quit = true;
        }
        if (quit) break;
        if (pendingWidth != 0 && pendingHeight != 0) {
            release(renderTarget);
            swapChain->ResizeBuffers(0, pendingWidth, pendingHeight, DXGI_FORMAT_UNKNOWN, 0);
            pendingWidth = pendingHeight = 0;
            createRenderTarget();
        }

        ImGui_ImplDX11_NewFrame();
        ImGui_ImplWin32_NewFrame();
        ImGui::NewFrame();
        // Top-left corner, clear of the window centre where the benchmark looks for the clear colour.
        ImGui::SetNextWindowPos(ImVec2(10.0f, 10.0f), ImGuiCond_Always);
        ImGui::SetNextWindowSize(ImVec2(200.0f, 120.0f), ImGuiCond_Always);
        ImGui::Begin("bench");
        ImGui::End();
        ImGui::Render();

        context->OMSetRenderTargets(1, &renderTarget, nullptr);
        if (renderTarget) context->ClearRenderTargetView(renderTarget, kClearColor);
        ImGui_ImplDX11_RenderDrawData(ImGui::GetDrawData());
        swapChain->Present(1, 0);
        if (++framesPresented == 1) {
            LARGE_INTEGER t;
            QueryPerformanceCounter(&t);
            firstPresentTime = static_cast<LRESULT>(t.QuadPart);
        }
    }

    ImGui_ImplDX11_Shutdown();
    ImGui_ImplWin32_Shutdown();
    ImGui::DestroyContext();
    releaseDevice();
    DestroyWindow(hwnd);
    UnregisterClassW(kWindowClass, instance);
    return 0;
}
