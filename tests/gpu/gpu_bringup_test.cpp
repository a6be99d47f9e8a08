// Device bring-up on the fake compiler and device: which renderer draws,
// what is loaded and logged on each road, the built-in shaders and the
// constant buffers, and the settings read at bring-up.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "d3d_test_util.h"
#include "gpu/gpu_clear.h"
#include "gpu/gpu_stages.h"
#include "gpu/hlsl_builtin.h"
#include "gpu/hwps.h"
#include "gpu/hwvp.h"
#include "input/gfx_settings.h"
#include "platform/system.h"

namespace VAVODO_TEST_FILE {

using d3d_test::BackEnd;
using vavodo_test::FakeD3dDevice;

// Brings the renderer up under different environments and faked failures and checks the mode, the
// log, the calls made and the objects left behind. A test scripts the fake compiler and device,
// calls up(), which returns the log and gives the mode (1 for the device, 0 for software), and
// then reads the globals. The choice is made once and kept, so a test that tries several cases
// calls gpu_device_reset_for_tests before each, and resets the environment too when a switch has
// changed.
bool has(const std::string& log, const std::string& text) {
    return log.find(text) != std::string::npos;
}

class Bringup : public BackEnd {};

TEST_F(Bringup, SoftwareRendererTouchesNothingInAnyCase) {
    for (const char* value : {"software", "Software", "SOFTWARE"}) {
        mk_setenv("VAVODO_RENDERER", value);
        mk_env_reset_for_tests();
        gpu_device_reset_for_tests();
        int mode = -1;
        // An empty log along with no compiler load and no device call: the software choice is
        // taken before anything is looked for.
        EXPECT_EQ(up(&mode), "") << value;
        EXPECT_EQ(mode, 0);
        EXPECT_TRUE(compiler.loads().empty());
        EXPECT_TRUE(fake.calls.empty());
    }
}

TEST_F(Bringup, NoCompilerMeansSoftwareWithTheCompilerLine) {
    // With no compiler library to find, bring-up ends before Direct3D is tried; the compiler is
    // looked for first.
    compiler.libraries.clear();
    int mode = -1;
    const std::string log = up(&mode);
    EXPECT_EQ(mode, 0);
    EXPECT_TRUE(has(log, "[D3D11] no HLSL compiler")) << log;
    EXPECT_TRUE(fake.calls.empty()) << "no Direct3D library is loaded without a compiler";
}

TEST_F(Bringup, DeviceFailuresFallBackWithTheirCode) {
    struct Case {
        const char* what;
        bool library, entry;
        uint32_t device_code;
        const char* code_text;
    };
    // Only the first case gets as far as making a device, so its own code is logged. A missing
    // library or entry point has no device code to pass on, and both report 0x80004001.
    const Case cases[] = {
        {"no graphics card", true, true, 0x887A0004u, "0x887A0004"},
        {"no library", false, true, 0, "0x80004001"},
        {"no entry point", true, false, 0, "0x80004001"},
    };
    for (const Case& c : cases) {
        gpu_device_reset_for_tests();
        fake.files.clear();
        if (c.library) fake.files.insert("system:d3d11.dll");
        fake.entry_point = c.entry;
        fake.device_code = c.device_code;
        int mode = -1;
        const std::string log = up(&mode);
        EXPECT_EQ(mode, 0) << c.what;
        EXPECT_TRUE(has(log, std::string("[D3D11] no Direct3D 11 (feature level 11_0) graphics card or driver (") +
                                 c.code_text + "); using the software renderer"))
            << c.what << ": " << log;
        EXPECT_EQ(g_dev, nullptr);
        // Still -1 means that the window was told nothing, neither 1 nor 0.
        EXPECT_EQ(fake.window_owned, -1) << c.what;
    }
}

TEST_F(Bringup, RendererUpMakesEverythingAndTellsTheWindow) {
    int mode = -1;
    const std::string log = up(&mode);
    ASSERT_EQ(mode, 1) << log;
    EXPECT_TRUE(has(log, "[D3D11] graphics: Fake graphics (vendor 10DE device 1234, 512 MB)")) << log;
    EXPECT_TRUE(has(log, "[D3D11] renderer up (feature level b000)")) << log;
    EXPECT_EQ(fake.window_owned, 1);
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"open system:d3d11.dll", "device system:d3d11.dll"}));
    // Every built-in in table order, each once.
    std::vector<std::string> entries;
    // The calls are listed in the order they were made, so this comparison catches a shader that
    // is missing, compiled twice or out of place.
    for (const auto& c : compiler.calls()) entries.push_back(c.entry);
    EXPECT_EQ(entries, (std::vector<std::string>{"vs_main", "ps_main", "vs_quad", "ps_clear", "vs_present",
                                                 "ps_present", "ps_fxaa", "vs_blit", "ps_copy", "ps_menu",
                                                 "ps_sh_one", "ps_sh_dil", "ps_sh_ero", "ps_sh_fill", "ps_sh_down",
                                                 "ps_zres", "ps_zprobe"}));
    for (void* p : {static_cast<void*>(g_vs), static_cast<void*>(g_il), static_cast<void*>(g_ps),
                    static_cast<void*>(g_vs_quad), static_cast<void*>(g_ps_clear), static_cast<void*>(g_vs_present),
                    static_cast<void*>(g_ps_present), static_cast<void*>(g_ps_copy), static_cast<void*>(g_vs_blit),
                    static_cast<void*>(g_ps_zres), static_cast<void*>(g_present_smp)})
        EXPECT_NE(p, nullptr);
    // Both names hold one and the same sampler object, not two alike.
    EXPECT_EQ(g_copy_smp, g_present_smp);
    const auto& layout = FakeD3dDevice::layout_of(g_il);
    ASSERT_EQ(layout.elements.size(), 8u);
    EXPECT_EQ(layout.semantics[3], "TEXCOORD");
    EXPECT_EQ(layout.elements[3].semantic_index, 4u);
    // 112 is 7 * 16, which is where the last of eight 16-byte elements starts when they lie end to
    // end.
    EXPECT_EQ(layout.elements[7].offset, 112u);
    // The four constant buffers, and the post constants uploaded.
    EXPECT_EQ(FakeD3dDevice::buffer_of(g_cb_vs).desc.size, 16u);
    EXPECT_EQ(FakeD3dDevice::buffer_of(g_cb_ps).desc.size, 1152u);
    EXPECT_EQ(FakeD3dDevice::buffer_of(g_cb_cl).desc.size, 16u);
    const auto& post = FakeD3dDevice::buffer_of(g_cb_post);
    // Asserted rather than expected, because the memcmp below reads 96 bytes from the buffer.
    ASSERT_EQ(post.desc.size, 96u);
    EXPECT_EQ(memcmp(post.bytes.data(), g_post, 96), 0);
    // The present sampler: linear, clamp, no levels beyond the first.
    const auto& smp = FakeD3dDevice::desc_of(g_present_smp);
    EXPECT_EQ(smp.filter, PLAT_D3D_FILTER_LINEAR);
    EXPECT_EQ(smp.address_u, 3u);
    EXPECT_EQ(smp.max_lod, 0.0f);
    EXPECT_EQ(smp.comparison, 1u);

    // Decided once: a second call touches nothing.
    const int compiles = compiler.compiles();
    const size_t calls = fake.calls.size();
    // Put back to -1 by hand, so that a second message to the window would show.
    fake.window_owned = -1;
    EXPECT_EQ(up(), "");
    EXPECT_EQ(compiler.compiles(), compiles);
    EXPECT_EQ(fake.calls.size(), calls);
    EXPECT_EQ(fake.window_owned, -1);
}

