// The swap chain through DXGI: the device's factory, the window's output
// and a swap chain for the game window.
#include <windows.h>
#include <d3d11.h>
#include <dxgi1_6.h>

#include "d3d11_win32_shared.h"
#include "dxgi_swap_chain_win32.h"
#include "platform/d3d11_host.h"

namespace {

// Interface identifiers, spelt out so that no GUID library is needed.
const GUID kIidDxgiDevice = {0x54ec77fa, 0x1377, 0x44e6, {0x8c, 0x32, 0x88, 0xfd, 0x5f, 0x44, 0xc8, 0x4c}};
const GUID kIidFactory2 = {0x50c83a1c, 0xe072, 0x4c48, {0x87, 0xb0, 0x36, 0x30, 0xfa, 0x36, 0xa6, 0xd0}};
const GUID kIidFactory5 = {0x7632e1f5, 0xee65, 0x4dca, {0x87, 0xfd, 0x84, 0xcd, 0x75, 0xf8, 0x83, 0x8d}};
const GUID kIidOutput6 = {0x068346e8, 0xaaec, 0x4b84, {0xad, 0xd7, 0x13, 0x7f, 0x51, 0x3f, 0x77, 0xa1}};
const GUID kIidSwapChain3 = {0x94d99bdb, 0xf1f8, 0x4ab0, {0xb2, 0x36, 0x7d, 0xa0, 0x17, 0x0e, 0xda, 0xb1}};

// Nulling the pointer makes a second call on it harmless, and window_output relies on that null to
// tell that no output matched.
template <class T>
void com_drop(T*& p) {
    if (p) p->Release();
    p = nullptr;
}

// The flip-model swap chain; colour spaces through DXGI 1.4.
class host_swap_chain final : public win32_swap_chain<host_swap_chain> {
public:
    explicit host_swap_chain(IDXGISwapChain1* sc) : win32_swap_chain(sc) {}
    // The newer interface is asked for on each call and released again, so the handle holds on to
    // sc_ alone. SetColorSpace1 runs only when the check succeeds and reports the present bit for
    // this space; otherwise the chain keeps the colour space it had and the caller gets
    // PLAT_DXGI_ERROR_UNSUPPORTED.
    uint32_t set_color_space(uint32_t space) override {
        IDXGISwapChain3* sc3 = nullptr;
        if (FAILED(sc_->QueryInterface(kIidSwapChain3, reinterpret_cast<void**>(&sc3))) || !sc3)
            return PLAT_E_NOINTERFACE;
        UINT support = 0;
        auto cs = static_cast<DXGI_COLOR_SPACE_TYPE>(space);
        HRESULT hr = sc3->CheckColorSpaceSupport(cs, &support);
        uint32_t result = PLAT_DXGI_ERROR_UNSUPPORTED;
        if (SUCCEEDED(hr) && (support & DXGI_SWAP_CHAIN_COLOR_SPACE_SUPPORT_FLAG_PRESENT))
            result = static_cast<uint32_t>(sc3->SetColorSpace1(cs));
        sc3->Release();
        return result;
    }
};

// Owns one reference to the adapter and one to the factory but only borrows the device, so the
// device has to outlive this object.
class host_factory final : public plat_dxgi_factory {
public:
    host_factory(ID3D11Device* device, IDXGIAdapter* adapter, IDXGIFactory2* factory)
        : dev_(device), adapter_(adapter), factory_(factory) {}
    void release() override {
        factory_->Release();
        adapter_->Release();
        delete this;
    }
    // A system without IDXGIFactory5 counts as one without tearing. The feature query fills a
    // four-byte BOOL, so a C++ bool would be the wrong size here.
    bool tearing_supported() override {
        IDXGIFactory5* f5 = nullptr;
        if (FAILED(factory_->QueryInterface(kIidFactory5, reinterpret_cast<void**>(&f5))) || !f5) return false;
        BOOL allow = FALSE;
        bool ok = SUCCEEDED(f5->CheckFeatureSupport(DXGI_FEATURE_PRESENT_ALLOW_TEARING, &allow, sizeof allow));
        f5->Release();
        return ok && allow;
    }
    // Matches the window's nearest monitor against the outputs of this adapter only, so a monitor
    // driven by another adapter gives false. On false `out` is left as it was.
    bool window_output(uintptr_t window, plat_dxgi_output_hdr* out) override {
        HMONITOR monitor = MonitorFromWindow(reinterpret_cast<HWND>(window), MONITOR_DEFAULTTONEAREST);
        IDXGIOutput* output = nullptr;
        for (UINT i = 0; adapter_->EnumOutputs(i, &output) != DXGI_ERROR_NOT_FOUND; i++) {
            if (!output) continue;
            DXGI_OUTPUT_DESC d{};
            // Breaking out keeps the reference to the matching output for the code below; an
            // output that doesn't match is dropped before the next round overwrites the pointer.
            if (SUCCEEDED(output->GetDesc(&d)) && d.Monitor == monitor) break;
            com_drop(output);
        }
        if (!output) return false;
        IDXGIOutput6* o6 = nullptr;
        bool ok = SUCCEEDED(output->QueryInterface(kIidOutput6, reinterpret_cast<void**>(&o6))) && o6;
        DXGI_OUTPUT_DESC1 d1{};
        if (ok) ok = SUCCEEDED(o6->GetDesc1(&d1));
        if (ok) {
            out->color_space = static_cast<uint32_t>(d1.ColorSpace);
            out->max_luminance = d1.MaxLuminance;
        }
        com_drop(o6);
        com_drop(output);
        return ok;
    }
    uint32_t create_swap_chain(const plat_dxgi_swap_desc& desc, plat_dxgi_swap_chain** out) override {
        DXGI_SWAP_CHAIN_DESC1 d{};
        // A width or height of 0 makes DXGI take the size of the window's client area.
        d.Width = desc.width;
        d.Height = desc.height;
        d.Format = static_cast<DXGI_FORMAT>(desc.format);
        // Flip-model chains can't be multisampled, so the count stays at 1; multisampled drawing
        // has to be resolved into the back buffer.
        d.SampleDesc.Count = 1;
        d.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
        d.BufferCount = desc.buffers;
        d.Scaling = DXGI_SCALING_STRETCH;
        d.SwapEffect = static_cast<DXGI_SWAP_EFFECT>(desc.swap_effect);
        d.AlphaMode = DXGI_ALPHA_MODE_UNSPECIFIED;
        // Later resize_buffers calls should pass the same tearing flag, as ResizeBuffers can't add
        // or remove it.
        d.Flags = desc.flags;
        IDXGISwapChain1* sc = nullptr;
        // The first null starts the chain windowed, the second ties it to no particular output.
        HRESULT hr = factory_->CreateSwapChainForHwnd(dev_, reinterpret_cast<HWND>(desc.window), &d, nullptr, nullptr,
                                                      &sc);
        // A success code without a chain becomes PLAT_D3D_E_FAIL, so that a caller checking only
        // the result doesn't go on to use a null handle.
        if (FAILED(hr) || !sc) {
            com_drop(sc);
            *out = nullptr;
            return FAILED(hr) ? static_cast<uint32_t>(hr) : PLAT_D3D_E_FAIL;
        }
        *out = new host_swap_chain(sc);
        return 0;
    }
    // Keeps DXGI from watching the window's messages and from going full screen on Alt+Enter. DXGI
    // wants this asked of the same factory that made the window's swap chain.
    uint32_t leave_window_alone(uintptr_t window) override {
        return static_cast<uint32_t>(factory_->MakeWindowAssociation(
            reinterpret_cast<HWND>(window), DXGI_MWA_NO_WINDOW_CHANGES | DXGI_MWA_NO_ALT_ENTER));
    }

private:
    ID3D11Device* dev_;  // the device's own reference
    IDXGIAdapter* adapter_;
    IDXGIFactory2* factory_;
};

}  // namespace

