// What the method hooks saw around a wrapped call: pre (0) or post (1), the
// frame's object and function, and the live slot, context byte and guest
// player word then. Only the outermost frame is kept: a body's own calls of
// wrapped methods (the damage path's lookup) open frames of their own.
#pragma once
#include <cstdint>
#include <vector>

#include "mods/coop/coop_hooks.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop/coop_test.h"
#include "runtime/guest_memory.h"

namespace vavodo_test {

struct HookSeen {
    int post;
    uint32_t self, fn;
    int slot, depth;
    uint32_t player;
};
inline std::vector<HookSeen>& hooks_recorded() {
    static std::vector<HookSeen> list;
    return list;
}
// The probe to put in coop_hook_probe.
inline void record_outer_hook(int post, uint32_t self, uint32_t fn) {
    if (coop_p1d != 1) return;
    hooks_recorded().push_back({post, self, fn, coop_slot_cur, coop_depth, rd32(0x0043B15C)});
}

// A co-op test that records the outermost hooks of every wrapped call.
class HookRecordingTest : public CoopTest {
protected:
    void SetUp() override {
        CoopTest::SetUp();
        hooks_recorded().clear();
        coop_hook_probe = record_outer_hook;
    }
    void TearDown() override {
        coop_hook_probe = nullptr;
        CoopTest::TearDown();
    }
};

}  // namespace vavodo_test
