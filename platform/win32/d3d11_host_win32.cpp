// Direct3D 11 and the HLSL compiler on Windows, both loaded at run time.
// The compiler's blobs are used by their method slots; the device and its
// context through the system's interface declarations. The description
// structs of d3d11_host.h that pass straight through have the system's own
// layout.
#include <windows.h>
#include <d3d11.h>
#include <dxgi.h>

#include <atomic>
#include <cstring>

#include "platform/d3d11_host.h"
#include "platform/dynlib.h"
#include "d3d11_win32_shared.h"

namespace {

// Compiles HLSL and drives a Direct3D 11 device behind the platform's own interfaces. Shader
// source goes through host_compiler, where load must have found the entry point before compile can
// do anything. Device objects travel as com_handle wrappers that own one COM reference, and com
// turns a handle back into the raw pointer when host_device binds, updates or draws with it.
// host_device owns the device and its immediate context and keeps the count of open devices. The
// free functions at the end open devices and let the swap-chain and movie code reach or wrap the
// raw pointers.
static_assert(sizeof(plat_d3d_input_element) == 32, "D3D11_INPUT_ELEMENT_DESC layout");
static_assert(sizeof(plat_d3d_buffer_desc) == 24, "D3D11_BUFFER_DESC layout");
// The creation methods below cast pointers to these structs straight to the system's types, so a
// change of size has to stop the build. A size check does not notice two fields of equal width
// changing places; field order must be kept by hand. The 32 bytes asked of the input element are
// one 8-byte pointer and six 4-byte fields, which fits a 64-bit build.
static_assert(sizeof(plat_d3d_sampler_desc) == sizeof(D3D11_SAMPLER_DESC), "D3D11_SAMPLER_DESC layout");
static_assert(sizeof(plat_d3d_depth_desc) == sizeof(D3D11_DEPTH_STENCIL_DESC), "D3D11_DEPTH_STENCIL_DESC layout");
static_assert(sizeof(plat_d3d_raster_desc) == sizeof(D3D11_RASTERIZER_DESC), "D3D11_RASTERIZER_DESC layout");
static_assert(sizeof(plat_d3d_subresource) == sizeof(D3D11_SUBRESOURCE_DATA), "D3D11_SUBRESOURCE_DATA layout");

// IDXGIDevice, spelt out so that no GUID library is needed.
const GUID kIidDxgiDevice = {0x54ec77fa, 0x1377, 0x44e6, {0x8c, 0x32, 0x88, 0xfd, 0x5f, 0x44, 0xc8, 0x4c}};

// A method of a COM object by its slot in the object's table.
template <class Fn>
Fn slot(void* object, int index) {
    // A COM object starts with a pointer to its method table. Slots 0 to 2 are QueryInterface,
    // AddRef and Release, so an interface's own methods begin at 3. Fn must match the method's
    // real signature, with the object itself as the first argument, because the cast checks
    // nothing.
    return reinterpret_cast<Fn>((*static_cast<void***>(object))[index]);
}
// Gives up one reference through slot 2. Null is accepted, so callers can pass outputs that a
// failed call left unset.
void com_release(void* object) {
    if (object) slot<ULONG(__stdcall*)(void*)>(object, 2)(object);
}

// ID3DBlob: GetBufferPointer, GetBufferSize.
void blob_bytes(void* blob, std::vector<uint8_t>* out) {
    // A null or empty blob leaves the vector as it was, so the caller must start with an empty
    // one, as compile does.
    if (!blob) return;
    auto* p = static_cast<const uint8_t*>(slot<void*(__stdcall*)(void*)>(blob, 3)(blob));
    size_t n = slot<SIZE_T(__stdcall*)(void*)>(blob, 4)(blob);
    // The bytes are copied because the blob's memory goes away with its last reference, which
    // compile drops straight afterwards.
    if (p && n) out->assign(p, p + n);
}

using d3d_compile_fn = HRESULT(__stdcall*)(const void*, SIZE_T, const char*, const void*, void*, const char*,
                                           const char*, UINT, UINT, void**, void**);

// The only state is one atomic function pointer, so a load on one thread can run beside compiles
// on others. A compile takes the pointer once at its start and keeps using that one.
class host_compiler : public plat_hlsl_compiler {
public:
    // Opens the named library and reports three things: whether it opened, whether D3DCompile was
    // found, and whether D3DCreateBlob was found. A library that fails to open leaves an earlier
    // compiler in use, while one that opens without D3DCompile replaces it with null. The library
    // is not closed here, since the stored pointer leads into it.
    plat_hlsl_library load(const char* name) override {
        plat_library* lib = plat_library_open(name);
        if (!lib) return {false, false, false};
        void* compile = plat_library_symbol(lib, "D3DCompile");
        void* blob = plat_library_symbol(lib, "D3DCreateBlob");
        // The release store pairs with the acquire load in compile.
        compile_.store(compile, std::memory_order_release);
        return {true, compile != nullptr, blob != nullptr};
    }