TEST_F(Bringup, AMandatoryShaderRefusedLeavesTheDeviceIdle) {
    std::vector<std::string> mandatory;
    for (const hlsl_entry& e : hlsl_entries())
        if (e.mandatory) mandatory.push_back(e.name);
    // Keeps the loop below from passing on an empty or shortened list, and matches the 7 devices
    // counted at the end.
    ASSERT_EQ(mandatory.size(), 7u);
    for (const std::string& entry : mandatory) {
        gpu_device_reset_for_tests();
        // Refuses just the one entry under test, so each mandatory shader is shown to be enough on
        // its own to stop the bring-up. The lambda holds its own copy of the name.
        compiler.fail_when = [entry](const vavodo_test::FakeHlslCompiler::Call& c) { return c.entry == entry; };
        int mode = -1;
        const std::string log = up(&mode);
        EXPECT_EQ(mode, 0) << entry;
        EXPECT_TRUE(has(log, "[D3D11] shader " + entry + " failed: fake compile error")) << log;
        EXPECT_FALSE(has(log, "renderer up")) << entry;
        EXPECT_EQ(g_dev, nullptr) << entry;
        EXPECT_EQ(fake.window_owned, -1) << entry;
    }
    // The counter runs on through the device resets, one device per round.
    EXPECT_EQ(fake.devices_opened, 7) << "the device was made each time, then left idle";
}

