// Shared set-up of the graphics front-end tests (header only).
#pragma once
#include <cstdint>
#include <mutex>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "gpu/nv2a_diag.h"
#include "gpu/nv2a_exec.h"
#include "gpu/nv2a_mirrors.h"
#include "gpu/nv2a_state.h"
#include "gpu/pb_front.h"
#include "kernel/timer_thread.h"
#include "platform/hostsync.h"
#include "runtime/clock.h"
#include "runtime/env.h"
#include "support/pushbuffer_builder.h"

namespace gpu_test {

using Call = std::tuple<uint32_t, uint32_t, uint32_t>;  // subchannel, method, parameter

inline std::vector<Call>& executed() {
    static std::vector<Call> calls;
    return calls;
}
inline void record(uint32_t s, uint32_t m, uint32_t p) {
    executed().emplace_back(s, m, p);
}

// A stepped millisecond clock.
inline uint64_t& now_ms() {
    static uint64_t t = 100000;
    return t;
}
inline uint64_t stepped_clock() {
    return now_ms();
}

// Everything back to the start state, with the given switches (name, value;
// a null value removes the variable).
inline void fresh(std::initializer_list<std::pair<const char*, const char*>> env, uint32_t ring_start = 0) {
    for (const char* name : {"VAVODO_PB_EXEC", "VAVODO_GPU_SYNC", "VAVODO_PB_RANGE", "VAVODO_PB_NO_RAW",
                             "VAVODO_PB_FLOW", "VAVODO_PB_SCAN", "VAVODO_PB_INVENTORY", "VAVODO_NO_FPS_LOG"})
        mk_setenv(name, nullptr);
    mk_setenv("VAVODO_NO_FPS_LOG", "1");
    for (const auto& e : env) mk_setenv(e.first, e.second);
    mk_env_reset_for_tests();
    pb_front_reset_for_tests(ring_start);
    nv2a_state_reset_for_tests();
    nv2a_mirrors_reset_for_tests();
    nv2a_diag_reset_for_tests();
    executed().clear();
    g_nv2a_exec_probe = record;
    xbox_PbRange2(0, 0);
    wr32(vavodo_test::NV2A_PUT_REG, 0);
    wr32(vavodo_test::NV2A_GET_REG, 0);
}

// Waits until the render thread has executed everything published (bounded).
inline bool drained() {
    for (int i = 0; i < 200000; i++) {
        if (xbox_PbRingEmpty()) return true;
        hs_sleep(1, false);
    }
    return false;
}

inline void kick() {
    xbox_Nv2aKickNow();
    ASSERT_TRUE(drained());
}

}  // namespace gpu_test