// Walks from the device to its DXGI device, then its adapter, then the factory that adapter came
// from, because a swap chain must be made by the factory the device belongs to. The DXGI device is
// only a stepping stone and is released at once; the adapter and factory references pass to
// host_factory. On failure `*out` stays null.
uint32_t plat_d3d_dxgi_factory(plat_d3d_device* device, plat_dxgi_factory** out) {
    *out = nullptr;
    auto* dev = static_cast<ID3D11Device*>(plat_d3d_win32_device(device));
    if (!dev) return PLAT_D3D_E_NOTIMPL;
    IDXGIDevice* dxgi = nullptr;
    HRESULT hr = dev->QueryInterface(kIidDxgiDevice, reinterpret_cast<void**>(&dxgi));
    if (FAILED(hr) || !dxgi) return FAILED(hr) ? static_cast<uint32_t>(hr) : PLAT_D3D_E_FAIL;
    IDXGIAdapter* adapter = nullptr;
    hr = dxgi->GetAdapter(&adapter);
    dxgi->Release();
    if (FAILED(hr) || !adapter) return FAILED(hr) ? static_cast<uint32_t>(hr) : PLAT_D3D_E_FAIL;
    IDXGIFactory2* factory = nullptr;
    hr = adapter->GetParent(kIidFactory2, reinterpret_cast<void**>(&factory));
    if (FAILED(hr) || !factory) {
        adapter->Release();
        return FAILED(hr) ? static_cast<uint32_t>(hr) : PLAT_D3D_E_FAIL;
    }
    *out = new host_factory(dev, adapter, factory);
    return 0;
}