TEST_F(Bringup, ARefusedInputLayoutIsAMandatoryFailure) {
    // Here the shader itself compiles and only the input layout is refused. The layout is made for
    // vs_main, so the failure is logged under that name and counts as mandatory.
    dev().fail[FakeD3dDevice::LAYOUT] = PLAT_D3D_E_INVALIDARG;
    int mode = -1;
    const std::string log = up(&mode);
    EXPECT_EQ(mode, 0);
    EXPECT_TRUE(has(log, "[D3D11] shader vs_main failed")) << log;
}

TEST_F(Bringup, AnOptionalShaderRefusedStaysNull) {
    for (const char* entry : {"ps_fxaa", "vs_blit", "ps_zres", "ps_menu"}) {
        gpu_device_reset_for_tests();
        const std::string e = entry;
        // Replaces the refusal of the round before, so only one optional shader is missing at a
        // time.
        compiler.fail_when = [e](const vavodo_test::FakeHlslCompiler::Call& c) { return c.entry == e; };
        int mode = -1;
        const std::string log = up(&mode);
        EXPECT_EQ(mode, 1) << entry << ": " << log;
        EXPECT_TRUE(has(log, "[D3D11] shader " + e + " failed")) << log;
    }
    // Only the last round, the one that refused ps_menu, is still standing here.
    EXPECT_EQ(g_ps_menu, nullptr);
    EXPECT_NE(g_ps_copy, nullptr);
}

TEST_F(Bringup, ConstantBuffersThatCannotBeMadeStayNull) {
    // Both kinds fail on each attempt, and yet the mode stays 1: neither buffers nor samplers are
    // mandatory.
    dev().fail[FakeD3dDevice::BUFFER] = PLAT_D3D_E_FAIL;
    dev().fail[FakeD3dDevice::SAMPLER] = PLAT_D3D_E_FAIL;
    int mode = -1;
    up(&mode);
    EXPECT_EQ(mode, 1);
    EXPECT_EQ(g_cb_post, nullptr);
    EXPECT_EQ(g_present_smp, nullptr);
    // Everything that uses them skips them: clears, targets, stages, copies, readbacks.
    colour_surface(0x00200000u, 640, 480);
    s_3d.color_mask = 0x01010101u;
    gpu_clear(0xF3);
    gpu_bind_stages();
    // At twice the size the surface is 1280x960 against the guest's 640x480, so the readback has
    // to shrink it instead of copying it across, and it does that without its constant buffer and
    // sampler.
    g_rsx = g_rsy = 2.0f;
    ASSERT_NE(gsurf_get(0x00300000u, 640, 480, 0), nullptr);
    EXPECT_TRUE(gpu_readback(0x00300000u, 0));
    gpu_apply_settings();
}

// The Vulkan-based library from the dxvk folder.
class VulkanBringup : public BackEnd {
public:
    void env() override { mk_setenv("VAVODO_RENDERER", "Vulkan"); }
};