    // Returns the compiler's own HRESULT as an unsigned value, or PLAT_D3D_E_NOTIMPL while no
    // entry point is loaded. Both outputs are optional and are cleared first, so old contents
    // never survive a failure.
    uint32_t compile(const char* source, size_t length, const char* source_name, const char* entry,
                     const char* target, uint32_t flags, std::vector<uint8_t>* code, std::string* errors) override {
        if (code) code->clear();
        if (errors) errors->clear();
        auto fn = reinterpret_cast<d3d_compile_fn>(compile_.load(std::memory_order_acquire));
        if (!fn) return PLAT_D3D_E_NOTIMPL;
        void* c = nullptr;
        void* e = nullptr;
        // The two nulls after the source name are the macro list and the include handler. Without
        // a handler, a source that contains an #include directive does not compile. The 0 is the
        // second flag word, which applies to effect files.
        HRESULT hr = fn(source, length, source_name, nullptr, nullptr, entry, target, flags, 0, &c, &e);
        if (code) blob_bytes(c, code);
        // This does not depend on hr, because the compiler can hand back warnings along with a
        // successful result.
        if (errors && e) {
            // The message blob ends in a zero byte that would otherwise count towards the string's
            // length: four bytes holding "abc" and a terminator become a string of length 3.
            std::vector<uint8_t> text;
            blob_bytes(e, &text);
            errors->assign(text.begin(), text.end());
            while (!errors->empty() && errors->back() == '\0') errors->pop_back();
        }
        // Both blobs belong to this call, whatever the result, and their contents have been copied
        // by now.
        com_release(c);
        com_release(e);
        return static_cast<uint32_t>(hr);
    }

private:
    std::atomic<void*> compile_{nullptr};
};

// One device object wrapped as the handle type the interface hands out.
template <class Handle>
struct com_handle final : Handle {
    // The one reference this handle owns. It is kept untyped, so the code that unwraps it has to
    // name the right interface.
    void* com;
    explicit com_handle(void* c) : com(c) {}
    void release() override {
        // The handle is gone after this call. The COM object itself lives on if something else,
        // such as a binding in the context, still refers to it.
        com_release(com);
        delete this;
    }
};
// Returns the raw pointer without adding a reference. The handle must not be null and must have
// been made by wrap, since the downcast is not checked at run time.
template <class Handle>
void* com_of(Handle* h) {
    return static_cast<com_handle<Handle>*>(h)->com;
}

// Takes over the caller's reference instead of adding one, so the caller must not release the
// object afterwards. A null object gives a null handle.
template <class Handle, class Com>
Handle* wrap(Com* obj) {
    return obj ? new com_handle<Handle>(obj) : nullptr;
}
// The null-tolerant way to unwrap: a null handle becomes a null pointer, which the binding calls
// use to clear a slot. The result is borrowed and stays valid only while something holds a
// reference.
template <class Com, class Handle>
Com* com(Handle* h) {
    return h ? static_cast<Com*>(com_of(h)) : nullptr;
}
// Turns a creation result into the interface's form: the HRESULT is returned unchanged and the
// output is written in either case, with null on failure. The output pointer itself must not be
// null.
template <class Handle, class Com>
uint32_t made(HRESULT hr, Com* obj, Handle** out) {
    *out = SUCCEEDED(hr) ? wrap<Handle>(obj) : nullptr;
    // An object that comes with a failure code gets no handle, so its reference has to be dropped
    // here.
    if (FAILED(hr) && obj) obj->Release();
    return static_cast<uint32_t>(hr);
}

// Counts live host_device objects, wrapped ones included. Relaxed order is enough because the
// number guards no other data.
std::atomic<int> s_devices_open{0};

// Creation and capability queries go to the device, while binding, mapping, copying and drawing go
// to the context. An immediate context must not be used by two threads at once, and no lock is
// taken here, so callers have to serialise those calls. Most methods that act on a resource do
// nothing when its handle is null, whereas the binding methods pass null on to unbind.
class host_device : public plat_d3d_device {
public:
    // Takes over one reference to each pointer without adding its own; the destructor releases
    // both. Neither may be null.
    host_device(ID3D11Device* device, ID3D11DeviceContext* context, uint32_t level)
        : dev_(device), ctx_(context), level_(level) {
        s_devices_open.fetch_add(1, std::memory_order_relaxed);
    }
    ~host_device() override {
        ctx_->Release();
        dev_->Release();
        s_devices_open.fetch_sub(1, std::memory_order_relaxed);
    }

