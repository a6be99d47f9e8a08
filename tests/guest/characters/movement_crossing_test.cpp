// The movement test: absent characters and locked ones, the lifted
// segment, the unmoved character (w alone is a move), the masks by role
// and the common exit entered directly.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "../objects/cutscene_builder.h"
#include "guest/characters/character.h"
#include "runtime/vavodo.h"
#include "support/entry_probe.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"
#include "support/unreached_entries.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Runs the guest routine at 0x000801A0 on a hand-built character and checks when it asks for a
// crossing test and with which arguments. SetUp plants the two lift constants, a character whose
// table slot 0x58 answers prev_, and a fake at 0x00093B10 that reads both end points while the
// call is in progress. The looping tests share one character across their cases, so each case
// clears the recorded calls and rewrites its inputs before run().
class MovementCrossing : public GuestCodeTest {
protected:
    MovementCrossing() : stored_(0x00160000, 0) {}
    void SetUp() override {
        GuestCodeTest::SetUp();
        ImagePlanter().f32(0x00174130, 0.75f).f32(0x0018AC38, 1.25f);
        vt_ = heap(0x100);
        FakeVtable(vt_).slot(0x58, stored_);
        c_ = heap(character::kBytes);
        wr32(c_, vt_);
        wr32(c_ + game_object::kFlags, 0x5000);
        wr32(c_ + game_object::kKindCode, 2);
        prev_ = heap(16);
        for (uint32_t i = 0; i < 4; i++) {
            wrf(c_ + game_object::kPosition + 4 * i, 1.5f + static_cast<float>(i));
            wrf(prev_ + 4 * i, 0.5f + static_cast<float>(i));
        }
        // The slot answers the address of prev_, so a test changes the earlier position by writing
        // to that memory, without planting a new answer.
        stored_.returns_eax(prev_);
        crossing_.emplace(0x00093B10, 0);
        crossing_->args(4).returns_eax(0x77);
        // The arguments are pointers, so z and w are copied during the call; once the routine
        // returns, the memory behind them need not hold the lifted values.
        crossing_->body([this](const FakeCall& call) {
            now_z_ = rd32(call.arg(1) + 8);
            now_w_ = rd32(call.arg(1) + 12);
            prev_z_ = rd32(call.arg(2) + 8);
            prev_w_ = rd32(call.arg(2) + 12);
        });
    }
    uint32_t run() { return GuestCall(0x000801A0).ecx(c_).pops(0).result(Result::Eax).run().eax; }
    FakeFn stored_;
    std::optional<FakeFn> crossing_;
    uint32_t vt_ = 0, c_ = 0, prev_ = 0, now_z_ = 0, now_w_ = 0, prev_z_ = 0, prev_w_ = 0;
};

TEST_F(MovementCrossing, TheSegmentIsLiftedAndTested) {
    EXPECT_EQ(run(), 0x77u);
    ASSERT_EQ(crossing_->count(), 1u);
    const FakeCall& call = crossing_->calls[0];
    EXPECT_EQ(call.arg(0), c_);
    // Both ends get the same lift: z goes from 3.5 to 4.25 and w from 4.5 to 5.75, and for the
    // earlier point 2.5 to 3.25 and 3.5 to 4.75.
    EXPECT_EQ(now_z_, vavodo_bits(3.5f + 0.75f));
    EXPECT_EQ(now_w_, vavodo_bits(4.5f + 1.25f));
    EXPECT_EQ(prev_z_, vavodo_bits(2.5f + 0.75f));
    EXPECT_EQ(prev_w_, vavodo_bits(3.5f + 1.25f));
    EXPECT_EQ(rdf(prev_ + 8), 2.5f) << "the stored vector is not changed";
}

TEST_F(MovementCrossing, AbsentLockedOrUnmovedCharactersMakeNoTest) {
    struct Case {
        const char* what;
        uint32_t flags;
        uint8_t lock;
        bool same_xyz, same_w, tested;
    };
    const Case cases[] = {
        {"present, moved", 0x5000, 0, false, false, true},
        {"no 0x1000", 0x4000, 0, false, false, false},
        {"no 0x4000", 0x1000, 0, false, false, false},
        {"locked", 0x5000, 1, false, false, false},
        {"unmoved", 0x5000, 0, true, true, false},
        {"w alone differs", 0x5000, 0, true, false, true},
    };
    for (const Case& c : cases) {
        crossing_->calls.clear();
        // Bit 0x2 is set in every case, so a comparison of the whole flag word with 0x5000 would
        // fail the cases that expect a test.
        wr32(c_ + game_object::kFlags, c.flags | 0x2);
        wr8(c_ + character::kLockFlags, c.lock);
        for (uint32_t i = 0; i < 4; i++) {
            const bool same = i < 3 ? c.same_xyz : c.same_w;
            // Equal components are copied bit for bit. The character's own run from 1.5 to 4.5, so
            // -9 differs from each of them.
            wr32(prev_ + 4 * i, same ? rd32(c_ + game_object::kPosition + 4 * i) : vavodo_bits(-9.0f));
        }
        const uint32_t eax = run();
        EXPECT_EQ(crossing_->count(), c.tested ? 1u : 0u) << c.what;
        if (c.same_xyz && c.same_w) {
            EXPECT_EQ(eax, 0u) << c.what;
        }
    }
}

TEST_F(MovementCrossing, TheMaskByRole) {
    const uint32_t player = c_;
    struct Case {
        uint32_t role;
        bool player;
        uint32_t mask;
    };
    // Roles 1 and 2 give 2 for the player and 4 for others. The rest give 1 shifted by the role's
    // low five bits, player or not: 3 gives 8, and 37 wraps to 5 and gives 32.
    const Case cases[] = {{2, true, 2},   {2, false, 4},  {1, true, 2},         {1, false, 4},
                          {5, false, 32}, {0, false, 1},  {3, true, 8},         {31, false, 0x80000000},
                          {32, false, 1}, {37, false, 32}};
    for (const Case& c : cases) {
        crossing_->calls.clear();
        // The player is recognised by address, so any pointer other than c_ makes the same
        // character a non-player.
        wr32(0x0043B15C, c.player ? player : 0x02F00000);
        wr32(c_ + game_object::kKindCode, c.role);
        run();
        ASSERT_EQ(crossing_->count(), 1u);
        EXPECT_EQ(crossing_->calls[0].arg(3), c.mask) << c.role << " " << c.player;
    }
}

TEST_F(MovementCrossing, TheCommonExitEnteredDirectly) {
    g_esi = 0x05050505;
    expect_entry_matches(
        0x000802AC, 56,
        [&] {
            g_ecx = c_;
            enter_from_start(sub_000801A0, {});
        },
        sub_000802AC, {{c_ + 0xF0, 16}},
        [&](const EntryProbe& probe, const EntryOutcome& whole) {
            EXPECT_EQ(whole.gprs.eax, 0x77u);
            EXPECT_EQ(probe.stack(0), 0x05050505u);  // the saved esi
            // Word 13 lies 52 bytes up; popping it as the return address accounts for the full 56
            // bytes and leaves esp at the top.
            EXPECT_EQ(probe.stack(13), kEntryCaller);
            EXPECT_EQ(probe.esp() + 56, kEntryStackTop);
        });
    EXPECT_EQ(g_esi, 0x05050505u);
}

TEST_F(MovementCrossing, TheSecondPartIsUnreached) { expect_unreached({0x00080200}); }

}  // namespace
