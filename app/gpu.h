// The Direct3D 11 device, swap chain and render-target view of the main window.
#pragma once

struct ID3D11Device;
struct ID3D11DeviceContext;
struct IDXGISwapChain;
struct ID3D11RenderTargetView;

struct GpuObjects {
    ID3D11Device* device = nullptr;
    ID3D11DeviceContext* context = nullptr;
    IDXGISwapChain* swapChain = nullptr;
    ID3D11RenderTargetView* renderTarget = nullptr;
};

extern GpuObjects gpu;

// Hardware device at feature level 11_0 or 10_0, retried once with WARP when the hardware path
// reports DXGI_ERROR_UNSUPPORTED. Returns the final HRESULT; on failure nothing is left created.
long createGpuDevice(void* window) noexcept;
// Render-target view from back buffer 0 of the swap chain.
void createRenderTarget() noexcept;
void releaseRenderTarget() noexcept;
// Render-target view, swap chain, context, device, in that order, each set to null.
void releaseGpuObjects() noexcept;