    uint32_t create_vertex_shader(const void* code, size_t size, plat_d3d_vertex_shader** out) override {
        ID3D11VertexShader* obj = nullptr;
        return made(dev_->CreateVertexShader(code, size, nullptr, &obj), obj, out);
    }
    uint32_t create_pixel_shader(const void* code, size_t size, plat_d3d_pixel_shader** out) override {
        ID3D11PixelShader* obj = nullptr;
        return made(dev_->CreatePixelShader(code, size, nullptr, &obj), obj, out);
    }
    // The code bytes are the compiled vertex shader whose input signature the elements are checked
    // against, so a layout suits shaders with a matching signature.
    uint32_t create_input_layout(const plat_d3d_input_element* elements, uint32_t count, const void* code,
                                 size_t size, plat_d3d_input_layout** out) override {
        ID3D11InputLayout* obj = nullptr;
        return made(dev_->CreateInputLayout(reinterpret_cast<const D3D11_INPUT_ELEMENT_DESC*>(elements), count,
                                            code, size, &obj),
                    obj, out);
    }
    uint32_t create_buffer(const plat_d3d_buffer_desc& desc, const void* initial, plat_d3d_buffer** out) override {
        // The pitches stay 0 because they have no meaning for a buffer. When there is no initial
        // data the whole struct is withheld, as a struct with a null data pointer is not the same
        // as none.
        D3D11_SUBRESOURCE_DATA data{initial, 0, 0};
        ID3D11Buffer* obj = nullptr;
        return made(dev_->CreateBuffer(reinterpret_cast<const D3D11_BUFFER_DESC*>(&desc), initial ? &data : nullptr,
                                       &obj),
                    obj, out);
    }
    // The initial data, if given, is an array with one entry per subresource: a texture with 4
    // levels and 2 array slices needs 8. A level count of 0 is passed on as it is and asks
    // Direct3D for the full mip chain.
    uint32_t create_texture(const plat_d3d_texture_desc& d, const plat_d3d_subresource* initial,
                            plat_d3d_texture** out) override {
        D3D11_TEXTURE2D_DESC t{};
        t.Width = d.width;
        t.Height = d.height;
        t.MipLevels = d.levels;
        // Direct3D rejects an array size or a sample count of 0, so a description that leaves
        // these fields at zero gets a single slice and a single sample.
        t.ArraySize = d.array_size ? d.array_size : 1;
        t.Format = static_cast<DXGI_FORMAT>(d.format);
        t.SampleDesc.Count = d.samples ? d.samples : 1;
        t.SampleDesc.Quality = d.quality;
        t.Usage = static_cast<D3D11_USAGE>(d.usage);
        t.BindFlags = d.bind;
        t.CPUAccessFlags = d.cpu_access;
        t.MiscFlags = d.misc;
        ID3D11Texture2D* obj = nullptr;
        return made(dev_->CreateTexture2D(&t, reinterpret_cast<const D3D11_SUBRESOURCE_DATA*>(initial), &obj), obj,
                    out);
    }
    uint32_t create_rtv(plat_d3d_texture* texture, uint32_t format, uint32_t dim, plat_d3d_rtv** out) override {
        *out = nullptr;
        if (!texture) return PLAT_D3D_E_INVALIDARG;
        // Zeroing the description selects mip level 0, the only level this method can address. The
        // movie operations' create_rtv_at takes a level and a slice.
        D3D11_RENDER_TARGET_VIEW_DESC v{};
        v.Format = static_cast<DXGI_FORMAT>(format);
        v.ViewDimension = dim == PLAT_D3D_VIEW_2DMS ? D3D11_RTV_DIMENSION_TEXTURE2DMS : D3D11_RTV_DIMENSION_TEXTURE2D;
        ID3D11RenderTargetView* obj = nullptr;
        return made(dev_->CreateRenderTargetView(com<ID3D11Texture2D>(texture), &v, &obj), obj, out);
    }
    uint32_t create_dsv(plat_d3d_texture* texture, uint32_t format, uint32_t dim, plat_d3d_dsv** out) override {
        *out = nullptr;
        if (!texture) return PLAT_D3D_E_INVALIDARG;
        // The zeroed Flags field asks for a writable view of both depth and stencil, and the
        // zeroed union selects mip level 0.
        D3D11_DEPTH_STENCIL_VIEW_DESC v{};
        v.Format = static_cast<DXGI_FORMAT>(format);
        v.ViewDimension = dim == PLAT_D3D_VIEW_2DMS ? D3D11_DSV_DIMENSION_TEXTURE2DMS : D3D11_DSV_DIMENSION_TEXTURE2D;
        ID3D11DepthStencilView* obj = nullptr;
        return made(dev_->CreateDepthStencilView(com<ID3D11Texture2D>(texture), &v, &obj), obj, out);
    }
    uint32_t create_srv(plat_d3d_texture* texture, uint32_t format, uint32_t dim, uint32_t levels,
                        plat_d3d_srv** out) override {
        *out = nullptr;
        if (!texture) return PLAT_D3D_E_INVALIDARG;
        D3D11_SHADER_RESOURCE_VIEW_DESC v{};
        v.Format = static_cast<DXGI_FORMAT>(format);
        // A multisampled view has no mip fields to fill in, so levels is ignored on this path.
        if (dim == PLAT_D3D_VIEW_2DMS) {
            v.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2DMS;
        } else {
            v.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2D;
            v.Texture2D.MostDetailedMip = 0;
            // All ones means every level from the most detailed one down. With levels 0 a texture
            // of 5 levels is visible in full; with levels 2 only mips 0 and 1 are.
            v.Texture2D.MipLevels = levels ? levels : static_cast<UINT>(-1);
        }
        ID3D11ShaderResourceView* obj = nullptr;
        return made(dev_->CreateShaderResourceView(com<ID3D11Texture2D>(texture), &v, &obj), obj, out);
    }
    uint32_t create_buffer_srv(plat_d3d_buffer* buffer, uint32_t format, uint32_t first, uint32_t elements,
                               plat_d3d_srv** out) override {
        *out = nullptr;
        if (!buffer) return PLAT_D3D_E_INVALIDARG;
        D3D11_SHADER_RESOURCE_VIEW_DESC v{};
        v.Format = static_cast<DXGI_FORMAT>(format);
        v.ViewDimension = D3D11_SRV_DIMENSION_BUFFER;
        // Both numbers count elements of the given format, not bytes. First 4 with 8 elements
        // covers elements 4 to 11.
        v.Buffer.FirstElement = first;
        v.Buffer.NumElements = elements;
        ID3D11ShaderResourceView* obj = nullptr;
        return made(dev_->CreateShaderResourceView(com<ID3D11Buffer>(buffer), &v, &obj), obj, out);
    }
    uint32_t create_sampler(const plat_d3d_sampler_desc& desc, plat_d3d_sampler** out) override {
        ID3D11SamplerState* obj = nullptr;
        return made(dev_->CreateSamplerState(reinterpret_cast<const D3D11_SAMPLER_DESC*>(&desc), &obj), obj, out);
    }
    uint32_t create_blend_state(const plat_d3d_blend_desc& d, plat_d3d_blend_state** out) override {
        // IndependentBlendEnable stays false in the zeroed struct, so the settings of
        // RenderTarget[0] apply to all bound targets and the other entries are ignored.
        // Alpha-to-coverage stays off as well.
        D3D11_BLEND_DESC b{};
        D3D11_RENDER_TARGET_BLEND_DESC& t = b.RenderTarget[0];
        t.BlendEnable = d.enable ? TRUE : FALSE;
        t.SrcBlend = static_cast<D3D11_BLEND>(d.src);
        t.DestBlend = static_cast<D3D11_BLEND>(d.dst);
        t.BlendOp = static_cast<D3D11_BLEND_OP>(d.op);
        t.SrcBlendAlpha = static_cast<D3D11_BLEND>(d.src_alpha);
        t.DestBlendAlpha = static_cast<D3D11_BLEND>(d.dst_alpha);
        t.BlendOpAlpha = static_cast<D3D11_BLEND_OP>(d.op_alpha);
        t.RenderTargetWriteMask = static_cast<UINT8>(d.write_mask);
        ID3D11BlendState* obj = nullptr;
        return made(dev_->CreateBlendState(&b, &obj), obj, out);
    }
    uint32_t create_depth_state(const plat_d3d_depth_desc& desc, plat_d3d_depth_state** out) override {
        ID3D11DepthStencilState* obj = nullptr;
        return made(dev_->CreateDepthStencilState(reinterpret_cast<const D3D11_DEPTH_STENCIL_DESC*>(&desc), &obj),
                    obj, out);
    }
    uint32_t create_raster_state(const plat_d3d_raster_desc& desc, plat_d3d_raster_state** out) override {
        ID3D11RasterizerState* obj = nullptr;
        return made(dev_->CreateRasterizerState(reinterpret_cast<const D3D11_RASTERIZER_DESC*>(&desc), &obj), obj,
                    out);
    }

