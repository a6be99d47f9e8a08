// The method hooks' frames: each post closes the frame its own pre opened.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "mods/coop/coop_hooks.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_test.h"

namespace VAVODO_TEST_FILE {

using vavodo_test::CoopTest;

class CoopHooks : public CoopTest {};

TEST_F(CoopHooks, HookFramesPairAndTheProbeSeesEach) {
    static std::vector<std::string> seen;
    seen.clear();
    coop_hook_probe = [](int post, uint32_t self, uint32_t fn) {
        char line[64];
        snprintf(line, sizeof line, "%s %X %X d%d slot %d", post ? "post" : "pre", self, fn, coop_p1d, coop_slot_cur);
        seen.push_back(line);
    };
    mk_coop_p1_pre(0x1000A, 0x000801A0);
    mk_coop_p1_pre(0x1000B, 0x000865D0);
    EXPECT_EQ(coop_p1d, 2);
    mk_coop_p1_post();
    mk_coop_p1_post();
    EXPECT_EQ(coop_p1d, 0);
    mk_coop_p1_post();  // no frame: nothing closes
    EXPECT_EQ(coop_p1d, 0);
    const std::vector<std::string> want = {"pre 1000A 801A0 d1 slot 0", "pre 1000B 865D0 d2 slot 0",
                                           "post 1000B 865D0 d2 slot 0", "post 1000A 801A0 d1 slot 0"};
    EXPECT_EQ(seen, want);
}

TEST_F(CoopHooks, FramesBeyondSixtyFourCountButHoldNothing) {
    static uint32_t last_self;
    coop_hook_probe = [](int, uint32_t self, uint32_t) { last_self = self; };
    for (int i = 0; i < 64; i++) mk_coop_p1_pre(0x10000 + i, 0x000801A0);
    EXPECT_EQ(last_self, 0x1003Fu);  // frame 63 holds its data
    mk_coop_p1_pre(0x20000, 0x000801A0);
    EXPECT_EQ(last_self, 0u);
    EXPECT_EQ(coop_p1d, 65);
    mk_coop_p1_post();
    EXPECT_EQ(last_self, 0u);
    mk_coop_p1_post();
    EXPECT_EQ(last_self, 0x1003Fu);
    while (coop_p1d) mk_coop_p1_post();
}

}  // namespace VAVODO_TEST_FILE
