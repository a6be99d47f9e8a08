// The graphics library's test fixture: the system library's guest machine
// (the laid-out image with the kernel import table bound to the real kernel,
// the guest libraries' slots included, the NV2A aperture and the contiguous
// window) with the real process heap, and a created device as device
// initialisation leaves it: the pointer word, a notifier block from the
// contiguous allocator holding the completion word, the register blocks and
// the ring from the library's own allocation.
#pragma once
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include <cstdint>
#include <memory>
#include <vector>

#include "game_bodies.h"
#include "guest/d3d/d3d_device.h"
#include "guest/d3d/gpu_hardware.h"
#include "kernel/time_services.h"
#include "kernel/irql.h"
#include "kernel/timer_thread.h"
#include "runtime/checked_calls.h"
#include "runtime/clock.h"
#include "runtime/env.h"
#include "runtime/guest_memory.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"
#include "support/import_slots.h"
#include "support/pushbuffer_decoder.h"

namespace vavodo_test {

// The image values the fixture plants odd: the first two level-of-detail
// bias words (0 and 1 in the image) and the fixed-point depth scales
// (65535 and 16777215).
constexpr float kOddLodBias[2] = {0.1875f, 1.3125f};
constexpr float kOddFixed16Scale = 1000.0f, kOddFixed24Scale = 100000.0f;

// The library's fast reciprocal square root written out from its formula,
// each rounding spelled out: the first guess g from the bits of L, then
// h = |(c1 - g g (L c0)) g| rounded to float, r = c3 (h (c2 - L h h)).
inline double reference_fast_rsqrt(float length, float c0, float c1, float c2, float c3) {
    uint32_t bits;
    memcpy(&bits, &length, 4);
    const int32_t gb = static_cast<int32_t>(0xBE800000u - bits) >> 1;
    float g;
    memcpy(&g, &gb, 4);
    const double l = length;
    const double step1 = (double{c1} - double{g} * g * (l * c0)) * g;
    const float h = static_cast<float>(std::fabs(step1));
    return double{c3} * (double{h} * (double{c2} - l * (double{h} * h)));
}
// The same with the constants as planted (0x1D8600, 0x1D8604, 0x18AC50, 0x18AC34).
inline double reference_fast_rsqrt(float length) {
    return reference_fast_rsqrt(length, rdf(0x001D8600), rdf(0x001D8604), rdf(0x0018AC50), rdf(0x0018AC34));
}

// A bound on a polling loop: should the register model never release the
// loop the guarded call waits in, the program stops with a message naming
// the wait instead of hanging the test run.
class PollingBound {
public:
    explicit PollingBound(const char* what, int seconds = 20) : what_(what) {
        thread_ = std::thread([this, seconds] {
            std::unique_lock<std::mutex> hold(mutex_);
            if (!cv_.wait_for(hold, std::chrono::seconds(seconds), [this] { return done_; })) {
                fprintf(stderr, "polling loop never ended: %s\n", what_);
                fflush(stderr);
                std::abort();
            }
        });
    }
    ~PollingBound() {
        {
            std::lock_guard<std::mutex> hold(mutex_);
            done_ = true;
        }
        cv_.notify_one();
        thread_.join();
    }
    PollingBound(const PollingBound&) = delete;
    PollingBound& operator=(const PollingBound&) = delete;

private:
    const char* what_;
    std::mutex mutex_;
    std::condition_variable cv_;
    bool done_ = false;
    std::thread thread_;
};

// A word the timer thread writes, read under the CPU lock its passes hold.
inline uint32_t locked_read(uint32_t address) {
    xbox_CpuLock();
    const uint32_t v = rd32(address);
    xbox_CpuUnlock();
    return v;
}

// The kernel's own timer thread running (its 2 ms passes on the host's
// sleep), the blanks due by the test's clock (`use_vblank_clock`): each step
// of the clock is counted once, on that thread. Under the thread sanitizer
// this is the crossing of the game thread and the timer thread.
class TimerThreadRunning {
public:
    explicit TimerThreadRunning(uint32_t ktimer) {
        mk_setenv("VAVODO_TIMER_SLEEP", "1");
        mk_env_reset_for_tests();
        kernel_timer_autostart_for_tests(true);
        kernel_set_timer(ktimer, -36000000000LL, 0, 0);  // starts the thread; due in an hour
    }
    ~TimerThreadRunning() {
        kernel_timer_stop_for_tests();
        kernel_timer_autostart_for_tests(false);
        mk_setenv("VAVODO_TIMER_SLEEP", nullptr);
        mk_env_reset_for_tests();
    }
    TimerThreadRunning(const TimerThreadRunning&) = delete;
    TimerThreadRunning& operator=(const TimerThreadRunning&) = delete;
};

class D3DTest : public GuestCodeTest {
protected:
    static constexpr uint32_t kDevice = d3d::kDevice;
    static constexpr uint32_t kProcessHeap = 0x008D91D0;
    static constexpr uint32_t kDmaGetRegister = 0xFD800044, kCallReturnRegister = 0xFD00324C;