    // A failed query gives 0, which reads the same as a format that supports nothing, so callers
    // only have to test bits.
    uint32_t format_support(uint32_t format) override {
        UINT bits = 0;
        return SUCCEEDED(dev_->CheckFormatSupport(static_cast<DXGI_FORMAT>(format), &bits)) ? bits : 0;
    }
    // A result of 0 means the format and sample count cannot be used together, or that the query
    // failed. Otherwise valid quality values run from 0 to one less than the result.
    uint32_t multisample_quality_levels(uint32_t format, uint32_t samples) override {
        UINT levels = 0;
        return SUCCEEDED(dev_->CheckMultisampleQualityLevels(static_cast<DXGI_FORMAT>(format), samples, &levels))
                   ? levels
                   : 0;
    }
    uint32_t feature_level() override { return level_; }
    // Walks from the device to its DXGI device and on to the adapter that it runs on. The output
    // is written only on success, and both temporary references are dropped before the result is
    // looked at.
    bool adapter(plat_d3d_adapter* out) override {
        IDXGIDevice* dxgi = nullptr;
        if (FAILED(dev_->QueryInterface(kIidDxgiDevice, reinterpret_cast<void**>(&dxgi))) || !dxgi) return false;
        IDXGIAdapter* adapter = nullptr;
        DXGI_ADAPTER_DESC d{};
        bool ok = SUCCEEDED(dxgi->GetAdapter(&adapter)) && adapter && SUCCEEDED(adapter->GetDesc(&d));
        if (adapter) adapter->Release();
        dxgi->Release();
        if (!ok) return false;
        // The description holds 128 UTF-16 units, so this is 512 bytes. One unit needs at most 3
        // bytes in UTF-8, so 127 units and the terminator take no more than 382.
        char name[sizeof d.Description * 2];
        // The conversion below is told to read up to a terminator, so one is forced into the last
        // place in case the name fills the array.
        d.Description[sizeof d.Description / sizeof d.Description[0] - 1] = 0;
        if (!WideCharToMultiByte(CP_UTF8, 0, d.Description, -1, name, sizeof name, nullptr, nullptr)) name[0] = 0;
        out->name = name;
        out->vendor = d.VendorId;
        out->device = d.DeviceId;
        out->dedicated_bytes = d.DedicatedVideoMemory;
        return true;
    }
    // Gives S_OK while the device is working and the failure reason once it has been removed or
    // reset.
    uint32_t removed_reason() override { return static_cast<uint32_t>(dev_->GetDeviceRemovedReason()); }