TEST_F(VulkanBringup, TheDxvkFolderDecidesTheLibrary) {
    const std::string dxgi = "C:\\games\\marrowgate\\dxvk\\dxgi.dll";
    const std::string d3d11 = "C:\\games\\marrowgate\\dxvk\\d3d11.dll";
    struct Case {
        const char* what;
        bool has_dxgi, has_d3d11;
        std::vector<std::string> calls;
        bool vulkan;
    };
    // dxgi.dll is opened first. If it is missing, the folder's d3d11.dll is not even tried; if
    // only d3d11.dll is missing, dxgi.dll is closed again before the system library is opened, so
    // the two sources are never mixed.
    const Case cases[] = {
        {"both", true, true, {"open " + dxgi, "open " + d3d11, "device " + d3d11}, true},
        {"only dxgi", true, false,
         {"open " + dxgi, "open " + d3d11, "close " + dxgi, "open system:d3d11.dll", "device system:d3d11.dll"},
         false},
        {"neither", false, false, {"open " + dxgi, "open system:d3d11.dll", "device system:d3d11.dll"}, false},
    };
    for (const Case& c : cases) {
        gpu_device_reset_for_tests();
        fake.calls.clear();
        fake.names.clear();
        // The system library is there in each case, so the mode is 1 whether or not the folder can
        // be used.
        fake.files = {"system:d3d11.dll"};
        if (c.has_dxgi) fake.files.insert(dxgi);
        if (c.has_d3d11) fake.files.insert(d3d11);
        int mode = -1;
        const std::string log = up(&mode);
        EXPECT_EQ(mode, 1) << c.what;
        EXPECT_EQ(fake.calls, c.calls) << c.what;
        EXPECT_EQ(s_d3d11_vulkan, c.vulkan ? 1 : 0) << c.what;
        EXPECT_EQ(has(log, "[D3D11] Vulkan: DXVK's d3d11.dll and dxgi.dll from the dxvk folder"), c.vulkan) << log;
        EXPECT_EQ(has(log, "[D3D11] renderer=vulkan, but no DXVK in the dxvk folder (dxvk\\d3d11.dll and "
                           "dxvk\\dxgi.dll, x64): Direct3D 11 as usual"),
                  !c.vulkan)
            << log;
    }
}

TEST_F(VulkanBringup, DxvkConfigIsSetOnlyWhenNeitherSwitchIs) {
    struct Case {
        const char* config;
        const char* sync;
        const char* expected;
    };
    // The default is written only when both are unset: a value already in DXVK_CONFIG is kept as
    // it is, and VAVODO_VULKAN_SYNC leaves the variable unset.
    const Case cases[] = {
        {nullptr, nullptr, "dxvk.tearFree = True"},
        {"mine", nullptr, "mine"},
        {nullptr, "1", nullptr},
    };
    for (const Case& c : cases) {
        // The bring-up writes this variable into the process environment, so the value left by the
        // case before has to be replaced here; null removes it.
        plat_env_set("DXVK_CONFIG", c.config);
        mk_setenv("DXVK_CONFIG", c.config);
        mk_setenv("VAVODO_VULKAN_SYNC", c.sync);
        mk_env_reset_for_tests();
        gpu_device_reset_for_tests();
        up();
        char* now = plat_env_get("DXVK_CONFIG");
        EXPECT_STREQ(now, c.expected) << (c.config ? c.config : "-") << " " << (c.sync ? c.sync : "-");
        // The string belongs to the caller. In the third case it is null, which free accepts.
        free(now);
    }
    // Keeps the last value from reaching the tests that run after this one.
    plat_env_set("DXVK_CONFIG", nullptr);
}

// Settings read at bring-up, as rows of switches and what they give.
struct SettingsRow {
    const char* what;
    const char* scale;
    const char* aspect;
    // rsf is the scale after its limits, while rsx and rsy are the factors really used across and
    // down; they differ once the picture is wide or the size is held.
    float rsf, aspect_out, rsx, rsy;
    const char* log;  // a line expected (empty: none of the two resolution lines)
};

class BringupSettings : public BackEnd, public testing::WithParamInterface<SettingsRow> {
public:
    // Null leaves a switch unset, which is how the rows ask for the defaults.
    void env() override {
        mk_setenv("VAVODO_RENDER_SCALE", GetParam().scale);
        mk_setenv("VAVODO_ASPECT", GetParam().aspect);
    }
};

TEST_P(BringupSettings, ResolutionAndPicture) {
    const SettingsRow& r = GetParam();
    int mode = -1;
    const std::string log = up(&mode);
    ASSERT_EQ(mode, 1);
    EXPECT_FLOAT_EQ(g_rsf, r.rsf);
    EXPECT_FLOAT_EQ(g_aspect, r.aspect_out);
    EXPECT_NEAR(g_rsx, r.rsx, 1e-4);
    EXPECT_NEAR(g_rsy, r.rsy, 1e-4);
    // Tests the first character, so a row without a line has to give an empty string and not null.
    if (*r.log)
        EXPECT_TRUE(has(log, r.log)) << log;
    else
        EXPECT_FALSE(has(log, "rendering at")) << log;
}

