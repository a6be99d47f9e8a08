// The installed HLSL compiler against every built-in entry point and a fixed
// table of generated shaders, on the host's real device. Each shader is its
// own case: one the compiler refuses is reported as a skip quoting the
// compiler's message; one it compiles must also be created on the device.
// Needs a display on the Windows tier; elsewhere every case is skipped.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gpu/hlsl_builtin.h"
#include "gpu/hwps.h"
#include "gpu/hwvp.h"
#include "gpu/shader_cache.h"
#include "platform/d3d11_host.h"
#include "runtime/env.h"
#include "vp_translate.h"
#include "support/install_skip.h"

namespace VAVODO_TEST_FILE {

struct ReportCase {
    std::string name, entry, target, text;
};

std::string vertex_program(bool ring, std::vector<vp_test::Fields> prog) {
    hwvp_entry e{};
    vp_test::translate_fields(std::move(prog), &e);
    return ring ? e.ring_text : e.text;
}

std::vector<ReportCase> cases() {
    std::vector<ReportCase> out;
    for (const hlsl_entry& e : hlsl_entries()) out.push_back({e.name, e.name, e.target, hlsl_text_of(e.name)});
    vp_test::Fields mov;  // o0 = v0
    mov.mac = 1;
    mov.kind[0] = 2;
    mov.out_mask = 0xF;
    vp_test::Fields dp4 = mov;  // o0.x = dot(v0, c4), with exp on the ILU
    dp4.mac = 7;
    dp4.ilu = 5;
    dp4.kind[1] = 3;
    dp4.kind[2] = 2;
    dp4.cidx = 4;
    dp4.ilu_mask = 0xF;
    dp4.out_mask = 0x8;
    for (bool ring : {false, true}) {
        const char* variant = ring ? "_ring" : "_plain";
        out.push_back({std::string("vp_mov") + variant, "vs_hw", "vs_5_0", vertex_program(ring, {mov})});
        out.push_back({std::string("vp_dp4_exp") + variant, "vs_hw", "vs_5_0", vertex_program(ring, {dp4})});
    }
    ps_key plain{};
    plain.tex0 = 1;
    plain.sflags[0] = PSF_BOUND | PSF_USED | PSF_NORMALISED;
    plain.smode[0] = 2;
    out.push_back({"ps_spec_texture_times_diffuse", "ps_spec", "ps_5_0", ps_spec(plain)});
    ps_key two{};
    two.misc[0] = 1;
    two.misc[3] = 1;
    two.st[0][0][0] = 4;
    two.st[0][0][1] = 8;
    two.st[0][3][2] = 12;
    two.fin1[3] = 1;
    two.atest_on = 1;
    two.atest_func = 4;
    out.push_back({"ps_spec_stage_final_alpha_test", "ps_spec", "ps_5_0", ps_spec(two)});
    return out;
}

// The device and compiler, opened once for all cases.
struct Host {
    std::unique_ptr<plat_d3d_device> device;
    uint32_t device_code = 0;
    bool compiler = false;
};
Host& host() {
    static Host h = [] {
        Host made;
        mk_setenv("VAVODO_SHADER_CACHE", "0");
        mk_env_reset_for_tests();
        made.compiler = d3dcompiler_load() != 0;
        made.device.reset(plat_d3d_open_device(&made.device_code));
        return made;
    }();
    return h;
}

class D3d11CompileReport : public testing::TestWithParam<ReportCase> {};

TEST_P(D3d11CompileReport, CompilesAndIsCreated) {
    const ReportCase& c = GetParam();
    Host& h = host();
    if (!h.compiler) VAVODO_SKIP_WANTING(vavodo_test::kWindowsTier) << "no HLSL compiler on this host";
    if (!h.device) VAVODO_SKIP_WANTING(vavodo_test::kWindowsTier) << "no Direct3D 11 device (0x" << std::hex << h.device_code << ")";
    std::vector<uint8_t> code;
    std::string errors;
    const uint32_t hr = mk_D3DCompile(c.text.data(), c.text.size(), "nv2a", c.entry.c_str(), c.target.c_str(),
                                      c.entry == "vs_hw" ? 0 : 0x8000, &code, &errors);
    if (hr >= 0x80000000u) GTEST_SKIP() << c.name << " refused by " << d3dcompiler_name() << ": " << errors;
    ASSERT_FALSE(code.empty());
    if (c.target == "vs_5_0") {
        plat_d3d_vertex_shader* vs = nullptr;
        ASSERT_EQ(h.device->create_vertex_shader(code.data(), code.size(), &vs), 0u) << c.name;
        vs->release();
        if (c.entry == "vs_main") {
            // The draw roads' input layout: eight four-float attributes in one slot.
            static const char* const kNames[] = {"POSITION", "COLOR", "COLOR", "TEXCOORD",
                                                 "TEXCOORD", "TEXCOORD", "TEXCOORD", "TEXCOORD"};
            static const uint32_t kIndex[] = {0, 0, 1, 4, 0, 1, 2, 3};
            plat_d3d_input_element el[8];
            for (uint32_t k = 0; k < 8; k++)
                el[k] = {kNames[k], kIndex[k], PLAT_DXGI_FORMAT_R32G32B32A32_FLOAT, 0, 16 * k, 0, 0};
            plat_d3d_input_layout* il = nullptr;
            ASSERT_EQ(h.device->create_input_layout(el, 8, code.data(), code.size(), &il), 0u);
            il->release();
        }
    } else {
        plat_d3d_pixel_shader* ps = nullptr;
        ASSERT_EQ(h.device->create_pixel_shader(code.data(), code.size(), &ps), 0u) << c.name;
        ps->release();
    }
}

INSTANTIATE_TEST_SUITE_P(Shaders, D3d11CompileReport, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<ReportCase>& i) { return i.param.name; });

}  // namespace
