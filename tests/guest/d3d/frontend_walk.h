// The graphics library's fixtures with the real front end behind them: what
// the library writes is walked and executed as the NV2A would see it and
// drawn by the software renderer, in synchronous (parameter true) and in
// ring mode (false). The executor is switched on in SetUp, the walk started
// where the library will write, and execute() runs everything written so
// far. Each fixture takes its own marker base, so that a marker a previous
// test left in the callback scratch word never ends a later walk early.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <utility>

#include "../../gpu/gpu_test_util.h"
#include "d3d_fixture.h"
#include "kernel/upper_hooks.h"

namespace vavodo_test {

template <class Fixture, uint32_t kMarkerBase>
class FrontEndWalk : public Fixture, public ::testing::WithParamInterface<bool> {
protected:
    using Fixture::put;
    using Fixture::set_field;

    // The executor on, without raw logging, with the given further switches.
    void executor_on(std::initializer_list<std::pair<const char*, const char*>> extra = {}) {
        std::vector<std::pair<const char*, const char*>> env = {{"VAVODO_PB_EXEC", "1"}, {"VAVODO_PB_NO_RAW", "1"}};
        if (this->GetParam()) env.push_back({"VAVODO_GPU_SYNC", "1"});
        env.insert(env.end(), extra.begin(), extra.end());
        apply(env);
    }
    // The walk starts where the library will write: its own kicks (a fence,
    // a wait) may run the walk before the test's. A first get of 0 means
    // "start at put", so the walk is started here, also for a push buffer at
    // offset 0 (the window's first page, handed out again once earlier tests
    // freed it).
    void start_walk() {
        walked_ = put();
        wr32(NV2A_GET_REG, walked_ & 0x0FFFFFFF);
        wr32(NV2A_PUT_REG, walked_ & 0x0FFFFFFF);
        gpu_test::kick();
    }
    // The device made by the library's creation entry with the walk real
    // from the first kick on (call executor_on() first), so that the front end
    // has seen every word initialisation wrote: the objects in their
    // subchannels, the notifier block as the semaphore object, the default
    // states. Creation plants the fixture's tables again, so the screen-space
    // programs and the draw constants are planted after it. The fixture's
    // own table sends the simple states to scratch methods: colour writes go
    // on through a simple state whose method is the colour mask, as the
    // disc's tables have it, and depth tests off (state 143), since the GPU's
    // depth function stays at "never".
    void create_for_walk(const typename Fixture::Presentation& p = {}) {
        ASSERT_EQ(this->create_through_library(p, 0, 0, true), 0u);
        plant_screen_space_programs();
        plant_draw_constants();
        wr32(0x0018AA58 + 4 * kColourWriteState, 0x00040358);
        GuestCall(0x00114B20).args({kColourWriteState, 0x01010101}).pops(8).run();
        GuestCall(0x00114B20).args({143, 0}).pops(8).run();
    }
    // The render thread stops first; then the front end, the executor's
    // state and the switches (with the given further ones) go back to how
    // the program started.
    static void executor_off(std::initializer_list<const char*> extra = {}) {
        gpu_test::fresh({});
        g_nv2a_exec_probe = nullptr;
        gpu_test::executed().clear();
        for (const char* name : {"VAVODO_PB_EXEC", "VAVODO_PB_NO_RAW", "VAVODO_GPU_SYNC", "VAVODO_NO_FPS_LOG"})
            mk_setenv(name, nullptr);
        for (const char* name : extra) mk_setenv(name, nullptr);
        mk_env_reset_for_tests();
    }

    // Everything written since the last walk, walked and executed. A last
    // marker word (the callback scratch method, which the library does not
    // use) tells that the walk has reached the end. With rewind_get_, the
    // walk starts again where the previous one ended.
    void execute() {
        const uint32_t marker = kMarkerBase + ++walks_, at = put();
        wr32(at, 0x00041D8C);
        wr32(at + 4, marker);
        set_field(d3d::kPut, at + 8);
        if (rewind_get_) wr32(NV2A_GET_REG, walked_ & 0x0FFFFFFF);
        wr32(NV2A_PUT_REG, put() & 0x0FFFFFFF);
        gpu_test::kick();
        for (int i = 0; i < 5000 && __atomic_load_n(&s_cb_scratch[0], __ATOMIC_ACQUIRE) != marker; i++)
            hs_sleep(1, false);
        ASSERT_EQ(__atomic_load_n(&s_cb_scratch[0], __ATOMIC_ACQUIRE), marker) << "the walk did not reach the end";
        walked_ = put();
    }

