// The flight step: the sweep record by type, the hit handed on, the debug
// ticks and the box test of the player's shots.
#include <bit>
#include <memory>

#include "guest/projectiles/projectile_bench.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace projectile;

// The number beside each address is the size of the popped arguments, 60 for the fifteen words of
// a message. Where it is 0, the constructor states how many words to record. elsewhere serves just
// as a foreign jump target.
struct FlightFakes {
    FakeFn sweep{0x000699C0, 0}, hit_pass{0x000DA180, 8}, body{0x000D7790, 20}, stop{0x0008E1B0, 0};
    FakeFn message{0x000C7610, 60}, table_b{0x0006CAB0, 0}, line{0x0004EC10, 12}, elsewhere{0x0016E0A0, 4};
    FlightFakes() {
        sweep.args(1);
        stop.args(2);
        table_b.args(1);
    }
};

class FlightStep : public ProjectileTest {
protected:
    void SetUp() override {
        ProjectileTest::SetUp();
        f_ = std::make_unique<FlightFakes>();
        // Case words in the routine, planted out of their code order.
        wr32(0x000DB120, 0x000DAE20);
        // The routine picks its mask through these words and the byte table after them. Because
        // the planted order differs from the code order, a fixed assumption about the cases would
        // give the wrong mask.
        wr32(0x000DB124, 0x000DAE00);
        wr32(0x000DB128, 0x000DAE10);
        // The byte table starts at type 4 and ends at 26. Case 1 is the default, and types 5 and
        // 26 get their own cases.
        for (uint32_t t = 4; t <= 26; t++) wr8(0x000DB12C + t - 4, 1);
        wr8(0x000DB12C + 5 - 4, 2);
        wr8(0x000DB12C + 26 - 4, 0);
        player_ = heap(0x600, 16);
        wr32(player_ + game_object::kClassFlags, 0x200);
        // The key under which the fake table finds the player's scale object.
        wr32(player_ + 0x2F0, 77);
        wr32(0x0043B15C, player_);
        record_ = heap(type_record::kBytes);
        wr32(record_ + type_record::kDamage, 10);
    }
    void TearDown() override {
        f_.reset();
        ProjectileTest::TearDown();
    }
    // The shot moves from (1, 2, 3) to (4, 6, 3), so the delta is (3, 4, 0) and its length 5.
    uint32_t shot(int32_t type, uint32_t owner) {
        const uint32_t p = make_projectile(type);
        wr32(p + game_object::kHolder, owner);
        wr32(p + kRecord, record_);
        wr32(p + kTarget, 0x4711);
        wr32(p + kTrail, 0x66);
        set_vec(p + kPrevious, 1.0f, 2.0f, 3.0f, 1.0f);
        set_vec(p + kCurrent, 4.0f, 6.0f, 3.0f, 1.0f);
        return p;
    }
    static void run(uint32_t p) {
        GuestCall(0x000DAD20).ecx(p).args({std::bit_cast<uint32_t>(0.1f)}).pops(4).result(Result::Eax).run();
    }
    std::unique_ptr<FlightFakes> f_;
    uint32_t player_ = 0, record_ = 0;
};

