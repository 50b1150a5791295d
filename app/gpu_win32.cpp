#include "app/gpu.h"

#include <windows.h>
#include <d3d11.h>
#include <dxgi.h>

GpuObjects gpu;

namespace {

HRESULT tryCreate(HWND window, D3D_DRIVER_TYPE driver) {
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
                                         &gpu.swapChain, &gpu.device, &got, &gpu.context);
}

template <typename T> void release(T*& p) {
    if (p) p->Release();
    p = nullptr;
}

} // namespace

long createGpuDevice(void* window) noexcept {
    HWND hwnd = static_cast<HWND>(window);
    HRESULT hr = tryCreate(hwnd, D3D_DRIVER_TYPE_HARDWARE);
    if (hr == DXGI_ERROR_UNSUPPORTED) {
        releaseGpuObjects();
        hr = tryCreate(hwnd, D3D_DRIVER_TYPE_WARP);
    }
    if (FAILED(hr)) releaseGpuObjects();
    return hr;
}

void createRenderTarget() noexcept {
    if (!gpu.swapChain || !gpu.device) return;
    ID3D11Texture2D* back = nullptr;
    if (SUCCEEDED(gpu.swapChain->GetBuffer(0, IID_PPV_ARGS(&back))) && back) {
        gpu.device->CreateRenderTargetView(back, nullptr, &gpu.renderTarget);
        back->Release();
    }
}

void releaseRenderTarget() noexcept {
    release(gpu.renderTarget);
}

void releaseGpuObjects() noexcept {
    release(gpu.renderTarget);
    release(gpu.swapChain);
    release(gpu.context);
    release(gpu.device);
}
