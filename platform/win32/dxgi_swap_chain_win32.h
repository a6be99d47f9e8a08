// A swap chain handle over DXGI's, shared by the game window's presenter and
// the movie device: resizing, the back buffer and presents are the same for
// both; each says what colour spaces it offers.
#pragma once
#include <windows.h>
#include <dxgi.h>

#include "d3d11_win32_shared.h"
#include "platform/d3d11_host.h"

// ID3D11Texture2D, spelt out so that no GUID library is needed.
inline constexpr GUID kIidTexture2D = {0x6f15aaf2, 0xd208, 0x4e89, {0x9a, 0xb4, 0x48, 0x95, 0x35, 0xd3, 0x4f, 0x9c}};

// `Self` is the final class, which adds `set_color_space`.
template <class Self>
class win32_swap_chain : public plat_dxgi_swap_chain {
public:
    // The reference passes to the handle.
    explicit win32_swap_chain(IDXGISwapChain* sc) : sc_(sc) {}
    void release() override {
        sc_->Release();
        delete static_cast<Self*>(this);
    }
    uint32_t resize_buffers(uint32_t width, uint32_t height, uint32_t flags) override {
        return static_cast<uint32_t>(sc_->ResizeBuffers(0, width, height, DXGI_FORMAT_UNKNOWN, flags));
    }
    uint32_t back_buffer(plat_d3d_texture** out) override {
        void* tex = nullptr;
        HRESULT hr = sc_->GetBuffer(0, kIidTexture2D, &tex);
        *out = SUCCEEDED(hr) && tex ? plat_d3d_win32_wrap_texture(tex) : nullptr;
        return static_cast<uint32_t>(hr);
    }
    uint32_t present(uint32_t sync_interval, uint32_t flags) override {
        return static_cast<uint32_t>(sc_->Present(sync_interval, flags));
    }

protected:
    ~win32_swap_chain() = default;
    IDXGISwapChain* sc_;
};
