// The specialised combiner shaders' cache: the switch, the previous entry,
// the size limit and compiling on the thread or at once.
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "gpu/d3d_device.h"
#include "gpu/hw_compile_thread.h"
#include "gpu/replay.h"
#include "gpu/hwps.h"
#include "gpu/hwvp.h"
#include "gpu/shader_cache.h"
#include "runtime/env.h"
#include "support/d3d11_fake.h"

namespace VAVODO_TEST_FILE {

using vavodo_test::FakeD3dDevice;
using vavodo_test::FakeHlslCompiler;

// Fixture that puts a fake compiler and a fake device behind the globals hwps_lookup() works with,
// so the tests can count compiles and compare shader pointers.
class HwpsCacheTest : public testing::Test {
protected:
    void SetUp() override {
        mk_setenv("VAVODO_SHADER_CACHE", "0");
        mk_env_reset_for_tests();
        hwvp_reset_for_tests();
        shader_cache_reset_for_tests();
        gpu_set_hlsl_for_tests(&compiler);
        // Swallows what loading the compiler prints, to keep the test output readable.
        testing::internal::CaptureStderr();
        d3dcompiler_load();
        testing::internal::GetCapturedStderr();
        g_dev = &device;
        const auto generic = vavodo_test::fake_dxbc("ps_main");
        ASSERT_EQ(device.create_pixel_shader(generic.data(), generic.size(), &generic_ps), 0u);
        // g_ps is the generic shader a lookup falls back to. The fixture holds the reference in
        // generic_ps and releases it itself.
        g_ps = generic_ps;
    }
    // The cached shaders go before the generic one, while the device is still set. The count of
    // live objects is checked last, so a shader that was not released fails the test.
    void TearDown() override {
        hwvp_reset_for_tests();
        generic_ps->release();
        g_dev = nullptr;
        gpu_set_hlsl_for_tests(nullptr);
        shader_cache_reset_for_tests();
        for (const char* v : {"VAVODO_SHADER_CACHE", "VAVODO_HW_PS", "VAVODO_HW_PS_SYNC"}) mk_setenv(v, nullptr);
        mk_env_reset_for_tests();
        EXPECT_EQ(device.live(), 0);
    }
    static void set(const char* name, const char* value) {
        mk_setenv(name, value);
        mk_env_reset_for_tests();
    }
    // A distinct combiner state per n.
    static void state(uint32_t n) {
        g_pskey = ps_key{};
        g_pskey.misc[3] = 1;
        g_pskey.misc[0] = 1;
        // n is spread over three fields: the low four bits, the next four and the rest. 0x123
        // gives 3, 2, 1 and 1024 gives 0, 0, 4, so no two values share a key. The misc fields
        // above ask for combiners with one stage.
        g_pskey.st[0][0][0] = static_cast<int32_t>(n & 15);
        g_pskey.st[0][0][1] = static_cast<int32_t>((n >> 4) & 15);
        g_pskey.st[0][0][2] = static_cast<int32_t>(n >> 8);
    }
    // For lookups that may log. Google Test allows one stderr capture at a time, so this must not
    // be called while another is open.
    plat_d3d_pixel_shader* quiet_lookup() {
        testing::internal::CaptureStderr();
        plat_d3d_pixel_shader* ps = hwps_lookup();
        testing::internal::GetCapturedStderr();
        return ps;
    }

    FakeHlslCompiler compiler;
    FakeD3dDevice device;
    plat_d3d_pixel_shader* generic_ps = nullptr;
};

TEST_F(HwpsCacheTest, SwitchedOffEveryLookupGetsTheGenericShader) {
    set("VAVODO_HW_PS", "0");
    set("VAVODO_HW_PS_SYNC", "1");
    state(1);
    // Two lookups under one capture: the exact comparison shows that the switch is reported once,
    // not on each lookup. The sync switch is on too and does not override it.
    testing::internal::CaptureStderr();
    EXPECT_EQ(hwps_lookup(), g_ps);
    EXPECT_EQ(hwps_lookup(), g_ps);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "  [HWPS] specialized pixel shaders: off\n");
    EXPECT_EQ(g_hwps_n.load(), 0u);
}