    // The image constants a draw through the library reads, and the vertex
    // attributes in their hardware slots (in both orders) with the
    // level-of-detail bias words of the render target's sample scale.
    static void plant_draw_constants() {
        for (uint32_t i = 0; i < 32; i++) wr8(0x001D8580 + i, static_cast<uint8_t>(i & 15));
        for (uint32_t i = 0; i < 8; i++) wr32(0x00122DC8 + 4 * i, 0);
        ImagePlanter()
            .f32(0x00170620, -0.5f)
            .f32(0x00170628, 4294967296.0f)
            .f32(0x00170A60, 1.0f / 255.0f)
            .f32(0x00170A64, 65535.0f)
            .f32(0x00170A9C, 16777215.0f)
            .f32(0x00124094, 64.0f)
            .f32(0x001711FC, 8.0f)
            .f32(0x001850E8, 256.0f)
            .f32(0x0012409C, 0.125f)
            .f32(0x001240A0, 0.25f)
            .f32(0x001240A4, 1.5f);
    }
    // The screen-space programs as the image holds them in kind: the
    // position, the diffuse colour and the coordinates passed through (MOV
    // o[out] = v[in]; the last with the end bit).
    static void plant_screen_space_programs() {
        static const uint32_t kMoves[3][2] = {{0, 0}, {3, 3}, {9, 9}};
        for (uint32_t program : {0x00122EE0u, 0x00122FA0u, 0x00123050u})
            for (uint32_t i = 0; i < 3; i++) {
                const uint32_t at = program + 16 * i;
                wr32(at, 0);
                wr32(at + 4, 1u << 21 | kMoves[i][1] << 9 | 0x1B);
                wr32(at + 8, 2u << 26);
                wr32(at + 12, 0xFu << 12 | 1u << 11 | kMoves[i][0] << 3 | (i == 2 ? 1u : 0u));
            }
    }

    // The copy swap's state tables in kind: every T1 entry turns lighting off
    // (a deferred state), the T2 entries make stage 0 select its texture,
    // point-sampled and clamped to the surface; the copy program passes the
    // position and the coordinates (MOV o[position] = v0; MOV o[coordinates
    // 0] = v9, the end; six instructions of nothing behind); the copy
    // viewport covers a w x h surface.
    static void plant_copy_state(uint32_t w, uint32_t h) {
        constexpr uint32_t kT1 = 0x00123220, kT2 = 0x001231C8, kCopyProgram = 0x001232C0, kViewport = 0x00122DB8;
        for (uint32_t k = 0; k < 20; k++) {
            wr32(kT1 + 8 * k, 102);
            wr32(kT1 + 8 * k + 4, 0);
        }
        static const uint32_t kStage0[11][2] = {{12, 2}, {14, 2}, {16, 2}, {18, 2}, {0, 1}, {1, 1},
                                                {3, 1},  {4, 1},  {5, 0},  {28, 0}, {15, 0}};
        for (uint32_t k = 0; k < 11; k++) {
            wr32(kT2 + 8 * k, kStage0[k][0]);
            wr32(kT2 + 8 * k + 4, kStage0[k][1]);
        }
        for (uint32_t k = 0; k < 32; k++) wr32(kCopyProgram + 4 * k, 0);
        static const uint32_t kMoves[2] = {0, 9};
        for (uint32_t i = 0; i < 2; i++) {
            const uint32_t at = kCopyProgram + 16 * i;
            wr32(at + 4, 1u << 21 | kMoves[i] << 9 | 0x1B);
            wr32(at + 8, 2u << 26);
            wr32(at + 12, 0xFu << 12 | 1u << 11 | kMoves[i] << 3 | (i == 1 ? 1u : 0u));
        }
        for (uint32_t k = 0; k < 4; k++) wr32(kViewport + 4 * k, k < 2 ? 0 : k == 2 ? w : h);
        wrf(kViewport + 16, 0.0f);
        wrf(kViewport + 20, 1.0f);
    }

    // The simple state the walk fixtures give the colour-mask method.
    static constexpr uint32_t kColourWriteState = 60;
    bool rewind_get_ = false;
    uint32_t walked_ = 0, walks_ = 0;

private:
    static void apply(const std::vector<std::pair<const char*, const char*>>& env) {
        switch (env.size()) {
        case 2: gpu_test::fresh({env[0], env[1]}); break;
        case 3: gpu_test::fresh({env[0], env[1], env[2]}); break;
        case 4: gpu_test::fresh({env[0], env[1], env[2], env[3]}); break;
        default: FAIL() << "too many switches";
        }
    }
};

// The walk over a device that the test makes with create_for_walk(): the
// kernel's placeholders fresh around each test, the executor on from SetUp
// to TearDown.
template <class Fixture, uint32_t kMarkerBase>
class CreatedDeviceWalk : public FrontEndWalk<Fixture, kMarkerBase> {
protected:
    void SetUp() override {
        Fixture::SetUp();
        g_upper_hook_calls = {};
        this->executor_on();
    }
    void TearDown() override {
        this->executor_off();
        Fixture::TearDown();
        g_upper_hook_calls = {};
    }
};

}  // namespace vavodo_test
