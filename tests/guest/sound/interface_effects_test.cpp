// The sound interface's effect entries and handle pass-throughs.
#include <gtest/gtest.h>

#include "game_bodies.h"
#include "guest/sound/interface_globals.h"
#include "runtime/guest_memory.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace sound;

class SoundInterfaceEffects : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        sound_bodies_alone();
    }
};

TEST_F(SoundInterfaceEffects, PlayEntriesPassTheirArgumentsOn) {
    FakeFn one_shot(0x000ED0E0, 0), looped(0x000ECED0, 0), positional(0x000ED2F0, 0), plain(0x000ED4E0, 0);
    one_shot.args(8).returns_eax(0x1FC1);
    looped.args(8).returns_eax(0x2FC2);
    positional.args(12).returns_eax(0x3FC3);
    plain.args(9).returns_eax(0x4FC4);
    struct Case {
        uint32_t address;
        FakeFn* path;
        std::vector<uint32_t> args, passed;
        uint32_t handle;
        bool lockable;
    };
    const std::vector<Case> cases = {
        {0x000C3640, &one_shot, {1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6, 0, 0}, 0x1FC1, true},
        {0x000C3680, &one_shot, {1, 2, 3, 4, 5, 6, 7}, {1, 2, 3, 4, 5, 6, 1, 7}, 0x1FC1, false},
        {0x000C36B0, &looped, {1, 2, 3, 4, 5, 6, 0}, {1, 2, 3, 4, 5, 6, 1, 0}, 0x2FC2, false},
        {0x000C3B90, &positional, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0, 0}, 0x3FC3, true},
        {0x000C3BF0, &plain, {1, 2, 3, 4, 5, 6, 7, 8, 9}, {1, 2, 3, 4, 5, 6, 7, 8, 9}, 0x4FC4, true},
    };
    for (uint8_t lock : {0, 1}) {
        wr8(kSoundLock, lock);
        for (const Case& c : cases) {
            c.path->calls.clear();
            GuestCall g(c.address);
            switch (c.args.size()) {
                case 6: g.args({c.args[0], c.args[1], c.args[2], c.args[3], c.args[4], c.args[5]}); break;
                case 7: g.args({c.args[0], c.args[1], c.args[2], c.args[3], c.args[4], c.args[5], c.args[6]}); break;
                case 9:
                    g.args({c.args[0], c.args[1], c.args[2], c.args[3], c.args[4], c.args[5], c.args[6], c.args[7],
                            c.args[8]});
                    break;
                default:
                    g.args({c.args[0], c.args[1], c.args[2], c.args[3], c.args[4], c.args[5], c.args[6], c.args[7],
                            c.args[8], c.args[9]});
                    break;
            }
            const uint32_t eax = g.pops(0).result(Result::Eax).run().eax;
            if (lock && c.lockable) {
                EXPECT_EQ(eax, 0u) << std::hex << c.address;
                EXPECT_EQ(c.path->calls.size(), 0u);
            } else {
                EXPECT_EQ(eax, c.handle) << std::hex << c.address;
                ASSERT_EQ(c.path->calls.size(), 1u);
                EXPECT_EQ(c.path->calls[0].args, c.passed) << std::hex << c.address;
            }
        }
    }
}

TEST_F(SoundInterfaceEffects, HandleEntriesPassStraightOn) {
    struct Case {
        uint32_t address, target;
        Result result;
    };
    for (const Case c : {Case{0x000C36E0, 0x000ED6A0, Result::None}, Case{0x000C36F0, 0x000EA390, Result::Al},
                         Case{0x000C3750, 0x000ED720, Result::None}, Case{0x000C3760, 0x000ED790, Result::None}}) {
        FakeFn target(c.target, 0);
        target.args(1).returns_eax(0x101);
        const uint32_t eax = GuestCall(c.address).args({0x5FC7}).pops(0).result(c.result).run().eax;
        ASSERT_EQ(target.calls.size(), 1u) << std::hex << c.address;
        EXPECT_EQ(target.calls[0].args, (std::vector<uint32_t>{0x5FC7}));
        if (c.result == Result::Al) { EXPECT_EQ(eax & 0xFF, 1u); }
    }
}

}  // namespace