    void update_buffer(plat_d3d_buffer* buffer, const void* data) override {
        // The null box replaces the whole buffer, so data must be at least as long as the buffer.
        if (buffer && data) ctx_->UpdateSubresource(com<ID3D11Buffer>(buffer), 0, nullptr, data, 0, 0);
    }
    void set_targets(plat_d3d_rtv* rtv, plat_d3d_dsv* dsv) override {
        ID3D11RenderTargetView* r = com<ID3D11RenderTargetView>(rtv);
        // With no colour target the count is 0, which unbinds every colour target but still allows
        // depth-only drawing. Binding the first target also clears the remaining target slots.
        ctx_->OMSetRenderTargets(r ? 1 : 0, r ? &r : nullptr, com<ID3D11DepthStencilView>(dsv));
    }
    void set_viewport(float x, float y, float w, float h, float zmin, float zmax) override {
        D3D11_VIEWPORT v{x, y, w, h, zmin, zmax};
        ctx_->RSSetViewports(1, &v);
    }
    void set_scissor(const plat_d3d_rect& r) override {
        // Right and bottom are exclusive. The scissor has an effect only if the bound raster state
        // enables it.
        D3D11_RECT rect{static_cast<LONG>(r.left), static_cast<LONG>(r.top), static_cast<LONG>(r.right),
                        static_cast<LONG>(r.bottom)};
        ctx_->RSSetScissorRects(1, &rect);
    }
    void set_blend_state(plat_d3d_blend_state* state, const float factor[4], uint32_t mask) override {
        ctx_->OMSetBlendState(com<ID3D11BlendState>(state), factor, mask);
    }
    void set_depth_state(plat_d3d_depth_state* state, uint32_t ref) override {
        ctx_->OMSetDepthStencilState(com<ID3D11DepthStencilState>(state), ref);
    }
    void set_raster_state(plat_d3d_raster_state* state) override {
        ctx_->RSSetState(com<ID3D11RasterizerState>(state));
    }
    void set_topology(uint32_t topology) override {
        ctx_->IASetPrimitiveTopology(static_cast<D3D11_PRIMITIVE_TOPOLOGY>(topology));
    }
    void set_input_layout(plat_d3d_input_layout* layout) override {
        ctx_->IASetInputLayout(com<ID3D11InputLayout>(layout));
    }
    void set_vertex_shader(plat_d3d_vertex_shader* shader) override {
        ctx_->VSSetShader(com<ID3D11VertexShader>(shader), nullptr, 0);
    }
    void set_pixel_shader(plat_d3d_pixel_shader* shader) override {
        ctx_->PSSetShader(com<ID3D11PixelShader>(shader), nullptr, 0);
    }
    void set_vs_constants(uint32_t slot, plat_d3d_buffer* buffer) override {
        ID3D11Buffer* b = com<ID3D11Buffer>(buffer);
        // The call expects an array, so the address of the local pointer serves as an array of
        // one. For a null buffer it is an array holding null, which empties the slot.
        ctx_->VSSetConstantBuffers(slot, 1, &b);
    }
    void set_ps_constants(uint32_t slot, plat_d3d_buffer* buffer) override {
        ID3D11Buffer* b = com<ID3D11Buffer>(buffer);
        ctx_->PSSetConstantBuffers(slot, 1, &b);
    }
    void set_ps_views(uint32_t first, uint32_t count, plat_d3d_srv* const* views) override {
        // Null entries, or a null array, unbind the matching slots. The count is cut to the size
        // of the local array: a request for 20 views from slot 0 binds slots 0 to 15 and leaves 16
        // to 19 as they were.
        ID3D11ShaderResourceView* v[16] = {};
        if (count > 16) count = 16;
        for (uint32_t i = 0; i < count; i++) v[i] = com<ID3D11ShaderResourceView>(views ? views[i] : nullptr);
        ctx_->PSSetShaderResources(first, count, v);
    }
    void set_ps_samplers(uint32_t first, uint32_t count, plat_d3d_sampler* const* samplers) override {
        ID3D11SamplerState* v[16] = {};
        if (count > 16) count = 16;
        for (uint32_t i = 0; i < count; i++) v[i] = com<ID3D11SamplerState>(samplers ? samplers[i] : nullptr);
        ctx_->PSSetSamplers(first, count, v);
    }
    void set_vs_views(uint32_t first, uint32_t count, plat_d3d_srv* const* views) override {
        ID3D11ShaderResourceView* v[16] = {};
        if (count > 16) count = 16;
        for (uint32_t i = 0; i < count; i++) v[i] = com<ID3D11ShaderResourceView>(views ? views[i] : nullptr);
        ctx_->VSSetShaderResources(first, count, v);
    }
    void set_vertex_buffers(uint32_t first, uint32_t count, plat_d3d_buffer* const* buffers, const uint32_t* strides,
                            const uint32_t* offsets) override {
        // The three arrays run in parallel, one entry per slot. A missing strides or offsets array
        // counts as zeros, and a missing buffers array unbinds the slots.
        ID3D11Buffer* b[16] = {};
        UINT s[16] = {}, o[16] = {};
        if (count > 16) count = 16;
        for (uint32_t i = 0; i < count; i++) {
            b[i] = com<ID3D11Buffer>(buffers ? buffers[i] : nullptr);
            s[i] = strides ? strides[i] : 0;
            o[i] = offsets ? offsets[i] : 0;
        }
        ctx_->IASetVertexBuffers(first, count, b, s, o);
    }
    void set_index_buffer(plat_d3d_buffer* buffer, uint32_t format, uint32_t offset) override {
        ctx_->IASetIndexBuffer(com<ID3D11Buffer>(buffer), static_cast<DXGI_FORMAT>(format), offset);
    }
    // Returns the mapped address, or null on any failure; the mode number is handed to Direct3D as
    // a D3D11_MAP value. A mapped buffer has to go through unmap_buffer before the GPU can use it.
    void* map_buffer(plat_d3d_buffer* buffer, uint32_t mode) override {
        if (!buffer) return nullptr;
        D3D11_MAPPED_SUBRESOURCE m{};
        if (FAILED(ctx_->Map(com<ID3D11Buffer>(buffer), 0, static_cast<D3D11_MAP>(mode), 0, &m))) return nullptr;
        return m.pData;
    }
    void unmap_buffer(plat_d3d_buffer* buffer) override {
        if (buffer) ctx_->Unmap(com<ID3D11Buffer>(buffer), 0);
    }
    void update_texture(plat_d3d_texture* texture, uint32_t level, const plat_d3d_rect* rect, const void* data,
                        uint32_t pitch) override {
        if (!texture || !data) return;
        D3D11_BOX box{};
        // The box runs from front 0 to back 1, because an empty depth range would turn the update
        // into a no-op. A 64 by 32 area at (16, 8) gives {16, 8, 0, 80, 40, 1}. Without a
        // rectangle the whole level is replaced.
        if (rect) box = {rect->left, rect->top, 0, rect->right, rect->bottom, 1};
        ctx_->UpdateSubresource(com<ID3D11Texture2D>(texture), level, rect ? &box : nullptr, data, pitch, 0);
    }
    void copy_texture(plat_d3d_texture* dst, plat_d3d_texture* src) override {
        // CopyResource copies every subresource, so the two textures must be different objects
        // with the same type and dimensions and with compatible formats.
        if (dst && src) ctx_->CopyResource(com<ID3D11Texture2D>(dst), com<ID3D11Texture2D>(src));
    }
    void copy_region(plat_d3d_texture* dst, uint32_t x, uint32_t y, plat_d3d_texture* src,
                     const plat_d3d_rect& r) override {
        if (!dst || !src) return;
        D3D11_BOX box{r.left, r.top, 0, r.right, r.bottom, 1};
        // Copies between mip level 0 of both textures. The rectangle is in source coordinates, and
        // (x, y) is where its top left corner lands. The copy does not scale.
        ctx_->CopySubresourceRegion(com<ID3D11Texture2D>(dst), 0, x, y, 0, com<ID3D11Texture2D>(src), 0, &box);
    }
    void resolve(plat_d3d_texture* dst, plat_d3d_texture* src, uint32_t format) override {
        if (dst && src)
            ctx_->ResolveSubresource(com<ID3D11Texture2D>(dst), 0, com<ID3D11Texture2D>(src), 0,
                                     static_cast<DXGI_FORMAT>(format));
    }
    void clear_target(plat_d3d_rtv* rtv, const float rgba[4]) override {
        if (rtv) ctx_->ClearRenderTargetView(com<ID3D11RenderTargetView>(rtv), rgba);
    }
    void clear_depth(plat_d3d_dsv* dsv, uint32_t flags, float depth, uint8_t stencil) override {
        if (dsv) ctx_->ClearDepthStencilView(com<ID3D11DepthStencilView>(dsv), flags, depth, stencil);
    }
    void draw(uint32_t vertices, uint32_t first) override { ctx_->Draw(vertices, first); }
    void draw_indexed(uint32_t indices, uint32_t first_index, int32_t base_vertex) override {
        ctx_->DrawIndexed(indices, first_index, base_vertex);
    }
    void draw_indexed_instanced(uint32_t indices, uint32_t instances, uint32_t first_index, int32_t base_vertex,
                                uint32_t first_instance) override {
        ctx_->DrawIndexedInstanced(indices, instances, first_index, base_vertex, first_instance);
    }
    // Waits until the GPU has finished writing the texture, then gives read access to subresource
    // 0. The texture needs CPU read access, as a staging texture has. Step from row to row by the
    // returned pitch, which can exceed the bytes in a row of pixels. After true, unmap must
    // follow.
    bool map_read(plat_d3d_texture* texture, const uint8_t** data, uint32_t* pitch) override {
        if (!texture) return false;
        D3D11_MAPPED_SUBRESOURCE m{};
        if (FAILED(ctx_->Map(com<ID3D11Texture2D>(texture), 0, D3D11_MAP_READ, 0, &m)) || !m.pData) return false;
        *data = static_cast<const uint8_t*>(m.pData);
        *pitch = m.RowPitch;
        return true;
    }
    // Like map_read, but returns false at once if the GPU is still busy with the texture. The
    // caller cannot tell that from a real failure, so a polling loop needs a limit of its own.
    bool map_read_now(plat_d3d_texture* texture, const uint8_t** data, uint32_t* pitch) override {
        if (!texture) return false;
        D3D11_MAPPED_SUBRESOURCE m{};
        if (FAILED(ctx_->Map(com<ID3D11Texture2D>(texture), 0, D3D11_MAP_READ, D3D11_MAP_FLAG_DO_NOT_WAIT, &m)) ||
            !m.pData)
            return false;
        *data = static_cast<const uint8_t*>(m.pData);
        *pitch = m.RowPitch;
        return true;
    }
    void unmap(plat_d3d_texture* texture) override {
        if (texture) ctx_->Unmap(com<ID3D11Texture2D>(texture), 0);
    }
    void generate_mips(plat_d3d_srv* view) override {
        // Direct3D ignores this unless the texture was created with the generate-mips flag and
        // with both render-target and shader-resource binding.
        if (view) ctx_->GenerateMips(com<ID3D11ShaderResourceView>(view));
    }
    void flush() override { ctx_->Flush(); }
    uint32_t create_occlusion_query(plat_d3d_query** out) override {
        D3D11_QUERY_DESC d{};
        d.Query = D3D11_QUERY_OCCLUSION;
        ID3D11Query* obj = nullptr;
        return made(dev_->CreateQuery(&d, &obj), obj, out);
    }
    void begin_query(plat_d3d_query* query) override {
        if (query) ctx_->Begin(com<ID3D11Query>(query));
    }
    void end_query(plat_d3d_query* query) override {
        if (query) ctx_->End(com<ID3D11Query>(query));
    }
    bool query_samples_now(plat_d3d_query* query, uint64_t* samples) override {
        UINT64 n = 0;
        // While the result is pending GetData returns S_FALSE, which SUCCEEDED would accept, so
        // the test is for S_OK exactly. The do-not-flush flag keeps polling cheap but does not
        // push queued commands out; something else, such as flush, has to send them.
        if (!query || ctx_->GetData(com<ID3D11Query>(query), &n, sizeof n, D3D11_ASYNC_GETDATA_DONOTFLUSH) != S_OK)
            return false;
        *samples = n;
        return true;
    }
    // Borrowed, with no reference added: the pointer is good for as long as this object lives,
    // unless the caller adds its own reference.
    ID3D11Device* native() const { return dev_; }
    ID3D11DeviceContext* native_context() const { return ctx_; }

private:
    ID3D11Device* dev_;
    ID3D11DeviceContext* ctx_;
    uint32_t level_;
};

using create_device_fn = HRESULT(__stdcall*)(void*, int, HMODULE, UINT, const int*, UINT, UINT, void**, int*, void**);

}  // namespace

