// The movie device's Direct3D 11: a device made together with its legacy
// swap chain for a window, and the texture kinds, views, whole-subresource
// transfers, staging maps and deferred contexts it needs beyond the
// graphics back end's device.
#include <windows.h>
#include <d3d11.h>
#include <dxgi.h>

#include "d3d11_win32_shared.h"
#include "dxgi_swap_chain_win32.h"
#include "platform/d3d11_movie.h"
#include "platform/dynlib.h"

namespace {

// Opens a device and swap chain in one call, plat_d3d_open_movie_device, and returns with them a
// movie_ops object for the extra work. Handles are unwrapped and new objects wrapped through the
// shared functions of the host device code. movie_ops uses the same immediate context as the
// returned device, so the two see each other's pipeline state and must not run on different
// threads at once. Work can also be recorded on a deferred_context, closed with finish into a
// command_list, and played back through execute_command_list.
ID3D11Resource* resource(plat_d3d_texture* texture) {
    return static_cast<ID3D11Resource*>(plat_d3d_win32_resource(texture));
}

// The 2D texture behind a handle, or null for a volume.
ID3D11Texture2D* texture_2d(plat_d3d_texture* texture) {
    // A null handle comes back as null and ends here, so callers can skip their own check.
    ID3D11Resource* r = resource(texture);
    if (!r) return nullptr;
    D3D11_RESOURCE_DIMENSION dim = D3D11_RESOURCE_DIMENSION_UNKNOWN;
    // The handle does not say what kind of texture it holds, so the object itself is asked before
    // the downcast.
    r->GetType(&dim);
    return dim == D3D11_RESOURCE_DIMENSION_TEXTURE2D ? static_cast<ID3D11Texture2D*>(r) : nullptr;
}

// Decides which view dimension the creation methods below use, because Direct3D refuses a plain 2D
// view of a multisampled texture and the reverse. A sample count of 4 gives true and 1 gives
// false; null and volumes give false.
bool multisampled(plat_d3d_texture* texture) {
    ID3D11Texture2D* t = texture_2d(texture);
    if (!t) return false;
    D3D11_TEXTURE2D_DESC d{};
    t->GetDesc(&d);
    return d.SampleDesc.Count > 1;
}

// The legacy swap chain (IDXGISwapChain): no colour spaces.
class movie_swap_chain final : public win32_swap_chain<movie_swap_chain> {
public:
    explicit movie_swap_chain(IDXGISwapChain* sc) : win32_swap_chain(sc) {}
    // Setting a colour space takes a later interface, IDXGISwapChain3. The fixed error tells the
    // caller so without touching the chain.
    uint32_t set_color_space(uint32_t) override { return PLAT_E_NOINTERFACE; }
};

// Owns the finished recording. Playback does not use it up: the list can be executed again until
// it is released.
struct command_list final : plat_d3d_command_list {
    ID3D11CommandList* list;
    explicit command_list(ID3D11CommandList* l) : list(l) {}
    void release() override {
        list->Release();
        delete this;
    }
};

// Calls recorded on a deferred context (the reference passes to it).
class deferred_context final : public plat_d3d_deferred_context {
public:
    explicit deferred_context(ID3D11DeviceContext* ctx) : ctx_(ctx) {}
    void release() override {
        // Anything recorded since the last finish is lost with the context.
        ctx_->Release();
        delete this;
    }
    void copy_texture(plat_d3d_texture* dst, plat_d3d_texture* src) override {
        if (dst && src) ctx_->CopyResource(resource(dst), resource(src));
    }
    void clear_target(plat_d3d_rtv* rtv, const float rgba[4]) override {
        if (rtv) ctx_->ClearRenderTargetView(static_cast<ID3D11RenderTargetView*>(plat_d3d_win32_com(rtv)), rgba);
    }
    void set_viewport(float x, float y, float w, float h, float zmin, float zmax) override {
        D3D11_VIEWPORT v{x, y, w, h, zmin, zmax};
        ctx_->RSSetViewports(1, &v);
    }
    void set_targets(plat_d3d_rtv* rtv, plat_d3d_dsv* dsv) override {
        auto* r = static_cast<ID3D11RenderTargetView*>(plat_d3d_win32_com(rtv));
        // As on the immediate device, a null colour target gives a count of 0, which leaves
        // depth-only output.
        ctx_->OMSetRenderTargets(r ? 1 : 0, r ? &r : nullptr,
                                 static_cast<ID3D11DepthStencilView*>(plat_d3d_win32_com(dsv)));
    }
    void set_topology(uint32_t topology) override {
        ctx_->IASetPrimitiveTopology(static_cast<D3D11_PRIMITIVE_TOPOLOGY>(topology));
    }
    void set_vertex_shader(plat_d3d_vertex_shader* shader) override {
        ctx_->VSSetShader(static_cast<ID3D11VertexShader*>(plat_d3d_win32_com(shader)), nullptr, 0);
    }
    void set_pixel_shader(plat_d3d_pixel_shader* shader) override {
        ctx_->PSSetShader(static_cast<ID3D11PixelShader*>(plat_d3d_win32_com(shader)), nullptr, 0);
    }
    void set_ps_constants(uint32_t slot, plat_d3d_buffer* buffer) override {
        auto* b = static_cast<ID3D11Buffer*>(plat_d3d_win32_com(buffer));
        ctx_->PSSetConstantBuffers(slot, 1, &b);
    }
    void set_ps_views(uint32_t first, uint32_t count, plat_d3d_srv* const* views) override {
        // At most 16 views are bound per call, the size of this array; null entries clear their
        // slots.
        ID3D11ShaderResourceView* v[16] = {};
        if (count > 16) count = 16;
        for (uint32_t i = 0; i < count; i++)
            v[i] = static_cast<ID3D11ShaderResourceView*>(plat_d3d_win32_com(views ? views[i] : nullptr));
        ctx_->PSSetShaderResources(first, count, v);
    }
    void draw(uint32_t vertices, uint32_t first) override { ctx_->Draw(vertices, first); }
    // Closes the recording and hands it out as a command list, after which the context can record
    // the next one. The output is null unless 0 is returned.
    uint32_t finish(bool keep_state, plat_d3d_command_list** out) override {
        *out = nullptr;
        ID3D11CommandList* list = nullptr;
        // With TRUE the context gets its present state back for the next recording. With FALSE it
        // starts again from default state, so targets, shaders and viewport must all be set anew.
        HRESULT hr = ctx_->FinishCommandList(keep_state ? TRUE : FALSE, &list);
        if (FAILED(hr) || !list) {
            if (list) list->Release();
            // A success code without a list is reported as PLAT_D3D_E_FAIL, so that a return of 0
            // guarantees a usable list.
            return FAILED(hr) ? static_cast<uint32_t>(hr) : PLAT_D3D_E_FAIL;
        }
        *out = new command_list(list);
        return 0;
    }

private:
    ID3D11DeviceContext* ctx_;
};

// Adds operations to a device that is wrapped elsewhere. It keeps plain pointers and releases
// nothing, so it must not be used after that device has been deleted.
class movie_ops final : public plat_d3d_movie_ops {
public:
    movie_ops(ID3D11Device* dev, ID3D11DeviceContext* ctx) : dev_(dev), ctx_(ctx) {}