    void SetUp() override {
        GuestCodeTest::SetUp();
        d3d_bodies_alone();
        imports_ = std::make_unique<BoundImports>(ImportSlotTable::guest_libraries());
        // The process heap as start-up makes it (the creation routine's
        // image defaults, then the handle in the library's word).
        ImagePlanter()
            .u32(0x001D80D8, 0x00110000)
            .u32(0x001D80DC, 0x00002000)
            .u32(0x001D80E0, 0x00010010)
            .u32(0x001D80E4, 0x00001010);
        const uint32_t heap = GuestCall(0x000FC8AE).args({2, 0, 0, 0, 0, 0}).pops(24).result(Result::Eax).run().eax;
        ASSERT_NE(heap, 0u) << "no process heap";
        wr32(kProcessHeap, heap);
    }
    void TearDown() override {
        // A connected GPU interrupt or a queued DPC must not reach the next
        // test's memory.
        timer_thread_reset_for_tests();
        if (vblank_clock_) {
            mk_clock_overrides_for_tests({nullptr, nullptr, nullptr});
            mk_setenv("VAVODO_VBLANK", nullptr);
            mk_env_reset_for_tests();
            time_services_reset_for_tests();
            vblank_clock_ = false;
        }
        // The contiguous window outlives the guest machine's reset: give its
        // blocks back, or a long test program runs the window dry.
        release_made();
        imports_.reset();
        GuestCodeTest::TearDown();
    }

    // A device as creation leaves it, with the ring allocated by 0x0011A4B0
    // for the given sizes (0: the defaults the creation substitutes).
    void create_device(uint32_t push_buffer_size = 0x80000, uint32_t kick_off_size = 0x8000) {
        for (uint32_t i = 0; i < 0x2C30; i += 4) wr32(kDevice + i, 0);  // creation starts from a clear record
        wr32(d3d::kPushBufferSize, push_buffer_size);
        wr32(d3d::kKickOffSize, kick_off_size);
        wr32(d3d::kDevicePointer, kDevice);
        notifier_ = contiguous(96);
        ASSERT_NE(notifier_, 0u);
        wr32(kDevice + d3d::kDoneTimeAddress, notifier_);
        wr32(notifier_, 3);
        wr32(kDevice + d3d::kGpuRegisters, 0xFD000000);
        wr32(kDevice + d3d::kChannelRegisters, 0xFD800000);
        // The current vertex shader: the library's static format record, as
        // creation sets it before its first shader selection reads it.
        wr32(kDevice + 0x380, 0x00124800);
        ASSERT_EQ(GuestCall(0x0011A4B0).ecx(kDevice).result(Result::Eax).run().eax, 0u);
        ring_block_ = start();
    }

    // The presentation parameters a device is created with: by default a
    // small (64 x 48) linear 32-bit frame with one back buffer and a 24-bit
    // depth buffer at 60 Hz.
    struct Presentation {
        uint32_t width = 64, height = 48, format = kLinearA8R8G8B8, count = 1, multisample = 0, swap_effect = 1;
        uint32_t auto_depth = 1, depth_format = kLinearD24S8, flags = 0, rate = 60, interval = 0;
        uint32_t supplied[3] = {0, 0, 0};
        uint32_t supplied_depth = 0;
    };
    uint32_t presentation_block(const Presentation& p) {
        const uint32_t block = heap(68);
        const uint32_t words[17] = {p.width,       p.height,      p.format,       p.count,     p.multisample,
                                    p.swap_effect, 0,             0,              p.auto_depth, p.depth_format,
                                    p.flags,       p.rate,        p.interval,     p.supplied[0], p.supplied[1],
                                    p.supplied[2], p.supplied_depth};
        for (uint32_t k = 0; k < 17; k++) wr32(block + 4 * k, words[k]);
        return block;
    }