// One compiler for the whole process, built on the first call. Callers share it, so a load by one
// changes what the others compile with, and it must not be deleted.
plat_hlsl_compiler* plat_hlsl_host_compiler() {
    static host_compiler c;
    return &c;
}

// Creates a hardware device from an already opened library. The optional code receives the
// HRESULT, or PLAT_D3D_E_NOTIMPL if the library has no D3D11CreateDevice.
plat_d3d_device* plat_d3d_open_device_from(plat_library* lib, uint32_t* code) {
    auto create = reinterpret_cast<create_device_fn>(plat_library_symbol(lib, "D3D11CreateDevice"));
    if (!create) {
        if (code) *code = PLAT_D3D_E_NOTIMPL;
        return nullptr;
    }
    // The only level on offer, so a GPU that cannot reach 11_0 makes the creation fail instead of
    // yielding a lesser device.
    const int level_11_0 = 0xb000;
    const int driver_hardware = 1;
    const UINT sdk_version = 7;
    void* dev = nullptr;
    void* ctx = nullptr;
    int got = 0;
    // The first null selects the default adapter. The null after the driver type is the software
    // rasteriser module, which a hardware device does not use.
    HRESULT hr = create(nullptr, driver_hardware, nullptr, 0, &level_11_0, 1, sdk_version, &dev, &got, &ctx);
    if (code) *code = static_cast<uint32_t>(hr);
    if (FAILED(hr) || !dev || !ctx) {
        com_release(ctx);
        com_release(dev);
        // A success code with a pointer missing is turned into a failure, so the code never says
        // success when null is returned.
        if (code && SUCCEEDED(hr)) *code = PLAT_D3D_E_FAIL;
        return nullptr;
    }
    return new host_device(static_cast<ID3D11Device*>(dev), static_cast<ID3D11DeviceContext*>(ctx),
                           static_cast<uint32_t>(got));
}