    // Reads the description back from the live object, so it also works for textures that were
    // wrapped instead of created here. Null and volumes return false and leave the output alone.
    bool describe(plat_d3d_texture* texture, plat_d3d_texture_desc* out) override {
        ID3D11Texture2D* t = texture_2d(texture);
        if (!t) return false;
        D3D11_TEXTURE2D_DESC d{};
        t->GetDesc(&d);
        *out = plat_d3d_texture_desc{d.Width,          d.Height,         d.MipLevels, d.ArraySize,
                                     static_cast<uint32_t>(d.Format),  d.SampleDesc.Count,
                                     d.SampleDesc.Quality, static_cast<uint32_t>(d.Usage), d.BindFlags,
                                     d.CPUAccessFlags, d.MiscFlags};
        return true;
    }
    uint32_t create_volume(const plat_d3d_volume_desc& desc, plat_d3d_texture** out) override {
        // The initialiser relies on the field order of D3D11_TEXTURE3D_DESC: width, height, depth,
        // mip levels, format, usage, bind, CPU access, misc. The volume starts without initial
        // data.
        D3D11_TEXTURE3D_DESC d{desc.width, desc.height, desc.depth, desc.levels,
                               static_cast<DXGI_FORMAT>(desc.format), static_cast<D3D11_USAGE>(desc.usage),
                               desc.bind, desc.cpu_access, desc.misc};
        ID3D11Texture3D* t = nullptr;
        HRESULT hr = dev_->CreateTexture3D(&d, nullptr, &t);
        *out = SUCCEEDED(hr) && t ? plat_d3d_win32_wrap_texture(t) : nullptr;
        // The object has either moved into the handle above or, if the call failed, is released
        // here; no path does both.
        if (FAILED(hr) && t) t->Release();
        return static_cast<uint32_t>(hr);
    }
    // The caller names cube and volume views through kind. Any other value gives a 2D view, and
    // whether that is a multisampled one is read from the texture itself.
    uint32_t create_srv_kind(plat_d3d_texture* texture, uint32_t format, uint32_t kind, uint32_t levels,
                             plat_d3d_srv** out) override {
        *out = nullptr;
        if (!texture) return PLAT_D3D_E_INVALIDARG;
        D3D11_SHADER_RESOURCE_VIEW_DESC v{};
        v.Format = static_cast<DXGI_FORMAT>(format);
        // With levels 0 this becomes all ones, which Direct3D takes as every level from mip 0
        // down.
        const UINT mips = levels ? levels : static_cast<UINT>(-1);
        if (kind == PLAT_D3D_SRV_TEXTURECUBE) {
            v.ViewDimension = D3D11_SRV_DIMENSION_TEXTURECUBE;
            v.TextureCube.MipLevels = mips;
        } else if (kind == PLAT_D3D_SRV_TEXTURE3D) {
            v.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE3D;
            v.Texture3D.MipLevels = mips;
        } else if (multisampled(texture)) {
            v.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2DMS;
        } else {
            v.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2D;
            v.Texture2D.MipLevels = mips;
        }
        ID3D11ShaderResourceView* view = nullptr;
        HRESULT hr = dev_->CreateShaderResourceView(resource(texture), &v, &view);
        // The output was set to null at the top, so the caller never sees a stale handle when the
        // creation fails.
        if (SUCCEEDED(hr) && view) *out = plat_d3d_win32_wrap_srv(view);
        return static_cast<uint32_t>(hr);
    }
    // Makes a view of one mip level, or of one slice of an array. The slice counts only when
    // arrayed is set, and the level only when the texture is not multisampled, since multisampled
    // textures have a single level.
    uint32_t create_rtv_at(plat_d3d_texture* texture, uint32_t format, uint32_t level, uint32_t slice, bool arrayed,
                           plat_d3d_rtv** out) override {
        *out = nullptr;
        if (!texture) return PLAT_D3D_E_INVALIDARG;
        D3D11_RENDER_TARGET_VIEW_DESC v{};
        v.Format = static_cast<DXGI_FORMAT>(format);
        const bool ms = multisampled(texture);
        if (arrayed && ms) {
            v.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE2DMSARRAY;
            // First slice, then a slice count of 1.
            v.Texture2DMSArray = {slice, 1};
        } else if (arrayed) {
            v.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE2DARRAY;
            // Mip level, first slice, slice count: level 2 and slice 3 give {2, 3, 1}, so exactly
            // one image is drawn to.
            v.Texture2DArray = {level, slice, 1};
        } else if (ms) {
            v.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE2DMS;
        } else {
            v.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE2D;
            v.Texture2D.MipSlice = level;
        }
        ID3D11RenderTargetView* view = nullptr;
        HRESULT hr = dev_->CreateRenderTargetView(resource(texture), &v, &view);
        if (SUCCEEDED(hr) && view) *out = plat_d3d_win32_wrap_rtv(view);
        return static_cast<uint32_t>(hr);
    }
    // Picks among the same four view dimensions as create_rtv_at, by the same two questions. The
    // zeroed Flags field leaves both depth and stencil writable.
    uint32_t create_dsv_at(plat_d3d_texture* texture, uint32_t format, uint32_t level, uint32_t slice, bool arrayed,
                           plat_d3d_dsv** out) override {
        *out = nullptr;
        if (!texture) return PLAT_D3D_E_INVALIDARG;
        D3D11_DEPTH_STENCIL_VIEW_DESC v{};
        v.Format = static_cast<DXGI_FORMAT>(format);
        const bool ms = multisampled(texture);
        if (arrayed && ms) {
            v.ViewDimension = D3D11_DSV_DIMENSION_TEXTURE2DMSARRAY;
            v.Texture2DMSArray = {slice, 1};
        } else if (arrayed) {
            v.ViewDimension = D3D11_DSV_DIMENSION_TEXTURE2DARRAY;
            v.Texture2DArray = {level, slice, 1};
        } else if (ms) {
            v.ViewDimension = D3D11_DSV_DIMENSION_TEXTURE2DMS;
        } else {
            v.ViewDimension = D3D11_DSV_DIMENSION_TEXTURE2D;
            v.Texture2D.MipSlice = level;
        }
        ID3D11DepthStencilView* view = nullptr;
        HRESULT hr = dev_->CreateDepthStencilView(resource(texture), &v, &view);
        if (SUCCEEDED(hr) && view) *out = plat_d3d_win32_wrap_dsv(view);
        return static_cast<uint32_t>(hr);
    }

