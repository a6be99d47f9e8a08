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
    // The GPU started and its objects made by the library itself, the
    // completion word away from physical 0 (so that only DMA object 8's own
    // base puts the fence stamp there), and the walk started. For a fixture
    // with surfaces, which gives the block back at tear-down.
    void start_library_gpu() {
        const uint32_t notifier = this->contiguous(96);
        ASSERT_NE(notifier & 0x0FFFFFFF, 0u);
        this->blocks_.push_back(notifier);
        wr32(notifier, this->done());
        set_field(d3d::kDoneTimeAddress, notifier);
        this->start_gpu_and_objects();
        start_walk();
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
            .f32(0x0012409C, 0.0f)
            .f32(0x001240A0, 0.0f)
            .f32(0x001240A4, 1.0f);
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

}  // namespace vavodo_test