int plat_d3d_devices_open() {
    return s_devices_open.load(std::memory_order_relaxed);
}

plat_d3d_device* plat_d3d_open_device(uint32_t* code) {
    // The library is looked up once, and the outcome is kept for the life of the process.
    static plat_library* lib = plat_library_open_system("d3d11.dll");
    return plat_d3d_open_device_from(lib, code);
}

// What the swap-chain side (d3d11_swap_win32.cpp) needs of the device.
void* plat_d3d_win32_device(plat_d3d_device* device) {
    // Null for a null device or for one of another class, so the caller must check the result. The
    // pointer is borrowed.
    auto* d = dynamic_cast<host_device*>(device);
    return d ? d->native() : nullptr;
}

// The handle takes over the caller's reference. The movie code also passes volumes through here,
// so a texture handle does not prove that the object is 2D.
plat_d3d_texture* plat_d3d_win32_wrap_texture(void* texture) {
    return wrap<plat_d3d_texture>(static_cast<ID3D11Texture2D*>(texture));
}

void* plat_d3d_win32_context(plat_d3d_device* device) {
    auto* d = dynamic_cast<host_device*>(device);
    return d ? d->native_context() : nullptr;
}

// Wraps a device created elsewhere, such as one made with a swap chain. Ownership of both
// references moves in, and the result counts as an open device until it is deleted.
plat_d3d_device* plat_d3d_win32_wrap_device(void* device, void* context, uint32_t feature_level) {
    return new host_device(static_cast<ID3D11Device*>(device), static_cast<ID3D11DeviceContext*>(context),
                           feature_level);
}