TEST_F(FlightStep, SweepsTheLastMovementWithTheTypesMask) {
    const uint32_t ignorable = heap(0x200), plain = heap(0x200);
    wr32(ignorable + game_object::kClassFlags, 0x4);
    // Every flag but the one that matters is set, so a test of the wrong bit would make this owner
    // ignored.
    wr32(plain + game_object::kClassFlags, ~0x4u);
    const struct {
        int32_t type;
        uint32_t owner, mask, ignore;
    } cases[] = {
        {4, ignorable, 0, ignorable},  {5, plain, 0x88, 0},  {26, 0, 0x80008E, 0}, {6, 0, 0, 0},
        {3, ignorable, 0x80008E, ignorable}, {27, 0, 0x80008E, 0}, {-1, 0, 0x80008E, 0},
    };
    for (const auto& c : cases) {
        // Starts at values no case expects, so a sweep that is not called fails the checks.
        uint32_t seen_mask = 0xDEAD, seen_ignore = 0xDEAD;
        f_->sweep.body([&](const FakeCall& call) {
            const uint32_t w = call.arg(0);
            // The record is read during the call, while the step's values are still in it.
            seen_mask = rd32(w + sweep::kMask);
            seen_ignore = rd32(w + sweep::kIgnore);
            EXPECT_FLOAT_EQ(rdf(w + sweep::kStart + 4), 2.0f);
            EXPECT_FLOAT_EQ(rdf(w + sweep::kEnd), 4.0f);
            EXPECT_FLOAT_EQ(rdf(w + sweep::kDelta), 3.0f);
            EXPECT_FLOAT_EQ(rdf(w + sweep::kDelta + 4), 4.0f);
            EXPECT_FLOAT_EQ(rdf(w + sweep::kDelta + 12), 0.0f);
            EXPECT_EQ(rd32(w + sweep::kZero30), 0u);
            EXPECT_EQ(rd32(w + sweep::kZero34), 0u);
            EXPECT_EQ(rd32(w + sweep::kTarget), 0x4711u);
            EXPECT_EQ(rd32(w + sweep::kWord44), 4u);
            EXPECT_EQ(rd32(w + sweep::kWord48), 4u);
            // Nonzero but with the lowest bit clear: a plain nonzero test would take it for a hit
            // and call the hit pass.
            wr8(w + sweep::kHit, 0xFE);
        });
        run(shot(c.type, c.owner));
        // Types 3, 27 and -1 lie outside the byte table and get 0x80008E, the same mask as type
        // 26.
        EXPECT_EQ(seen_mask, c.mask) << c.type;
        EXPECT_EQ(seen_ignore, c.ignore) << c.type;
    }
    EXPECT_EQ(f_->hit_pass.calls.size(), 0u);
    EXPECT_EQ(f_->line.calls.size(), 0u);
}

TEST_F(FlightStep, AnUnknownMaskCaseLeavesThroughTheTable) {
    // Type 4 uses case 1, so redirecting that word must lead out of the routine before the sweep,
    // with the projectile still in ecx.
    wr32(0x000DB124, 0x0016E0A0);
    const uint32_t p = shot(4, 0);
    run(p);
    ASSERT_EQ(f_->elsewhere.calls.size(), 1u);
    EXPECT_EQ(f_->elsewhere.calls[0].ecx, p);
    EXPECT_EQ(f_->sweep.calls.size(), 0u);
}

TEST_F(FlightStep, AHitGoesToTheHitPassAndDebugTicksMarkTheEnds) {
    // The planted unit sets the tick's height: 3 + 0.75 = 3.75.
    ImagePlanter().f32(0x0018AC38, 0.75f);
    // This byte switches the debug ticks on; the sweep test above runs without it and expects no
    // lines.
    wr8(0x004ACF6C, 1);
    f_->sweep.body([](const FakeCall& call) { wr8(call.arg(0) + sweep::kHit, 1); });
    const uint32_t p = shot(14, 0);
    run(p);
    ASSERT_EQ(f_->hit_pass.calls.size(), 1u);
    EXPECT_EQ(f_->hit_pass.calls[0].ecx, p);
    EXPECT_EQ(f_->hit_pass.calls[0].arg(0), std::bit_cast<uint32_t>(0.1f));
    // The hit pass receives the same record that the sweep filled, not a copy.
    EXPECT_EQ(f_->hit_pass.calls[0].arg(1), f_->sweep.calls[0].arg(0));
    ASSERT_EQ(f_->line.calls.size(), 2u);
    for (size_t k = 0; k < 2; k++) EXPECT_EQ(f_->line.calls[k].ecx, db_ + 0x2090);
    // Recorded at the call, the tick's top and colour are read back here from
    // what the calls leave: the second tick.
    EXPECT_EQ(f_->line.calls[0].arg(0), f_->sweep.calls[0].arg(0) + sweep::kStart);
    EXPECT_EQ(f_->line.calls[1].arg(0), f_->sweep.calls[0].arg(0) + sweep::kEnd);
    const uint32_t top = f_->line.calls[1].arg(1), colour = f_->line.calls[1].arg(2);
    EXPECT_FLOAT_EQ(rdf(top), 4.0f);
    EXPECT_FLOAT_EQ(rdf(top + 8), 3.75f);
    EXPECT_FLOAT_EQ(rdf(colour), 0.0f);
    EXPECT_FLOAT_EQ(rdf(colour + 4), 1.0f);
    EXPECT_FLOAT_EQ(rdf(colour + 12), 1.0f);
}

