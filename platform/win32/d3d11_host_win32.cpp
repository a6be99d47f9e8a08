// Direct3D 11 and the HLSL compiler on Windows, both loaded at run time.
// The few interfaces used are declared here by their method slots; the
// description structs of d3d11_host.h have the system's own layout.
#include <windows.h>

#include <atomic>
#include <cstring>

#include "platform/d3d11_host.h"
#include "platform/dynlib.h"

namespace {

static_assert(sizeof(plat_d3d_input_element) == 32, "D3D11_INPUT_ELEMENT_DESC layout");
static_assert(sizeof(plat_d3d_buffer_desc) == 24, "D3D11_BUFFER_DESC layout");

// A method of a COM object by its slot in the object's table.
template <class Fn>
Fn slot(void* object, int index) {
    return reinterpret_cast<Fn>((*static_cast<void***>(object))[index]);
}
void com_release(void* object) {
    if (object) slot<ULONG(__stdcall*)(void*)>(object, 2)(object);
}

// ID3DBlob: GetBufferPointer, GetBufferSize.
void blob_bytes(void* blob, std::vector<uint8_t>* out) {
    if (!blob) return;
    auto* p = static_cast<const uint8_t*>(slot<void*(__stdcall*)(void*)>(blob, 3)(blob));
    size_t n = slot<SIZE_T(__stdcall*)(void*)>(blob, 4)(blob);
    if (p && n) out->assign(p, p + n);
}

using d3d_compile_fn = HRESULT(__stdcall*)(const void*, SIZE_T, const char*, const void*, void*, const char*,
                                           const char*, UINT, UINT, void**, void**);

class host_compiler : public plat_hlsl_compiler {
public:
    plat_hlsl_library load(const char* name) override {
        plat_library* lib = plat_library_open(name);
        if (!lib) return {false, false, false};
        void* compile = plat_library_symbol(lib, "D3DCompile");
        void* blob = plat_library_symbol(lib, "D3DCreateBlob");
        compile_.store(compile, std::memory_order_release);
        return {true, compile != nullptr, blob != nullptr};
    }

    uint32_t compile(const char* source, size_t length, const char* source_name, const char* entry,
                     const char* target, uint32_t flags, std::vector<uint8_t>* code, std::string* errors) override {
        if (code) code->clear();
        if (errors) errors->clear();
        auto fn = reinterpret_cast<d3d_compile_fn>(compile_.load(std::memory_order_acquire));
        if (!fn) return PLAT_D3D_E_NOTIMPL;
        void* c = nullptr;
        void* e = nullptr;
        HRESULT hr = fn(source, length, source_name, nullptr, nullptr, entry, target, flags, 0, &c, &e);
        if (code) blob_bytes(c, code);
        if (errors && e) {
            std::vector<uint8_t> text;
            blob_bytes(e, &text);
            errors->assign(text.begin(), text.end());
            while (!errors->empty() && errors->back() == '\0') errors->pop_back();
        }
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
    void* com;
    explicit com_handle(void* c) : com(c) {}
    void release() override {
        com_release(com);
        delete this;
    }
};
template <class Handle>
void* com_of(Handle* h) {
    return static_cast<com_handle<Handle>*>(h)->com;
}

// ID3D11Device and ID3D11DeviceContext method slots.
enum {
    DEV_CREATE_BUFFER = 3,
    DEV_CREATE_INPUT_LAYOUT = 11,
    DEV_CREATE_VERTEX_SHADER = 12,
    DEV_CREATE_PIXEL_SHADER = 15,
    CTX_UPDATE_SUBRESOURCE = 48,
};

class host_device : public plat_d3d_device {
public:
    host_device(void* device, void* context) : dev_(device), ctx_(context) {}
    ~host_device() override {
        com_release(ctx_);
        com_release(dev_);
    }

