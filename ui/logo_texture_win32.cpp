/*
 * Turns the PNG resource inside the executable into a Direct3D 11 shader resource view and stores
 * it in logoTexture as an ImTextureID. loadLogoTexture finds the resource, has decodePng expand it
 * to RGBA pixels, and uploads them. The global owns one reference to the view, which
 * releaseLogoTexture gives back. Each failure returns false before logoTexture is touched, so an
 * earlier texture stays in use.
 */
#include "ui/logo_texture.h"

#include <windows.h>
#include <d3d11.h>
#include <wincodec.h>

#include <vector>

namespace {

// Accepts null, so cleanup can run over interfaces that were never created.
template <typename T> void release(T*& p) {
    if (p) p->Release();
    p = nullptr;
}

// Decodes a PNG held in memory to 32-bit RGBA with WIC.
bool decodePng(const void* data, DWORD size, std::vector<unsigned char>& pixels, UINT& width, UINT& height) {
    IWICImagingFactory* factory = nullptr;
    IWICStream* stream = nullptr;
    IWICBitmapDecoder* decoder = nullptr;
    IWICBitmapFrameDecode* frame = nullptr;
    IWICFormatConverter* converter = nullptr;
    bool ok = false;
    // The loop body runs once; each break jumps to the shared cleanup with ok still false.
    do {
        if (FAILED(CoCreateInstance(CLSID_WICImagingFactory2, nullptr, CLSCTX_INPROC_SERVER,
                                    IID_PPV_ARGS(&factory))))
            break;
        if (FAILED(factory->CreateStream(&stream))) break;
        // The stream reads the caller's memory in place, so data must outlive the decoding; the
        // cast is needed because WIC takes a non-const pointer.
        if (FAILED(stream->InitializeFromMemory(static_cast<BYTE*>(const_cast<void*>(data)), size))) break;
        if (FAILED(factory->CreateDecoderFromStream(stream, nullptr, WICDecodeMetadataCacheOnLoad, &decoder)))
            break;
        if (FAILED(decoder->GetFrame(0, &frame))) break;
        if (FAILED(factory->CreateFormatConverter(&converter))) break;
        if (FAILED(converter->Initialize(frame, GUID_WICPixelFormat32bppRGBA, WICBitmapDitherTypeNone,
                                         nullptr, 0.0, WICBitmapPaletteTypeCustom)))
            break;
        UINT w = 0, h = 0;
        if (FAILED(converter->GetSize(&w, &h)) || w == 0 || h == 0) break;
        // Four bytes per pixel: 256 x 128 needs 131072 bytes. Widening w first keeps the product
        // in size_t.
        std::vector<unsigned char> buffer(static_cast<size_t>(w) * h * 4);
        if (FAILED(converter->CopyPixels(nullptr, w * 4, static_cast<UINT>(buffer.size()), buffer.data())))
            break;
        // The outputs change only from here on, after the last call that can fail.
        pixels.swap(buffer);
        width = w;
        height = h;
        ok = true;
    } while (false);
    release(converter);
    release(frame);
    release(decoder);
    release(stream);
    release(factory);
    return ok;
}

} // namespace

bool loadLogoTexture(void* d3dDevice) noexcept {
    auto* device = static_cast<ID3D11Device*>(d3dDevice);
    if (!device) return false;
    HMODULE self = GetModuleHandleW(nullptr);
    HRSRC res = FindResourceW(self, MAKEINTRESOURCEW(2), MAKEINTRESOURCEW(10) /* RT_RCDATA */);
    if (!res) return false;
    const DWORD size = SizeofResource(self, res);
    HGLOBAL handle = LoadResource(self, res);
    const void* data = handle ? LockResource(handle) : nullptr;
    if (!data || size == 0) return false;

    // The UI thread may already be in a COM apartment; either answer is fine for WIC.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    std::vector<unsigned char> pixels;
    UINT width = 0, height = 0;
    if (!decodePng(data, size, pixels, width, height)) return false;

    D3D11_TEXTURE2D_DESC desc = {};
    desc.Width = width;
    desc.Height = height;
    desc.MipLevels = 1;
    desc.ArraySize = 1;
    desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    desc.SampleDesc.Count = 1;
    desc.Usage = D3D11_USAGE_DEFAULT;
    desc.BindFlags = D3D11_BIND_SHADER_RESOURCE;
    D3D11_SUBRESOURCE_DATA init = {};
    init.pSysMem = pixels.data();
    // Rows are tightly packed, as CopyPixels wrote them: width 256 gives a pitch of 1024 bytes.
    init.SysMemPitch = width * 4;
    ID3D11Texture2D* texture = nullptr;
    if (FAILED(device->CreateTexture2D(&desc, &init, &texture))) return false;

    D3D11_SHADER_RESOURCE_VIEW_DESC view = {};
    view.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    view.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2D;
    view.Texture2D.MipLevels = 1;
    ID3D11ShaderResourceView* srv = nullptr;
    const HRESULT hr = device->CreateShaderResourceView(texture, &view, &srv);
    // The view holds its own reference to the texture, so the local one goes on success and
    // failure alike.
    texture->Release();
    if (FAILED(hr)) return false;
    releaseLogoTexture();
    logoTexture = reinterpret_cast<ImTextureID>(srv);
    return true;
}

void releaseLogoTexture() noexcept {
    if (logoTexture) reinterpret_cast<ID3D11ShaderResourceView*>(logoTexture)->Release();
    logoTexture = 0;
}
