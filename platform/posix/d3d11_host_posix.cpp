// Systems without Direct3D 11: no HLSL compiler and no device.
#include "platform/d3d11_host.h"

namespace {

// Answers Direct3D requests on a host that has none: compiling and opening a device fail with
// PLAT_D3D_E_NOTIMPL, outputs are cleared first, and the count of open devices stays 0.
class no_compiler : public plat_hlsl_compiler {
public:
    plat_hlsl_library load(const char*) override { return {false, false, false}; }
    uint32_t compile(const char*, size_t, const char*, const char*, const char*, uint32_t, std::vector<uint8_t>* code,
                     std::string* errors) override {
        if (code) code->clear();
        if (errors) errors->clear();
        return PLAT_D3D_E_NOTIMPL;
    }
};

}  // namespace

plat_hlsl_compiler* plat_hlsl_host_compiler() {
    // One stateless object serves all callers for the whole process, so the caller must not delete
    // the returned pointer.
    static no_compiler c;
    return &c;
}

plat_d3d_device* plat_d3d_open_device(uint32_t* code) {
    if (code) *code = PLAT_D3D_E_NOTIMPL;
    return nullptr;
}

plat_d3d_device* plat_d3d_open_device_from(plat_library*, uint32_t* code) {
    if (code) *code = PLAT_D3D_E_NOTIMPL;
    return nullptr;
}

int plat_d3d_devices_open() {
    return 0;
}

uint32_t plat_d3d_dxgi_factory(plat_d3d_device*, plat_dxgi_factory** out) {
    if (out) *out = nullptr;
    return PLAT_D3D_E_NOTIMPL;
}