    void update_subresource(plat_d3d_texture* texture, uint32_t subresource, const void* data, uint32_t row_pitch,
                            uint32_t depth_pitch) override {
        // Replaces the whole subresource, as the box is null. Subresources are numbered mip level
        // first: with 4 levels, level 1 of slice 2 is 1 + 2 * 4 = 9. The depth pitch matters only
        // for volumes.
        if (texture && data) ctx_->UpdateSubresource(resource(texture), subresource, nullptr, data, row_pitch, depth_pitch);
    }
    void copy_subresource_region(plat_d3d_texture* dst, uint32_t dst_subresource, uint32_t x, uint32_t y,
                                 plat_d3d_texture* src, uint32_t src_subresource, const plat_d3d_rect* rect) override {
        if (!dst || !src) return;
        D3D11_BOX box{};
        // Depth 0 to 1 is the single layer of a 2D texture; an empty range would copy nothing.
        // Without a rectangle the box is withheld and the whole source subresource is copied.
        if (rect) box = D3D11_BOX{rect->left, rect->top, 0, rect->right, rect->bottom, 1};
        ctx_->CopySubresourceRegion(resource(dst), dst_subresource, x, y, 0, resource(src), src_subresource,
                                    rect ? &box : nullptr);
    }
    void resolve_subresource(plat_d3d_texture* dst, uint32_t dst_subresource, plat_d3d_texture* src,
                             uint32_t src_subresource, uint32_t format) override {
        // The source is multisampled and the destination has one sample per pixel. The format says
        // how to interpret the samples, which matters when the textures are typeless.
        if (dst && src)
            ctx_->ResolveSubresource(resource(dst), dst_subresource, resource(src), src_subresource,
                                     static_cast<DXGI_FORMAT>(format));
    }
    // Maps subresource 0 and waits for the GPU if it still has work on the texture. Both outputs
    // are cleared first and filled only when 0 is returned; unmap_staging must then follow.
    uint32_t map_staging(plat_d3d_texture* texture, bool write, uint8_t** data, uint32_t* pitch) override {
        *data = nullptr;
        *pitch = 0;
        if (!texture) return PLAT_D3D_E_INVALIDARG;
        D3D11_MAPPED_SUBRESOURCE m{};
        // Write access is asked for together with read access, so the existing contents stay
        // readable, and the texture needs both CPU access flags for it.
        HRESULT hr = ctx_->Map(resource(texture), 0, write ? D3D11_MAP_READ_WRITE : D3D11_MAP_READ, 0, &m);
        if (FAILED(hr)) return static_cast<uint32_t>(hr);
        if (!m.pData) {
            // The map itself succeeded, so it has to be undone before a failure is reported, as
            // the caller will not call unmap_staging.
            ctx_->Unmap(resource(texture), 0);
            return PLAT_D3D_E_FAIL;
        }
        *data = static_cast<uint8_t*>(m.pData);
        *pitch = m.RowPitch;
        return 0;
    }
    void unmap_staging(plat_d3d_texture* texture) override {
        if (texture) ctx_->Unmap(resource(texture), 0);
    }
    uint32_t create_deferred_context(plat_d3d_deferred_context** out) override {
        *out = nullptr;
        ID3D11DeviceContext* ctx = nullptr;
        HRESULT hr = dev_->CreateDeferredContext(0, &ctx);
        // Direct3D can refuse a deferred context, for instance on a device made for
        // single-threaded use. The caller gets that error code, or PLAT_D3D_E_FAIL if the call
        // succeeded without giving a context.
        if (FAILED(hr) || !ctx) {
            if (ctx) ctx->Release();
            return FAILED(hr) ? static_cast<uint32_t>(hr) : PLAT_D3D_E_FAIL;
        }
        *out = new deferred_context(ctx);
        return 0;
    }
    void execute_command_list(plat_d3d_command_list* list, bool restore_state) override {
        // The cast relies on the list having come from deferred_context::finish. With
        // restore_state the immediate context gets its earlier state back; without it the context
        // is left in default state, and bindings made through the device must be set again.
        if (list) ctx_->ExecuteCommandList(static_cast<command_list*>(list)->list, restore_state ? TRUE : FALSE);
    }

private:
    // Not add-referenced: the device these ops speak of outlives them.
    ID3D11Device* dev_;
    ID3D11DeviceContext* ctx_;
};

using create_with_chain_fn = HRESULT(__stdcall*)(void*, int, HMODULE, UINT, const int*, UINT, UINT,
                                                 const DXGI_SWAP_CHAIN_DESC*, IDXGISwapChain**, ID3D11Device**,
                                                 int*, ID3D11DeviceContext**);

}  // namespace