TEST_F(HwpsCacheTest, WithTheSyncSwitchTheFirstLookupGetsTheSpecialisedShader) {
    set("VAVODO_HW_PS_SYNC", "1");
    state(1);
    plat_d3d_pixel_shader* ps = quiet_lookup();
    ASSERT_NE(ps, nullptr);
    EXPECT_NE(ps, g_ps);
    const auto calls = compiler.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].source_name, "nv2a_ps");
    EXPECT_EQ(calls[0].entry, "ps_spec");
    EXPECT_EQ(calls[0].target, "ps_5_0");
    EXPECT_EQ(calls[0].flags, 0x8000u);
    // The compiler receives the text generated from the key that is current at the lookup.
    EXPECT_EQ(calls[0].source, ps_spec(g_pskey));
    EXPECT_EQ(hwps_lookup(), ps) << "the previous entry";
    state(2);
    plat_d3d_pixel_shader* other = quiet_lookup();
    EXPECT_NE(other, ps);
    // State 2 is now the previous entry, so going back to state 1 has to find its older entry. The
    // compile count stays at 2, which shows nothing was made again.
    state(1);
    EXPECT_EQ(hwps_lookup(), ps) << "a hashed hit";
    EXPECT_EQ(compiler.compiles(), 2);
    EXPECT_EQ(g_hwps_stat_hw.load(), 2u);
    replay_counters c{};
    hw_shader_counters(&c);
    EXPECT_EQ(c.hwps_compiled, 2u);
    EXPECT_EQ(c.hwps_specialised, 2u);
    EXPECT_EQ(c.hwps_general, 2u) << "each new state is drawn generic while it is made";
}

TEST_F(HwpsCacheTest, WithoutItTheGenericShaderDrawsUntilTheThreadHasCompiled) {
    // Keeps the compile busy long enough for the first lookup to return before it is done.
    compiler.delay_ms = 30;
    state(1);
    EXPECT_EQ(quiet_lookup(), g_ps);
    // A time limit, so that a shader that never arrives fails the test instead of hanging it.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    plat_d3d_pixel_shader* ps = g_ps;
    while (ps == g_ps && std::chrono::steady_clock::now() < give_up) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ps = hwps_lookup();
    }
    EXPECT_NE(ps, g_ps);
    // The loop may look the same state up many times while it is being compiled, yet it is
    // compiled once.
    EXPECT_EQ(compiler.compiles(), 1);
}

TEST_F(HwpsCacheTest, The1025thStateGetsTheGenericShader) {
    set("VAVODO_HW_PS_SYNC", "1");
    testing::internal::CaptureStderr();
    // Fills the cache with distinct states, each of which must still get its own shader. The next
    // new state finds no room, and the entry count does not grow.
    for (uint32_t n = 0; n < HWPS_MAX; n++) {
        state(n);
        ASSERT_NE(hwps_lookup(), g_ps) << n;
    }
    state(HWPS_MAX);
    EXPECT_EQ(hwps_lookup(), g_ps);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(g_hwps_n.load(), HWPS_MAX);
}

TEST_F(HwpsCacheTest, FailuresFallBackAndLogAtMostThreeLines) {
    set("VAVODO_HW_PS_SYNC", "1");
    compiler.fail_when = [](const FakeHlslCompiler::Call&) { return true; };
    compiler.fail_message = "nope";
    testing::internal::CaptureStderr();
    // Five different states, so each one is a failure of its own: all five are counted, but only
    // three are logged.
    for (uint32_t n = 0; n < 5; n++) {
        state(n);
        EXPECT_EQ(hwps_lookup(), g_ps);
    }
    const std::string log = testing::internal::GetCapturedStderr();
    size_t lines = 0;
    // Searching on from one character past the last hit counts each message once.
    for (size_t at = log.find("did not compile: nope\n"); at != std::string::npos;
         at = log.find("did not compile: nope\n", at + 1))
        lines++;
    EXPECT_EQ(lines, 3u);
    EXPECT_EQ(g_hwps_failed.load(), 5u);
}

}  // namespace
