// The vertex-program cache: keys, the memo, the deny list, the size limit,
// and the compile thread with the recording compiler and device.
#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "gpu/d3d_device.h"
#include "gpu/hw_compile_thread.h"
#include "gpu/hwvp.h"
#include "gpu/nv2a_diag.h"
#include "gpu/nv2a_exec.h"
#include "gpu/shader_cache.h"
#include "runtime/env.h"
#include "support/d3d11_fake.h"
#include "vp_encoder.h"

namespace VAVODO_TEST_FILE {

using vavodo_test::FakeD3dDevice;
using vavodo_test::FakeHlslCompiler;
using vp_test::Fields;

// MOV o0 = v(input) + c(cidx): one instruction, distinct per (input, cidx).
Fields program_row(uint32_t input, uint32_t cidx) {
    Fields f;
    // Operation 3 adds operands A and C, so the input goes into slot 0 and the constant into slot
    // 2. Slot 1 (operand B) stays unused.
    f.mac = 3;
    f.kind[0] = 2;
    f.kind[2] = 3;
    f.input = input;
    f.cidx = cidx;
    f.out_mask = 0xF;
    // Marks the end of the program, so rows that an earlier load left further down in program
    // memory are not counted.
    f.final_flag = 1;
    return f;
}

// Fixture that puts a recording compiler and device behind the cache. The tests count entries,
// compiler calls and log lines, so leftovers of an earlier test must not answer a lookup; the
// state is therefore reset both before and after each test.
class HwvpCacheTest : public testing::Test {
protected:
    void SetUp() override {
        // The variable is set before the environment reset, so that the next read of the settings
        // sees the new value. The other tests that change a variable keep the same order.
        mk_setenv("VAVODO_SHADER_CACHE", "0");
        mk_env_reset_for_tests();
        nv2a_state_reset_for_tests();
        hwvp_reset_for_tests();
        shader_cache_reset_for_tests();
        // The fake compiler is installed before d3dcompiler_load runs, and whatever the load
        // prints is swallowed so that it cannot end up in a log that a test compares.
        gpu_set_hlsl_for_tests(&compiler);
        testing::internal::CaptureStderr();
        d3dcompiler_load();
        testing::internal::GetCapturedStderr();
        g_dev = &device;
        // Lookups in this suite return programs in mode 2. With mode 1 the lookup gives null, as
        // WithoutADeviceOrTheSettingTheProcessorPathDraws checks.
        s_3d.exec_mode = 2;
    }
    void TearDown() override {
        // The cache lets go of its entries while the device is still installed. The live-object
        // count at the end of this method then shows whether a shader, layout or buffer was left
        // over.
        hwvp_reset_for_tests();
        g_dev = nullptr;
        gpu_set_hlsl_for_tests(nullptr);
        shader_cache_reset_for_tests();
        for (const char* v : {"VAVODO_SHADER_CACHE", "VAVODO_HW_VP_SYNC", "VAVODO_HWVP_DENY"}) mk_setenv(v, nullptr);
        mk_env_reset_for_tests();
        EXPECT_EQ(device.live(), 0) << "every object released";
    }
    // Encodes the rows into program memory from slot 0, four 32-bit words each, and decodes them
    // again. Slots behind the last row keep their old content, so the last row passed in needs its
    // final flag set.
    static void load(const std::vector<Fields>& prog) {
        for (size_t i = 0; i < prog.size(); i++) {
            const auto w = vp_test::encode(prog[i]);
            memcpy(s_3d.program[i], w.data(), 16);
        }
        s_3d.program_start = 0;
        vpd_refresh();
    }
    // With the switch on, a lookup compiles its program before it returns, so the tests can check
    // the result at once. Without it the compile thread does the work and the first lookup returns
    // null.
    static void sync(bool on) {
        mk_setenv("VAVODO_HW_VP_SYNC", on ? "1" : nullptr);
        mk_env_reset_for_tests();
    }
    // Looks up until the thread has compiled the program (a guard, not a timing).
    static hwvp_entry* lookup_until_ready() {
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (;;) {
            if (hwvp_entry* e = hwvp_lookup()) return e;
            if (std::chrono::steady_clock::now() > give_up) return nullptr;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // Runs n lookups and returns what they printed. The entry of the last lookup goes to the
    // optional pointer; with n = 0 that would be null.
    std::string quiet_lookups(int n, hwvp_entry** last = nullptr) {
        testing::internal::CaptureStderr();
        hwvp_entry* e = nullptr;
        for (int i = 0; i < n; i++) e = hwvp_lookup();
        if (last) *last = e;
        return testing::internal::GetCapturedStderr();
    }

    FakeHlslCompiler compiler;
    FakeD3dDevice device;
};

TEST_F(HwvpCacheTest, TheFirstLookupStartsTheMachineryWithItsConstantBuffer) {
    sync(true);
    load({program_row(0, 1)});
    hwvp_entry* e = nullptr;
    const std::string log = quiet_lookups(1, &e);
    EXPECT_NE(log.find("  [HWVP] vertex programs on the GPU: on\n"), std::string::npos) << log;
    ASSERT_NE(g_cb_vpc, nullptr);
    const auto& cb = FakeD3dDevice::buffer_of(g_cb_vpc);
    // 192 constants of four floats take 192 * 16 = 3072 bytes, which matches the c[192] array
    // declared in the translated shader text.
    EXPECT_EQ(cb.desc.size, 3072u);
    EXPECT_EQ(cb.desc.usage, uint32_t{PLAT_D3D_USAGE_DEFAULT});
    EXPECT_EQ(cb.desc.bind, PLAT_D3D_BIND_CONSTANT_BUFFER);
    ASSERT_NE(e, nullptr);
    EXPECT_NE(log.find("  [HWVP] program "), std::string::npos);
}

TEST_F(HwvpCacheTest, WithoutADeviceOrTheSettingTheProcessorPathDraws) {
    load({program_row(0, 1)});
    g_hwvp_user = false;
    EXPECT_EQ(hwvp_lookup(), nullptr);
    g_hwvp_user = true;
    g_dev = nullptr;
    // Two lookups, but the exact comparison below allows a single line: the off message is not
    // repeated.
    const std::string log = quiet_lookups(2);
    EXPECT_EQ(log, "  [HWVP] vertex programs on the GPU: off\n");
    EXPECT_EQ(g_hwvp_n.load(), 0u);
    s_3d.exec_mode = 1;
    g_dev = &device;
    EXPECT_EQ(hwvp_lookup(), nullptr);
}

TEST_F(HwvpCacheTest, TheKeyIsFnvOverTheMicrocodeXorTheCount) {
    sync(true);
    load({program_row(1, 2), program_row(3, 4)});
    quiet_lookups(1);
    ASSERT_EQ(g_hwvp_n.load(), 1u);
    // FNV-1a with its usual 32-bit start value and prime, but fed whole 32-bit words instead of
    // bytes. The instruction count is XORed in at the end, outside the hash loop.
    uint32_t h = 0x811C9DC5u;
    for (uint32_t i = 0; i < s_vpd_len; i++)
        for (int w = 0; w < 4; w++) h = (h ^ s_3d.program[i][w]) * 0x01000193u;
    EXPECT_EQ(g_hwvp[0]->key, h ^ 1u) << "the first instruction is final: count 1";
    EXPECT_EQ(g_hwvp[0]->count, 1u);
}

TEST_F(HwvpCacheTest, ProgramsWithOneKeyStillGetAnEntryEach) {
    sync(true);
    // Both programs now get the key 0x1234. The lookup must therefore tell them apart by their
    // microcode, or the second program would be drawn with the first one's shader.
    hwvp_force_key_for_tests(0x1234);
    hwvp_entry* a = nullptr;
    hwvp_entry* b = nullptr;
    load({program_row(0, 1)});
    quiet_lookups(1, &a);
    load({program_row(0, 2)});
    quiet_lookups(1, &b);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(g_hwvp_n.load(), 2u);
    // Going back to the first program must find its own entry behind the shared key, not the newer
    // one.
    load({program_row(0, 1)});
    EXPECT_EQ(hwvp_lookup(), a);
}

TEST_F(HwvpCacheTest, TheSameDecodeAnswersTheMemoWithoutLookingAtTheCode) {
    sync(true);
    load({program_row(0, 1)});
    hwvp_entry* e = nullptr;
    quiet_lookups(1, &e);
    ASSERT_NE(e, nullptr);
    s_vpd_src[0][1] ^= 0x100;  // not a new decode: the memo answers
    EXPECT_EQ(hwvp_lookup(), e);
    // A new revision makes the memo miss. The altered microcode then counts as a different
    // program, so the lookup logs a new key computed from the changed words.
    s_vpd_rev++;
    EXPECT_EQ(quiet_lookups(1), "  [HWVP] program " + [] {
        char k[16];
        snprintf(k, sizeof k, "%08X", hwvp_key(s_vpd_src, 1));
        return std::string(k);
    }() + " (1 instructions)\n");
}

TEST_F(HwvpCacheTest, ADeniedKeyAlwaysTakesTheProcessorPath) {
    sync(true);
    load({program_row(0, 1)});
    char deny[64];
    // The list holds eight-digit hexadecimal keys separated by commas. The program's own key comes
    // second, so a parser that stopped after the first item would fail here.
    snprintf(deny, sizeof deny, "0BADF00D,%08X", hwvp_key(s_vpd_src, s_vpd_len));
    mk_setenv("VAVODO_HWVP_DENY", deny);
    mk_env_reset_for_tests();
    EXPECT_EQ(hwvp_lookup(), nullptr);
    EXPECT_EQ(hwvp_lookup(), nullptr);
    // A denied program takes no table slot and costs no compile, even when it is looked up again.
    EXPECT_EQ(g_hwvp_n.load(), 0u);
    EXPECT_EQ(compiler.compiles(), 0);
}

TEST_F(HwvpCacheTest, The513thProgramIsNotTranslated) {
    sync(true);
    testing::internal::CaptureStderr();
    for (uint32_t i = 0; i < HWVP_MAX; i++) {
        // The low four bits of i choose the input and the rest choose the constant, so no two
        // values of i give the same program. For example, i = 37 gives input 5 and constant 2.
        load({program_row(i & 15, i >> 4)});
        ASSERT_NE(hwvp_lookup(), nullptr) << i;
    }
    // Constant 100 does not occur in the loop, so this is a new program that meets a full table.
    // It gets null, and the counts below show that nothing was added or compiled for it.
    load({program_row(0, 100)});
    EXPECT_EQ(hwvp_lookup(), nullptr);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(g_hwvp_n.load(), HWVP_MAX);
    EXPECT_EQ(compiler.compiles(), static_cast<int>(2 * HWVP_MAX)) << "plain and ring variants";
}

TEST_F(HwvpCacheTest, ACompiledEntryHoldsShadersLayoutAndBytecodes) {
    sync(true);
    Fields f = program_row(2, 1);
    Fields g = program_row(7, 1);
    // Without this the program would end at its first instruction and input 7 would not appear in
    // the layout.
    f.final_flag = 0;
    load({f, g});
    hwvp_entry* e = nullptr;
    quiet_lookups(1, &e);
    ASSERT_NE(e, nullptr);
    ASSERT_NE(e->vs, nullptr);
    ASSERT_NE(e->ring_vs, nullptr);
    EXPECT_EQ(FakeD3dDevice::code_of(e->vs), e->bytecode);
    EXPECT_EQ(FakeD3dDevice::code_of(e->ring_vs), e->ring_bytecode);
    ASSERT_NE(e->il, nullptr);
    const auto& layout = FakeD3dDevice::layout_of(e->il);
    ASSERT_EQ(layout.elements.size(), 2u);
    // Elements are numbered by their rank among the inputs used, not by register: input 2 becomes
    // TEXCOORD0 at offset 0 and input 7 becomes TEXCOORD1 at offset 16.
    for (uint32_t k = 0; k < 2; k++) {
        EXPECT_EQ(layout.semantics[k], "TEXCOORD");
        EXPECT_EQ(layout.elements[k].semantic_index, k);
        EXPECT_EQ(layout.elements[k].format, uint32_t{PLAT_DXGI_FORMAT_R32G32B32A32_FLOAT});
        EXPECT_EQ(layout.elements[k].offset, 16 * k);
    }
    EXPECT_TRUE(e->text.empty()) << "texts are freed after compiling";
    const auto calls = compiler.calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].source_name, "nv2a_vp");
    EXPECT_EQ(calls[1].source_name, "nv2a_vp_ring");
    for (const auto& c : calls) {
        EXPECT_EQ(c.entry, "vs_hw");
        EXPECT_EQ(c.target, "vs_5_0");
        EXPECT_EQ(c.flags, 0u);
    }
}

TEST_F(HwvpCacheTest, WithoutTheSyncSwitchTheFirstLookupDoesNotWait) {
    compiler.delay_ms = 50;
    load({program_row(0, 1)});
    // Starts as a non-null dummy that is not dereferenced, so the null checked below must have
    // been written by the lookup.
    hwvp_entry* first = reinterpret_cast<hwvp_entry*>(1);
    quiet_lookups(1, &first);
    EXPECT_EQ(first, nullptr);
    hwvp_entry* later = lookup_until_ready();
    ASSERT_NE(later, nullptr);
    EXPECT_EQ(later->state.load(), uint32_t{HWVP_COMPILED});
}

// The compile thread and a second compiler pass race for every entry; the
// claim flag lets exactly one of them compile it.
TEST_F(HwvpCacheTest, NoEntryIsCompiledTwiceWhenTwoCompilersRace) {
    // Slows each compile a little, which widens the window in which both compilers can reach for
    // the same entry.
    compiler.delay_ms = 1;
    constexpr uint32_t kPrograms = 40;
    std::atomic<bool> done{false};
    testing::internal::CaptureStderr();
    load({program_row(0, 0)});
    hwvp_lookup();  // starts the thread
    std::thread rival([&] {
        while (!done.load()) hw_compile_pass();
    });
    for (uint32_t i = 1; i < kPrograms; i++) {
        load({program_row(i & 15, i)});
        hwvp_lookup();
    }
    for (uint32_t i = 0; i < kPrograms; i++) {
        load({program_row(i & 15, i)});
        // A failed check must not leave the function here: destroying the rival thread before it
        // is joined would terminate the process.
        EXPECT_NE(lookup_until_ready(), nullptr) << i;
    }
    done = true;
    rival.join();
    testing::internal::GetCapturedStderr();
    std::map<std::string, int> per_text;
    // Counts calls by source name and text together, so the plain and ring variants of a program
    // are separate keys. 40 programs make 80 keys, each seen once.
    for (const auto& c : compiler.calls()) per_text[c.source_name + c.source]++;
    for (const auto& [text, n] : per_text) EXPECT_EQ(n, 1) << text.substr(text.size() - 700);
    EXPECT_EQ(per_text.size(), 2 * kPrograms);
}

TEST_F(HwvpCacheTest, WithTheSyncSwitchTheThreadFindsNothingToDo) {
    sync(true);
    testing::internal::CaptureStderr();
    for (uint32_t i = 0; i < 10; i++) {
        load({program_row(i, i)});
        EXPECT_NE(hwvp_lookup(), nullptr) << i;
        // An explicit compile pass right after the lookup would raise the count if the entry were
        // still open. It stays at 10 programs * 2 variants = 20.
        hw_compile_pass();
    }
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(compiler.compiles(), 20);
}

TEST_F(HwvpCacheTest, AtMostThreeFailureLinesPerVariant) {
    sync(true);
    compiler.fail_message = "boom";
    // Fails the plain variant alone. The five programs differ in their constant, so each is a new
    // entry with a failure of its own.
    compiler.fail_when = [](const FakeHlslCompiler::Call& c) { return c.source_name == "nv2a_vp"; };
    std::string log;
    for (uint32_t i = 0; i < 5; i++) {
        load({program_row(0, i)});
        log += quiet_lookups(1);
    }
    auto count = [&](const std::string& what) {
        int n = 0;
        for (size_t at = log.find(what); at != std::string::npos; at = log.find(what, at + 1)) n++;
        return n;
    };
    // Five failures print three lines, while both failure counters still reach 5. The limit
    // applies to the log, not to the counting.
    EXPECT_EQ(count("did not compile: boom\n"), 3);
    EXPECT_EQ(g_hwvp_failed.load(), 5u);
    EXPECT_EQ(g_nv2a_hw.vp_failed.load(), 5u);

    compiler.fail_when = [](const FakeHlslCompiler::Call& c) { return c.source_name == "nv2a_vp_ring"; };
    log.clear();
    for (uint32_t i = 0; i < 5; i++) {
        // Constants 20 to 24 were not used by the first loop, so these programs are compiled anew
        // instead of being answered by the failed entries.
        load({program_row(0, 20 + i)});
        testing::internal::CaptureStderr();
        hwvp_entry* e = hwvp_lookup();
        log += testing::internal::GetCapturedStderr();
        ASSERT_NE(e, nullptr) << "a failed ring variant leaves the entry usable";
        EXPECT_NE(e->vs, nullptr);
        EXPECT_EQ(e->ring_vs, nullptr);
        EXPECT_TRUE(e->ring_bytecode.empty());
    }
    EXPECT_EQ(count(": ring-constant variant did not compile: boom\n"), 3);
}

TEST_F(HwvpCacheTest, AShaderTheDeviceRefusesFailsTheEntry) {
    sync(true);
    // The compiler succeeds here and the refusal comes from layout creation. The entry must end as
    // failed and keep no shader, because a vertex shader without its layout cannot draw.
    device.fail[FakeD3dDevice::LAYOUT] = PLAT_D3D_E_INVALIDARG;
    load({program_row(0, 1)});
    EXPECT_EQ(hwvp_lookup(), nullptr);
    ASSERT_EQ(g_hwvp_n.load(), 1u);
    EXPECT_EQ(g_hwvp[0]->state.load(), uint32_t{HWVP_FAILED});
    EXPECT_EQ(g_hwvp[0]->vs, nullptr) << "the shader is released with the layout";
    EXPECT_EQ(hwvp_lookup(), nullptr);
}

}  // namespace
