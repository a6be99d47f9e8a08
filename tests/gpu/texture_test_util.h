// Shared set-up of the texture cache tests: the software-renderer fixture
// with a clean cache, an injected clock and the pack side switched off.
#pragma once
#include <cstdint>
#include <random>

#include "gpu/pb_front.h"
#include "gpu/texture_cache.h"
#include "gpu/ultra_link.h"
#include "gpu/written_ranges.h"
#include "runtime/clock.h"
#include "sw3d_test_util.h"

namespace texc_test {

inline uint64_t g_now_ms;
inline uint64_t fake_ms() { return g_now_ms; }

inline const char* const kSwitches[] = {"VAVODO_TEX_CHECK_KICK", "VAVODO_TEX_REDEC_KEEP", "VAVODO_TEX_SLOWDEC",
                                        "VAVODO_TEX_VERIFY",     "VAVODO_TEX_DUMP",       "VAVODO_TEX_DUMP_ALL",
                                        "VAVODO_ULTRA_NORETRY"};

class TexCache : public sw3d_test::Sw3d {
public:
    void SetUp() override {
        for (const char* name : kSwitches) mk_setenv(name, nullptr);
        Sw3d::SetUp();
        texc_reset_for_tests();
        gpu_written_reset_for_tests();
        ultra_link_reset_for_tests();
        // The option's first look is logged: here, so that tests see only their own lines.
        testing::internal::CaptureStderr();
        ultra_on();
        testing::internal::GetCapturedStderr();
        g_pb_runs.store(0);
        g_now_ms = 100000;
        mk_clock_override_for_tests(fake_ms);
    }
    void TearDown() override {
        texc_reset_for_tests();
        ultra_link_reset_for_tests();
        mk_clock_override_for_tests(nullptr);
        for (const char* name : kSwitches) mk_setenv(name, nullptr);
        mk_env_reset_for_tests();
        Sw3d::TearDown();
    }
    static void set_switch(const char* name, const char* value) {
        mk_setenv(name, value);
        mk_env_reset_for_tests();
    }
    static tex_record tex(uint32_t address, uint32_t format, uint32_t w, uint32_t h, uint32_t pitch = 0) {
        return tex_record{address, w, h, pitch, format, 0, 0, 1};
    }
    static void fill_random(uint32_t address, uint32_t bytes, uint32_t seed) {
        std::mt19937 rng(seed);
        for (uint32_t i = 0; i < bytes; i++) wr8(address + i, static_cast<uint8_t>(rng()));
    }
};

}  // namespace texc_test