    uint32_t create_vertex_shader(const void* code, size_t size, plat_d3d_vertex_shader** out) override {
        return create_shader(DEV_CREATE_VERTEX_SHADER, code, size, out);
    }
    uint32_t create_pixel_shader(const void* code, size_t size, plat_d3d_pixel_shader** out) override {
        return create_shader(DEV_CREATE_PIXEL_SHADER, code, size, out);
    }
    uint32_t create_input_layout(const plat_d3d_input_element* elements, uint32_t count, const void* code,
                                 size_t size, plat_d3d_input_layout** out) override {
        *out = nullptr;
        void* obj = nullptr;
        HRESULT hr = slot<HRESULT(__stdcall*)(void*, const void*, UINT, const void*, SIZE_T, void**)>(
            dev_, DEV_CREATE_INPUT_LAYOUT)(dev_, elements, count, code, size, &obj);
        if (SUCCEEDED(hr) && obj) *out = new com_handle<plat_d3d_input_layout>(obj);
        return static_cast<uint32_t>(hr);
    }
    uint32_t create_buffer(const plat_d3d_buffer_desc& desc, const void* initial, plat_d3d_buffer** out) override {
        *out = nullptr;
        struct {
            const void* mem;
            UINT pitch, slice;
        } data{initial, 0, 0};
        void* obj = nullptr;
        HRESULT hr = slot<HRESULT(__stdcall*)(void*, const void*, const void*, void**)>(dev_, DEV_CREATE_BUFFER)(
            dev_, &desc, initial ? &data : nullptr, &obj);
        if (SUCCEEDED(hr) && obj) *out = new com_handle<plat_d3d_buffer>(obj);
        return static_cast<uint32_t>(hr);
    }
    void update_buffer(plat_d3d_buffer* buffer, const void* data) override {
        slot<void(__stdcall*)(void*, void*, UINT, const void*, const void*, UINT, UINT)>(ctx_, CTX_UPDATE_SUBRESOURCE)(
            ctx_, com_of(buffer), 0, nullptr, data, 0, 0);
    }

private:
    template <class Handle>
    uint32_t create_shader(int method, const void* code, size_t size, Handle** out) {
        *out = nullptr;
        void* obj = nullptr;
        HRESULT hr =
            slot<HRESULT(__stdcall*)(void*, const void*, SIZE_T, void*, void**)>(dev_, method)(dev_, code, size, nullptr, &obj);
        if (SUCCEEDED(hr) && obj) *out = new com_handle<Handle>(obj);
        return static_cast<uint32_t>(hr);
    }

    void* dev_;
    void* ctx_;
};

using create_device_fn = HRESULT(__stdcall*)(void*, int, HMODULE, UINT, const int*, UINT, UINT, void**, int*, void**);

}  // namespace

plat_hlsl_compiler* plat_hlsl_host_compiler() {
    static host_compiler c;
    return &c;
}

plat_d3d_device* plat_d3d_open_device(uint32_t* code) {
    static plat_library* lib = plat_library_open_system("d3d11.dll");
    auto create = reinterpret_cast<create_device_fn>(plat_library_symbol(lib, "D3D11CreateDevice"));
    if (!create) {
        if (code) *code = PLAT_D3D_E_NOTIMPL;
        return nullptr;
    }
    const int level_11_0 = 0xb000;
    const int driver_hardware = 1;
    const UINT sdk_version = 7;
    void* dev = nullptr;
    void* ctx = nullptr;
    int got = 0;
    HRESULT hr = create(nullptr, driver_hardware, nullptr, 0, &level_11_0, 1, sdk_version, &dev, &got, &ctx);
    if (code) *code = static_cast<uint32_t>(hr);
    if (FAILED(hr) || !dev || !ctx) {
        com_release(ctx);
        com_release(dev);
        if (code && SUCCEEDED(hr)) *code = PLAT_D3D_E_FAIL;
        return nullptr;
    }
    return new host_device(dev, ctx);
}