// The scale is kept within 1 to 12, and the width grows with the picture: 2 * 1.7777778 /
// 1.3333333 = 2.6666667. In "held", 12 * 3.5555556 / 1.3333333 = 32, and 640 * 32 = 20480 is over
// 16384. The width factor drops to 16384 / 640 = 25.6 and the height follows in proportion, 12 *
// 25.6 / 32 = 9.6, giving 480 * 9.6 = 4608 rows. g_rsf still says 12.
INSTANTIATE_TEST_SUITE_P(
    Rows, BringupSettings,
    testing::Values(SettingsRow{"default", nullptr, nullptr, 1, 1.3333334f, 1, 1, ""},
                    SettingsRow{"half", "0.5", nullptr, 1, 1.3333334f, 1, 1, ""},
                    SettingsRow{"twenty", "20", nullptr, 12, 1.3333334f, 12, 12,
                                "[D3D11] rendering at 12.00 x 12.00 the original resolution, picture 1.333:1"},
                    SettingsRow{"held", "12", "3.5555556", 12, 3.5555556f, 25.6f, 9.6f,
                                "[GPU] internal resolution held to 16384 x 4608 (the largest texture: 16384)"},
                    SettingsRow{"aspect 1.34 is not wide", nullptr, "1.34", 1, 1.3333334f, 1, 1, ""},
                    SettingsRow{"aspect 6 is ignored", nullptr, "6", 1, 1.3333334f, 1, 1, ""},
                    SettingsRow{"wide", "2", "1.7777778", 2, 1.7777778f, 2.6666667f, 2,
                                "[D3D11] rendering at 2.67 x 2.00 the original resolution, picture 1.778:1"}),
    [](const testing::TestParamInfo<SettingsRow>& i) {
        std::string n = i.param.what;
        // Test names may hold only letters, digits and underscores: "aspect 1.34 is not wide"
        // becomes "aspect_1_34_is_not_wide". Two rows have to stay different after this change.
        // The cast is needed because isalnum is undefined for negative values.
        for (char& c : n)
            if (!isalnum(static_cast<unsigned char>(c))) c = '_';
        return n;
    });

struct FilterRow {
    const char* aniso;
    const char* mipmaps;
    int aniso_out, mips_out;
};

class BringupFilter : public BackEnd, public testing::WithParamInterface<FilterRow> {
public:
    void env() override {
        mk_setenv("VAVODO_ANISO", GetParam().aniso);
        mk_setenv("VAVODO_MIPMAPS", GetParam().mipmaps);
    }
};

TEST_P(BringupFilter, FilteringOptions) {
    const FilterRow& r = GetParam();
    const std::string log = up();
    EXPECT_EQ(g_aniso, r.aniso_out);
    EXPECT_EQ(g_mips, r.mips_out);
    char line[96];
    // Builds the line from the expected numbers, so the log is held to the row and not to whatever
    // the globals contain.
    snprintf(line, sizeof line, "[D3D11] texture filtering: mipmaps %s, anisotropic x%d", r.mips_out ? "on" : "off",
             r.aniso_out);
    EXPECT_TRUE(has(log, line)) << log;
}

// Anisotropy is kept within 1 to 16: "0" gives 1 and "64" gives 16, while 8 passes unchanged.
// Mipmaps are on when unset, and "0ff" turns them off just as "0" does.
INSTANTIATE_TEST_SUITE_P(Rows, BringupFilter,
                         testing::Values(FilterRow{nullptr, nullptr, 1, 1}, FilterRow{"0", nullptr, 1, 1},
                                         FilterRow{"1", "1", 1, 1}, FilterRow{"8", "0", 8, 0},
                                         FilterRow{"64", "0ff", 16, 0}));

TEST_F(Bringup, VertexProgramsSwitch) {
    struct Case {
        const char* value;
        bool user;
    };
    // Unset counts as on. "01" gives off, so the text is not simply read as a number, which would
    // make it 1.
    for (const Case& c : {Case{nullptr, true}, Case{"0", false}, Case{"01", false}, Case{"1", true}}) {
        mk_setenv("VAVODO_HW_VP", c.value);
        mk_env_reset_for_tests();
        gpu_device_reset_for_tests();
        up();
        EXPECT_EQ(g_hwvp_user, c.user) << (c.value ? c.value : "unset");
    }
}

}  // namespace