TEST_F(FlightStep, ThePlayersShotStrikesEachBoxedObjectOnce) {
    const uint32_t plain = heap(0x600), a = heap(0x600), b = heap(0x600), c = heap(0x600);
    wr32(plain + game_object::kClassFlags, ~0x200u);
    for (uint32_t o : {a, b, c}) wr32(o + game_object::kClassFlags, 0x200);
    // The empty slot and the object without the 0x200 flag must both be passed over, which leaves
    // three body tests.
    const uint32_t slots[5] = {0, plain, a, b, c};
    for (uint32_t k = 0; k < 5; k++) wr32(0x0043B0E8 + 4 * k, slots[k]);
    f_->body.body([a, c](const FakeCall& call) {
        // The answers are volume numbers: a is struck in volume 2, c in volume 0 and b not at all.
        // Since 0 is a hit, the caller must test for a negative answer.
        g_eax = call.arg(0) == a ? 2u : call.arg(0) == c ? 0u : 0xFFFFFFFFu;
        set_vec(call.arg(1), 7.0f, 8.0f, 9.0f, 1.0f);
        set_vec(call.arg(2), 0.0f, 0.0f, 1.0f, 0.0f);
    });
    const uint32_t scaled = heap(0x180);
    wrf(scaled + 0x140, 1.75f);
    // The scale of 1.75 turns the damage of 10 into 17.5, which is sent as 17.
    f_->table_b.body([scaled](const FakeCall& call) { g_eax = call.arg(0) == 77 ? scaled : 0; });
    wr8(0x0043B191, 1);
    const struct {
        const char* name;
        int32_t type;
        bool player;
        uint32_t bodies, hits, damage;
    } cases[] = {
        {"player's arrow, scaled", 14, true, 3, 2, 17},
        {"player's type 12", 12, true, 3, 2, 10},
        {"type 8 never sticks", 8, true, 3, 0, 0},
        {"type 10 never sticks", 10, true, 3, 0, 0},
        {"another owner's shot", 14, false, 0, 0, 0},
    };
    for (const auto& k : cases) {
        f_->body.calls.clear();
        f_->message.calls.clear();
        const uint32_t p = shot(k.type, k.player ? player_ : heap(0x600));
        // The other owner gets the same class flag as the player, so being the player is what
        // decides and not the flag.
        if (!k.player) wr32(rd32(p + game_object::kHolder) + game_object::kClassFlags, 0x200);
        run(p);
        // Types 8 and 10 still run the body test on the three objects; they just send no message
        // and keep their state.
        ASSERT_EQ(f_->body.calls.size(), k.bodies) << k.name;
        for (const FakeCall& call : f_->body.calls) {
            EXPECT_EQ(call.ecx, p);
            EXPECT_EQ(call.arg(3), 0u);
            // The segment length passed on is the length of the last movement.
            EXPECT_FLOAT_EQ(std::bit_cast<float>(call.arg(4)), 5.0f);
        }
        ASSERT_EQ(f_->message.calls.size(), k.hits) << k.name;
        EXPECT_EQ(rd32(p + kState), k.hits ? 3u : 0u) << k.name;
        if (k.hits == 0) continue;
        const FakeCall& m = f_->message.calls[0];
        EXPECT_EQ(m.ecx, kMessageQueue);
        // The messages follow the slot order, a before c, with b left out.
        EXPECT_EQ(m.arg(0), a);
        EXPECT_EQ(f_->message.calls[1].arg(0), c);
        EXPECT_EQ(m.arg(1), p);
        EXPECT_EQ(m.arg(2), player_);
        EXPECT_EQ(m.arg(3), std::bit_cast<uint32_t>(7.0f));
        // The two vectors are passed by value, four words each: H from word 3 and V from word 7,
        // so V's z is word 9 and its w word 10.
        EXPECT_EQ(m.arg(10), std::bit_cast<uint32_t>(0.0f));
        EXPECT_EQ(m.arg(9), std::bit_cast<uint32_t>(1.0f));
        EXPECT_EQ(m.arg(11), k.damage) << k.name;
        EXPECT_EQ(m.arg(12), 5u);
        // The struck volume goes along with the message, 2 for a and 0 for c.
        EXPECT_EQ(m.arg(13), 2u);
        EXPECT_EQ(f_->message.calls[1].arg(13), 0u);
        EXPECT_EQ(m.arg(14), 1u);
        // A strike also stops the trail, identified by the handle that shot() stored.
        EXPECT_EQ(f_->stop.calls.back().arg(0), 0x66u);
        EXPECT_EQ(f_->stop.calls.back().arg(1), 0u);
    }
}

}  // namespace