    // What device creation reads from the image besides the library's
    // tables: the default render states (odd values for the simple states,
    // so a read of the table is told from a constant), the stage defaults
    // (wrap, point filters, texture then current, stages off), the
    // frame's formats kept as they are by the display conversion, the
    // full-surface viewport, the depth clear's scales, and one
    // display-mode table entry per test mode of the kernel's video standard
    // and any connector.
    static constexpr uint32_t kRenderDefaults = 0x00123570, kStageDefaults = 0x00123550;
    static uint32_t default_render_state(uint32_t state) { return state < 92 ? 0x100 + state : 0; }
    static void plant_creation_tables() {
        plant_library_tables();
        plant_surface_formats();
        for (uint32_t state = 57; state <= 165; state++)
            wr32(kRenderDefaults + 4 * (state - 57), default_render_state(state));
        static const uint8_t kStage[32] = {1, 1, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 2, 1,
                                           1, 0, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        for (uint32_t k = 0; k < 32; k++) wr8(kStageDefaults + k, kStage[k]);
        for (uint32_t code : {kLinearA8R8G8B8, kLinearR5G6B5, kLinearD24S8, kLinearD16}) wr8(0x0011BB5A + code, 9);
        // The full-surface viewport (clamped to the surface); the first two
        // level-of-detail bias words and the fixed-point depth scales, odd
        // (the image has 0 and 1, and the largest 16- and 24-bit values).
        for (uint32_t k = 0; k < 4; k++) wr32(0x00122DB8 + 4 * k, k < 2 ? 0 : 0x1000);
        ImagePlanter()
            .f32(0x00122DC8, kOddLodBias[0])
            .f32(0x00122DCC, kOddLodBias[1])
            .f32(0x00170A64, kOddFixed16Scale)
            .f32(0x00170A9C, kOddFixed24Scale);
        static const uint16_t kModes[][2] = {{640, 480}, {64, 48}};
        for (uint32_t i = 0; i < 185; i++) {
            const uint32_t entry = 0x00123728 + 12 * i;
            const bool mode = i < 2;
            wr32(entry, mode ? 0x00400100 : 0x0040FF00);
            wr16(entry + 4, mode ? kModes[i][0] : 1);
            wr16(entry + 6, mode ? kModes[i][1] : 1);
            wr32(entry + 8, mode ? 0x11110001 + i : 0x99999999);
        }
    }

    // The device made by the library's creation entry, with the tables
    // above planted and the default push-buffer sizes. The emulation is
    // stood in for at the first kick: the status registers the GPU start-up
    // left are acknowledged, and the walk moves the get register to put and
    // lands every fence issued (or, with `real_walk`, the runtime's kick
    // hands the ring to the graphics front end). eax of the creation.
    uint32_t create_through_library() { return create_through_library(Presentation()); }
    uint32_t create_through_library(const Presentation& p, uint32_t out = 0, uint32_t behaviour = 0,
                                    bool real_walk = false) {
        release_made();
        for (uint32_t i = 0; i < 0x2C30; i += 4) wr32(kDevice + i, 0);
        wr32(d3d::kPushBufferSize, 0);
        wr32(d3d::kKickOffSize, 0);
        wr32(d3d::kDevicePointer, 0);
        plant_creation_tables();
        const uint32_t params = presentation_block(p);
        uint32_t r;
        {
            FakeFn walk(0x0011A740, 0);
            walk.body([real_walk](const FakeCall& c) { creation_kick(c, real_walk); });
            PollingBound bound("device creation");
            r = GuestCall(0x00119750).args({0, 1, 0, behaviour, params, out}).pops(24).result(Result::Eax).run().eax;
        }
        vavodo_test_override_set(0x0011A740, nullptr);  // later kicks are the runtime's again
        created_ = r == 0;
        if (created_) {
            notifier_ = field(0x2C20);
            ring_block_ = start();
        }
        return r;
    }

    // A kick while the device is made, answered by a fake over the runtime's
    // kick (0x0011A740, pops 0): the status registers the GPU start-up set
    // acknowledged as the emulation does, then the walk stood in for (the
    // get register moved to put, every fence issued landed) or, with
    // `real_walk`, the runtime's kick itself, which hands the ring to the
    // graphics front end.
    static void creation_kick(const FakeCall& c, bool real_walk) {
        acknowledge();
        if (real_walk) {
            // The runtime's kick itself, called as the library does.
            vavodo_push32(0x0011CEB8);
            g_ecx = c.ecx;
            sub_0011A740();
            return;
        }
        wr32(rd32(c.ecx + d3d::kChannelRegisters) + d3d::kDmaGet, rd32(c.ecx + d3d::kPut) & 0x0FFFFFFF);
        wr32(rd32(c.ecx + d3d::kDoneTimeAddress), rd32(c.ecx + d3d::kNextTime) - 2);
    }

    // Gives back the contiguous blocks of the device (the ring, the notifier
    // block and, for one made through the library, its frame buffers), so
    // that a test may create another.
    void release_made() {
        if (created_) timer_thread_reset_for_tests();  // the started GPU's interrupt
        if (created_)
            for (uint32_t memory : {0x2230u, 0x2234u, 0x2238u})
                if (field(memory) != 0) {
                    release_contiguous(field(memory));
                    set_field(memory, 0);
                }
        for (uint32_t* block : {&ring_block_, &notifier_})
            if (*block != 0) {
                release_contiguous(*block);
                *block = 0;
            }
        created_ = false;
    }

    // The library's tables in the image, with values of the kind the disc
    // holds (odd enough that a table read is told from a folded constant):
    // one method header per simple state, one dirty mask per deferred state,
    // the special states' setter addresses.
    static uint32_t simple_method(uint32_t n) { return (1u << 18) | (0x0B00 + 4 * n); }
    static uint32_t deferred_mask(uint32_t n) { return 0x00010000u | (1u << (n % 15)); }
    static void plant_state_tables() {
        for (uint32_t n = 0; n < 92; n++) wr32(0x0018AA58 + 4 * n, simple_method(n));
        for (uint32_t n = 92; n < 136; n++) wr32(0x0018A838 + 4 * n, deferred_mask(n));
        static const uint32_t kSetters[30] = {
            0x00114AC0, 0x00115360, 0x00114ED0, 0x00115240, 0x00115290, 0x001152F0, 0x00114FD0, 0x00115F60,
            0x00115FF0, 0x00116080, 0x00114F90, 0x00114F20, 0x00115010, 0x00115160, 0x001151E0, 0x00114E50,
            0x001162E0, 0x00116360, 0,          0x001162A0, 0x00114E90, 0x00115070, 0x001163B0, 0x001150E0,
            0x001160F0, 0x00116120, 0x00116190, 0x00116200, 0x00116220, 0x00116240};
        for (uint32_t k = 0; k < 30; k++) wr32(0x00122BC8 + 4 * (136 + k), kSetters[k]);
        for (uint32_t i = 13; i <= 21; i++) wr32(0x0018A950 + 4 * i, 0x00000100u << (i - 13));
    }

    // The surface-format tables: format flags (bits per pixel 32 for even,
    // 16 for odd codes, swizzled below 0x10), and the switch tables with
    // every listed case reachable: colour cases by code % 10, depth cases by
    // z % 4, depth values by z % 4, display cases by f % 10.
    static void plant_format_tables() {
        for (uint32_t f = 0; f < 64; f++) wr8(0x00122D70 + f, static_cast<uint8_t>((f % 2 ? 0x10 : 0x20) | (f < 0x10 ? 1 : 0)));
        static const uint32_t kColour[10] = {0x0011BC36, 0x0011BC5D, 0x0011BC89, 0x0011BC90, 0x0011BC97,
                                             0x0011BC9E, 0x0011BCA5, 0x0011BCAC, 0x0011BCB3, 0x0011BCBA};
        for (uint32_t k = 0; k < 10; k++) wr32(0x0011BCDC + 4 * k, kColour[k]);
        for (uint32_t c = 0; c < 64; c++)
            if (c < 42 || c > 49) wr8(0x0011BD05 + c, static_cast<uint8_t>(c % 10));
        // The depth tables share bytes with the colour ones: cases 0 and 1
        // only, whose words lie clear of the depth codes' bytes.
        wr32(0x0011BD24, 0x0011BCC1);
        wr32(0x0011BD28, 0x0011BCC7);
        for (uint32_t z = 42; z <= 49; z++) wr8(0x0011BD02 + z, static_cast<uint8_t>(z % 2));
        static const uint32_t kDepthValue[4] = {0x0011BD52, 0x0011BD5F, 0x0011BD6C, 0x0011BD79};
        for (uint32_t z = 42; z <= 49; z++) wr32(0x0011BCE0 + 4 * z, kDepthValue[z % 4]);
        static const uint32_t kDisplay[10] = {0x0011BAEA, 0x0011BAF2, 0x0011BAFA, 0x0011BB02, 0x0011BB0A,
                                              0x0011BB12, 0x0011BB1A, 0x0011BB22, 0x0011BB2A, 0x0011BB2F};
        for (uint32_t k = 0; k < 10; k++) wr32(0x0011BB34 + 4 * k, kDisplay[k]);
        for (uint32_t f = 2; f <= 45; f++) wr8(0x0011BB5A + f, static_cast<uint8_t>(f % 10));
        for (uint32_t i = 0; i < 26; i++) wr32(0x00123138 + 4 * i, 0x200 + 0x100 * i);
    }

    // The numeric constants, of the image's kind but odd: a routine that
    // folded one into its code fails (the reciprocal square root's first
    // step, 0.5 and 1.5 in the image, no longer exact at an exact guess).
    static void plant_float_constants() {
        ImagePlanter()
            .f32(0x001D8600, 0.4375f)
            .f32(0x001D8604, 1.625f)
            .f32(0x0018AC50, 1.5f)
            .f32(0x0018AC34, 0.625f)
            .f32(0x0018AC38, 1.25f)
            .f32(0x0018AC58, 0.125f)
            .f32(0x00123448, 0.75f)
            .f32(0x0012344C, 0.125f)
            .f32(0x001850F4, -1e-5f)
            .f32(0x0017AFE4, 1e-5f)
            .f32(0x001850F8, 1e-12f);
        for (uint32_t k = 0; k < 32; k++) {
            wrf(0x00123450 + 4 * k, static_cast<float>(k) * 0.03125f);
            wrf(0x001234D0 + 4 * k, 1.0f - static_cast<float>(k) * 0.03125f);
        }
    }

    // The vertex-layout tables: components of each texture-coordinate size
    // code, bytes per component by NV2A type, components by count code.
    static void plant_vertex_tables() {
        static const uint32_t kCoordinateSizes[4] = {2, 3, 4, 1};
        for (uint32_t k = 0; k < 4; k++) wr32(0x00123110 + 4 * k, kCoordinateSizes[k]);
        static const uint8_t kComponentCounts[8] = {0, 1, 2, 3, 4, 0, 0, 4};
        static const uint8_t kTypeBytes[8] = {1, 2, 4, 0, 1, 2, 4, 0};
        for (uint32_t k = 0; k < 8; k++) {
            wr8(0x00122EA0 + k, kComponentCounts[k]);
            wr8(0x00122EA8 + k, kTypeBytes[k]);
        }
    }

    // The texture-matrix layout tables below V = 0x320: one byte per V naming
    // an entry of the block table (the four layout blocks by case address).
    // Planted for the V values of one- and two-component sets.
    static void plant_matrix_layouts() {
        static const uint32_t kBlocks[4] = {0x0011F717, 0x0011F752, 0x0011F793, 0x0011F7E3};
        for (uint32_t k = 0; k < 4; k++) wr32(0x0011F994 + 4 * k, kBlocks[k]);
        static const struct {
            uint32_t v;
            uint8_t entry;
        } kLayouts[] = {{0x120, 0}, {0x121, 2}, {0x130, 1}, {0x220, 0}, {0x221, 2}, {0x230, 1}, {0x231, 3}, {0x240, 3}};
        for (const auto& l : kLayouts) wr8(0x0011F788 + l.v, l.entry);
    }

    // The combiner set-up's jump tables: argument codes 0 to 5 (diffuse,
    // current, texture, factor, specular, temporary; the rest diffuse) and
    // operations 0 to 26 by their blocks' case addresses.
    static constexpr uint32_t kArgumentBlocks[6] = {0x00122743, 0x00122739, 0x001226FD,
                                                    0x00122717, 0x0012271E, 0x00122732};
    static constexpr uint32_t kOperationBlocks[27] = {
        0x0012284E, 0x0012284E, 0x00122898, 0x001228B0, 0x001228F5, 0x001228EA, 0x001228C5,
        0x00122922, 0x0012291A, 0x0012290F, 0x0012293D, 0x00122958, 0x00122984, 0x00122984,
        0x00122984, 0x00122984, 0x001229B5, 0x001229DA, 0x00122A16, 0x00122A42, 0x00122A49,
        0x00122A75, 0x00122AE1, 0x00122B26, 0x00122B4F, 0x00122AB3, 0x00122AB3};
    static void plant_combiner_tables() {
        for (uint32_t a = 0; a < 16; a++) wr32(0x00122774 + 4 * a, a < 6 ? kArgumentBlocks[a] : kArgumentBlocks[0]);
        for (uint32_t op = 0; op < 27; op++) wr32(0x00122D04 + 4 * op, kOperationBlocks[op]);
    }

    // The transform tables: the identity matrix; the three reserved
    // constant registers (the small constants the screen-space programs
    // use); the screen-space programs of 12, 11 and 12 four-word
    // instructions, each ending with its final-instruction bit.
    static void plant_transform_tables() {
        for (uint32_t k = 0; k < 16; k++) wrf(0x00122E60 + 4 * k, k % 5 == 0 ? 1.0f : 0.0f);
        static const float kReserved[12] = {0.0f, 0.5f, 1.0f, 2.0f, -1.0f, 0.25f, 4.0f, 1e-6f,
                                            1.0f, 1.0f, 1.0f, 1.0f};
        for (uint32_t k = 0; k < 12; k++) wrf(0x00122EB0 + 4 * k, kReserved[k]);
        static const struct {
            uint32_t address, instructions, kind;
        } kPrograms[] = {{0x00122EE0, 12, 0x00100000}, {0x00122FA0, 11, 0x00200000}, {0x00123050, 12, 0x00300000}};
        for (const auto& p : kPrograms)
            for (uint32_t i = 0; i < p.instructions; i++) {
                const uint32_t at = p.address + 16 * i;
                wr32(at, 0);
                wr32(at + 4, 0x0020001B | p.kind | (i << 13));
                wr32(at + 8, 0x0836106C + (i << 2));
                wr32(at + 12, 0x2070F800 | (i == p.instructions - 1 ? 1u : 0u));
            }
    }

    // The minification codes by 3 x min filter + mip filter (none or point
    // minifying to nearest, linear to linear; mips none, nearest, linear).
    static void plant_filter_codes() {
        static const uint32_t kCodes[9] = {0x00010000, 0x00030000, 0x00050000, 0x00010000, 0x00030000,
                                           0x00050000, 0x00020000, 0x00040000, 0x00060000};
        for (uint32_t k = 0; k < 9; k++) wr32(0x00123424 + 4 * k, kCodes[k]);
    }

    static void plant_library_tables() {
        plant_state_tables();
        plant_format_tables();
        plant_float_constants();
        plant_vertex_tables();
        plant_matrix_layouts();
        plant_combiner_tables();
        plant_transform_tables();
        plant_filter_codes();
    }

    // Format codes.
    static constexpr uint32_t kSwizzledA8R8G8B8 = 0x06, kSwizzledR5G6B5 = 0x05;
    static constexpr uint32_t kLinearA1R5G5B5 = 0x10, kLinearR5G6B5 = 0x11, kLinearA8R8G8B8 = 0x12;
    static constexpr uint32_t kDxt1 = 0x0C, kDxt3 = 0x0E;
    static constexpr uint32_t kD24S8 = 0x2A, kF24S8 = 0x2B, kD16 = 0x2C, kF16 = 0x2D;
    static constexpr uint32_t kLinearD24S8 = 0x2E, kLinearF24S8 = 0x2F, kLinearD16 = 0x30, kLinearF16 = 0x31;

    // Format flags: bit 0 swizzled, bits 2-5 bits per pixel, bit 6 depth
    // stencil, bit 7 render target.
    struct FormatEntry {
        uint32_t code;
        uint8_t flags;
    };
    static constexpr FormatEntry kFormats[] = {
        {kSwizzledR5G6B5, 0x91},  {kSwizzledA8R8G8B8, 0xA1}, {kDxt1, 0x05},   {kDxt3, 0x09},
        {kLinearA1R5G5B5, 0x90},  {kLinearR5G6B5, 0x90},     {kLinearA8R8G8B8, 0xA0},
        {kD24S8, 0x61},           {kF24S8, 0x61},            {kD16, 0x51},    {kF16, 0x51},
        {kLinearD24S8, 0x60},     {kLinearF24S8, 0x60},      {kLinearD16, 0x50}, {kLinearF16, 0x50},
    };

    // The library's tables (after plant_library_tables) and the helper
    // library's own copy of the format flags, for the formats above, with
    // their cases in the surface-format, depth-value and clear switch tables.
    static void plant_surface_formats() {
        for (const FormatEntry& e : kFormats) {
            wr8(d3d_format_flags(e.code), e.flags);
            wr8(0x00128B08 + e.code, e.flags);
        }
        // Surface-format word cases (the colour table's entries as the
        // shared fixture plants them: 0 swizzled 0x208, 1 linear 0x108).
        for (uint32_t code : {kSwizzledA8R8G8B8}) wr8(0x0011BD05 + code, 0);
        for (uint32_t code : {kLinearA8R8G8B8}) wr8(0x0011BD05 + code, 1);
        wr8(0x0011BD05 + kSwizzledR5G6B5, 6);  // 0x0011BCA5: swizzled 0x201
        wr8(0x0011BD05 + kLinearR5G6B5, 7);    // 0x0011BCAC: 0x101
        // Largest depth values: 24-bit fixed, 16-bit fixed, and the floats.
        for (uint32_t z : {kD24S8, kLinearD24S8}) wr32(0x0011BCE0 + 4 * z, 0x0011BD5F);
        for (uint32_t z : {kD16, kLinearD16}) wr32(0x0011BCE0 + 4 * z, 0x0011BD52);
        for (uint32_t z : {kF24S8, kLinearF24S8}) wr32(0x0011BCE0 + 4 * z, 0x0011BD79);
        for (uint32_t z : {kF16, kLinearF16}) wr32(0x0011BCE0 + 4 * z, 0x0011BD6C);
        plant_clear_cases();
    }

    // The clear's switch tables: colour conversions in a permuted order
    // (unchanged, 5-6-5, 1-5-5-5), depth conversions by depth code.
    static constexpr uint32_t kKeepColour = 0x00118B65, kTo565 = 0x00118B1E, kTo1555 = 0x00118B3B;
    static constexpr uint32_t kDepthFixed16 = 0x00118B8D, kDepthFixed24 = 0x00118BBF;
    static constexpr uint32_t kDepthFloat16 = 0x00118BF1, kDepthFloat24 = 0x00118C27;
    static void plant_clear_cases() {
        wr32(0x00118E2C, kKeepColour);
        wr32(0x00118E30, kTo565);
        wr32(0x00118E34, kTo1555);
        for (uint32_t code = 3; code <= 28; code++) wr8(0x00118E38 + code - 3, 0);
        for (uint32_t code : {kSwizzledR5G6B5, kLinearR5G6B5}) wr8(0x00118E38 + code - 3, 1);
        wr8(0x00118E38 + kLinearA1R5G5B5 - 3, 2);
        for (uint32_t z : {kD24S8, kLinearD24S8}) wr32(0x00118DAC + 4 * z, kDepthFixed24);
        for (uint32_t z : {kD16, kLinearD16}) wr32(0x00118DAC + 4 * z, kDepthFixed16);
        for (uint32_t z : {kF24S8, kLinearF24S8}) wr32(0x00118DAC + 4 * z, kDepthFloat24);
        for (uint32_t z : {kF16, kLinearF16}) wr32(0x00118DAC + 4 * z, kDepthFloat16);
    }
    static uint32_t d3d_format_flags(uint32_t code) { return 0x00122D70 + code; }

    // A contiguous block from the kernel's allocator, as the library asks.
    static uint32_t contiguous(uint32_t size) {
        const uint32_t after = g_esp;
        for (uint32_t a : {0x404u, 0u, 0x07FFFFFFu, 0u, size}) vavodo_push32(a);
        vavodo_icall(rd32(d3d::kSlotContiguousAlloc), 0x00012345);
        g_esp = after;
        return g_eax;
    }

    static void release_contiguous(uint32_t block) {
        const uint32_t after = g_esp;
        vavodo_push32(block);
        vavodo_icall(rd32(d3d::kSlotContiguousFree), 0x00012345);
        g_esp = after;
    }

    static uint32_t field(uint32_t offset) { return rd32(kDevice + offset); }
    static void set_field(uint32_t offset, uint32_t v) { wr32(kDevice + offset, v); }
    static uint32_t put() { return field(d3d::kPut); }
    static uint32_t start() { return field(d3d::kPushStart); }
    static uint32_t end() { return field(d3d::kPushEnd); }
    static uint32_t done() { return rd32(field(d3d::kDoneTimeAddress)); }
    static void set_done(uint32_t t) { wr32(field(d3d::kDoneTimeAddress), t); }
    // Where the GPU reads: a guest address in the ring (the register holds
    // its physical offset).
    static void set_gpu_at(uint32_t address) { wr32(kDmaGetRegister, address & 0x0FFFFFFF); }

    // Fence records: the device's table slot for a time and the ring's k-th.
    static uint32_t table_record(uint32_t time) { return kDevice + d3d::kFenceTable + 12 * ((time >> 1) & 63); }
    static uint32_t ring_record(uint32_t k) { return field(d3d::kRing) + 12 * k; }
    static void plant_record(uint32_t record, uint32_t time, uint32_t position, uint32_t call_bytes = 0) {
        wr32(record, time);
        wr32(record + 4, position);
        wr32(record + 8, call_bytes);
    }

    // Whether a checked call reached `callee` with the return address `ra`.
    static bool called(uint32_t ra, uint32_t callee) {
        const vavodo_call_pair* pairs;
        const size_t n = vavodo_call_pairs(&pairs);
        for (size_t i = 0; i < n; i++)
            if (pairs[i].return_address == ra && pairs[i].callee == callee) return true;
        return false;
    }

    // --- the GPU hardware record and the NV2A registers --------------------

    static constexpr uint32_t kGpu = kDevice + d3d::kGpuHardware;
    static constexpr uint32_t kNv = 0xFD000000;
    static uint32_t gpu(uint32_t offset) { return rd32(kGpu + offset); }
    static void set_gpu(uint32_t offset, uint32_t v) { wr32(kGpu + offset, v); }
    static uint32_t reg(uint32_t offset) { return rd32(kNv + offset); }
    static void set_reg(uint32_t offset, uint32_t v) { wr32(kNv + offset, v); }

    // What the emulation's acknowledge pass does to the status registers a
    // polling loop waits on: the FIFO reads empty, the graphics and FIFO
    // interrupt words clear, every GPU status bit but the vertical blank's
    // clear.
    static void acknowledge() {
        set_reg(0x400100, 0);
        set_reg(0x2100, 0);
        set_reg(0x100, reg(0x100) & 0x01000000);
        set_reg(0x2400, reg(0x2400) | 0x10);
        set_reg(0x3214, reg(0x3214) | 0x10);
    }

    // The vertical blank as the kernel's timer thread delivers it: a
    // performance counter the test moves (microseconds), the blank switched
    // on. one_vblank() moves the clock one blank on and runs one pass.
    static inline std::atomic<uint64_t> s_vblank_us{1000000};
    static uint64_t vblank_perf() { return s_vblank_us.load(); }
    static uint64_t vblank_frequency() { return 1000000; }
    void use_vblank_clock() {
        timer_thread_reset_for_tests();
        kernel_timer_autostart_for_tests(false);
        s_vblank_us = 1000000;
        mk_clock_overrides_for_tests({nullptr, vblank_perf, vblank_frequency});
        mk_setenv("VAVODO_VBLANK", "1");
        mk_env_reset_for_tests();
        time_services_reset_for_tests();  // the time-stamp counter anchors on this clock
        vblank_clock_ = true;
    }
    static void one_vblank() {
        s_vblank_us.fetch_add(16667);
        kernel_timer_tick();
    }

    std::unique_ptr<BoundImports> imports_;
    uint32_t notifier_ = 0, ring_block_ = 0;
    bool created_ = false;
    bool vblank_clock_ = false;
};

// The translated BlockOnTime body in place of the runtime's override, for
// tests of the body alone. Make it in SetUp, after the fixture's set-up has
// cleared the test overrides.
class BodyOfBlockOnTime {
public:
    BodyOfBlockOnTime() { vavodo_test_override_set(0x0011A8E0, sub_0011A8E0_gen); }
    ~BodyOfBlockOnTime() { vavodo_test_override_set(0x0011A8E0, nullptr); }
};

}  // namespace vavodo_test