// Borrowed from the handle, with no reference added. Null in gives null out.
void* plat_d3d_win32_resource(plat_d3d_texture* texture) {
    return texture ? com_of(texture) : nullptr;
}
// This and the two wrappers below take over the caller's reference and return null for null.
plat_d3d_srv* plat_d3d_win32_wrap_srv(void* view) {
    return wrap<plat_d3d_srv>(static_cast<ID3D11ShaderResourceView*>(view));
}
plat_d3d_rtv* plat_d3d_win32_wrap_rtv(void* view) {
    return wrap<plat_d3d_rtv>(static_cast<ID3D11RenderTargetView*>(view));
}
plat_d3d_dsv* plat_d3d_win32_wrap_dsv(void* view) {
    return wrap<plat_d3d_dsv>(static_cast<ID3D11DepthStencilView*>(view));
}
// The overloads from here on lend out the pointer inside a handle without adding a reference, and
// map null to null so that it can be bound to clear a slot. The caller casts the result to the
// interface that matches the handle's type.
void* plat_d3d_win32_com(plat_d3d_rtv* view) {
    return view ? com_of(view) : nullptr;
}
void* plat_d3d_win32_com(plat_d3d_dsv* view) {
    return view ? com_of(view) : nullptr;
}
void* plat_d3d_win32_com(plat_d3d_srv* view) {
    return view ? com_of(view) : nullptr;
}
void* plat_d3d_win32_com(plat_d3d_vertex_shader* shader) {
    return shader ? com_of(shader) : nullptr;
}
void* plat_d3d_win32_com(plat_d3d_pixel_shader* shader) {
    return shader ? com_of(shader) : nullptr;
}
void* plat_d3d_win32_com(plat_d3d_buffer* buffer) {
    return buffer ? com_of(buffer) : nullptr;
}