// Creates everything or nothing: the three outputs are null on any error and all set when 0 is
// returned. They must not be null themselves. A null library or a missing entry point gives
// PLAT_D3D_E_NOTIMPL.
uint32_t plat_d3d_open_movie_device(plat_library* library, const plat_d3d_movie_swap_desc& desc,
                                    plat_d3d_device** device, plat_dxgi_swap_chain** chain,
                                    plat_d3d_movie_ops** ops) {
    *device = nullptr;
    *chain = nullptr;
    *ops = nullptr;
    auto create = library ? reinterpret_cast<create_with_chain_fn>(
                                plat_library_symbol(library, "D3D11CreateDeviceAndSwapChain"))
                          : nullptr;
    if (!create) return PLAT_D3D_E_NOTIMPL;
    DXGI_SWAP_CHAIN_DESC sd{};
    sd.BufferDesc.Width = desc.width;
    sd.BufferDesc.Height = desc.height;
    sd.BufferDesc.Format = static_cast<DXGI_FORMAT>(desc.format);
    sd.BufferDesc.RefreshRate = {desc.refresh_numerator, desc.refresh_denominator};
    // One sample and quality 0: the back buffer is not multisampled, so multisampled drawing has
    // to be resolved into it.
    sd.SampleDesc = {1, 0};
    sd.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
    // A description that leaves the buffer count at 0 gets a single back buffer.
    sd.BufferCount = desc.buffers ? desc.buffers : 1;
    sd.OutputWindow = reinterpret_cast<HWND>(desc.window);
    sd.Windowed = TRUE;
    // The contents of the back buffer are undefined after each present, so every frame must be
    // drawn in full.
    sd.SwapEffect = DXGI_SWAP_EFFECT_DISCARD;
    const int driver_hardware = 1;
    const UINT sdk_version = 7;
    IDXGISwapChain* sc = nullptr;
    ID3D11Device* dev = nullptr;
    ID3D11DeviceContext* ctx = nullptr;
    // Receives the feature level that was actually granted, which is passed on to the wrapped
    // device.
    int level = 0;
    // No feature levels named: the system's default list.
    HRESULT hr = create(nullptr, driver_hardware, nullptr, 0, nullptr, 0, sdk_version, &sd, &sc, &dev, &level, &ctx);
    // Checks the pointers as well as the result, and releases whatever did arrive, so a partial
    // creation leaks nothing.
    if (FAILED(hr) || !sc || !dev || !ctx) {
        if (sc) sc->Release();
        if (ctx) ctx->Release();
        if (dev) dev->Release();
        return FAILED(hr) ? static_cast<uint32_t>(hr) : PLAT_D3D_E_FAIL;
    }
    *ops = new movie_ops(dev, ctx);
    *device = plat_d3d_win32_wrap_device(dev, ctx, static_cast<uint32_t>(level));
    *chain = new movie_swap_chain(sc);
    return 0;
}
