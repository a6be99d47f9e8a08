// End to end: a scripted attack's box posted through the attack-box poster
// and the pool's real allocation, then a tracker posting a kind-16 move and
// a kind-22 turn, with the handler lists and links as the pool step would
// find them.
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "combat_bench.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"

using namespace vavodo_test;
using namespace combat;

namespace {

class CombatEndToEnd : public combat_test::CombatBench {};

TEST_F(CombatEndToEnd, BoxAndMovePostedIntoThePool) {
    const uint32_t hero = sender(), enemy = sender();
    wr32(hero + object::kKindCode, 1);
    const uint32_t vtable = heap(0x40);
    wr32(hero + object::kVtable, vtable);
    FakeFn same_side(0, 0);
    same_side.returns_eax(0);
    FakeVtable(vtable).slot(0x20, same_side);
    wr32(enemy + object::kKindCode, 3);

    // Two posts of the box and one move take the pool's first free records in turn.
    wr32(record(0) + message::kFlags, message::kLive);
    const uint32_t box = GuestCall(0x000BA020)
                             .ecx(handler(25))
                             .args({hero, 0x7000, 0xA1, 0xB2, vavodo_bits(0.5f), 2, 0x3A, 0x4B, 0})
                             .pops(36)
                             .result(Result::Eax)
                             .run()
                             .eax;
    ASSERT_EQ(box, record(1));
    EXPECT_EQ(same_side.count(), 1u);
    EXPECT_EQ(rd32(box + attack_box::kTargetMask), 0x01000088u) << "kinds 3, 7 and 24";
    EXPECT_EQ(rd32(box + message::kFlags), 0x99u);

    // The tracker's move towards the enemy, then its turn, both through the real posters.
    const uint32_t move = GuestCall(0x000C2AC0)
                              .ecx(tracker_of(hero))
                              .args({enemy, vavodo_bits(0.75f), 1, 11})
                              .pops(16)
                              .result(Result::Eax)
                              .run()
                              .eax;
    ASSERT_EQ(move, record(2));
    EXPECT_EQ(rd32(move + message::kFlags), 0x80u | 4u << 9 | 16u);
    EXPECT_EQ(rd32(move + kind16::kTarget), enemy);
    EXPECT_EQ(rd32(move + message::kSender), hero);
    for (uint32_t k = 0; k < 4; k++)
        EXPECT_EQ(rd32(move + kind16::kStart + 4 * k), rd32(hero + object::kPosition + 4 * k));
    const uint32_t turn = GuestCall(0x000C27D0)
                              .ecx(tracker_of(hero))
                              .args({enemy, vavodo_bits(4.0f), vavodo_bits(8.0f), 12})
                              .pops(16)
                              .result(Result::Eax)
                              .run()
                              .eax;
    ASSERT_EQ(turn, record(3));
    EXPECT_EQ(rd32(turn + message::kFlags), 0x80u | 22u);
    EXPECT_EQ(rd32(turn + message::kSender), hero);
    EXPECT_EQ(rd32(turn + turn::kTarget), enemy);
    EXPECT_EQ(rdf(turn + turn::kAcceleration), 8.0f) << "the tracker's third word";
    EXPECT_EQ(rdf(turn + turn::kMaximum), 4.0f);
    EXPECT_EQ(rd32(turn + message::kNotify), 12u);
    EXPECT_EQ(rd32(turn + turn::kHeading), rd32(hero + object::kHeading));
    EXPECT_EQ(rd32(tracker_of(hero) + tracker::kActionLink), move);
    EXPECT_EQ(rd32(tracker_of(hero) + tracker::kTurnLink), turn);

    // A second turn request reuses the linked message.
    EXPECT_EQ(GuestCall(0x000C27D0).ecx(tracker_of(hero)).args({hero, 2, 3, 13}).pops(16).result(Result::Eax).run().eax,
              turn);
    EXPECT_EQ(rd32(turn + turn::kTarget), hero);
    EXPECT_EQ(rd32(turn + message::kNotify), 13u);

    // Each handler lists its one record; the pool's hint past the last taken.
    for (const auto& [kind, r] : {std::pair<uint32_t, uint32_t>{25, box}, {16, move}, {22, turn}}) {
        EXPECT_EQ(rd32(handler(kind) + actors::handler::kHead), r);
        EXPECT_EQ(rd16(handler(kind) + actors::handler::kCount), 1u);
        EXPECT_EQ(rd32(r + message::kNext), 0u);
    }
    EXPECT_EQ(rd32(kPool + actors::pool::kHint), 4u);
}

// One blow: the player's blade box posted through the attack-box poster,
// stepped twice over a scripted object query with the real blade sweep
// test, facing cone and posters; the character victim is contacted on the
// first step only; then a kind-38 victim's hit effect fires on its second
// update on the weapon's blade.
TEST_F(CombatEndToEnd, OneBlow) {
    ImagePlanter().f32(0x0017AFC0, 2.0f).f32(0x001702FC, 0.5f).f32(0x0018AC34, 0.4375f);
    const uint32_t hero = sender(), weapon = sender(), record = heap(0xB0);
    wr32(kPlayerObject, hero);
    wr32(hero + object::kKindCode, 1);
    wr32(hero + 0x49C, 0x100);
    wr8(hero + 0x466, 1);
    const uint32_t vtable = heap(0x40);
    wr32(hero + object::kVtable, vtable);
    FakeFn same_side(0, 0);
    same_side.returns_eax(0);
    FakeVtable(vtable).slot(0x20, same_side);
    // The weapon: now at x = 10, before at x = 9; blade 1 .. 3 in 3 samples.
    for (uint32_t r = 0; r < 4; r++) {
        for (uint32_t c = 0; c < 4; c++) {
            wrf(weapon + 0x60 + 16 * r + 4 * c, r == c ? 1.0f : 0.0f);
            wrf(weapon + 0xA0 + 16 * r + 4 * c, r == c ? 1.0f : 0.0f);
        }
    }
    wrf(weapon + 0x60 + 48, 10.0f);
    wrf(weapon + 0xA0 + 48, 9.0f);
    wr32(weapon + object::kKindBits, 0x10);
    wr32(weapon + 0x2F4, 5);
    wrf(record + 0x44, 1.0f);
    wrf(record + 0x48, 3.0f);
    wr32(record + 0x4C, 3);
    wr32(record + 0x9C, 900);
    wrf(record + 0xA0, 0.5f);
    wr32(record + 0xA4, 41);
    FakeFn lookup(0x0006DD70, 0);
    lookup.args(1).returns_eax(record);

    // The character victim: one collision part the box test finds at 0.5.
    const uint32_t victim = sender(), body = heap(0x100), parts = heap(0xA8), identity = heap(64);
    wr32(victim + object::kKindBits, 0x300);
    wr32(victim + 0x49C, 0x20);  // guards: the real cone decides
    wr32(victim + 0x3D0, body);
    for (uint32_t k = 0; k < 4; k++) wrf(identity + 20 * k, 1.0f);
    FakeFn anim_set(0x00026640, 0), list(0x00025540, 4), part_matrix(0x00026660, 4), clear_box(0x0006AEE0, 0),
        place(0x0006BA00, 8), segment(0x000DE380, 0);
    anim_set.returns_eax(0x7000);
    list.body([&](const FakeCall& c) {
        wr16(c.arg(0), 1);
        g_eax = parts;
    });
    part_matrix.returns_eax(identity);
    place.returns_eax(identity);
    segment.args(6).body([](const FakeCall& c) {
        wrf(c.arg(5), 0.5f);
        g_eax = 1;
    });
    std::vector<uint32_t> found = {victim};
    FakeFn query(0x0006A160, 0);
    query.args(1).body([&](const FakeCall& c) {
        wr8(c.arg(0) + 0x6C, 1);
        wr32(c.arg(0) + 0x70, static_cast<uint32_t>(found.size()));
        for (uint32_t k = 0; k < found.size(); k++) wr32(c.arg(0) + 0x74 + 4 * k, found[k]);
    });
    FakeFn profile(0x000E6080, 0), transform(0x00024500, 0), contact(0x000C7130, 8), hit(0x000C7610, 60);
    FakeFn first(0x00082EB0, 24), second(0x00083000, 28);
    transform.args(4);

    const uint32_t box = GuestCall(0x000BA020)
                             .ecx(handler(25))
                             .args({hero, weapon, 0xA1, 0xB2, vavodo_bits(0.5f), 2, 0x3A, 0x4B, 0})
                             .pops(36)
                             .result(Result::Eax)
                             .run()
                             .eax;
    ASSERT_NE(box, 0u);
    for (int k = 0; k < 2; k++) GuestCall(0x000BE0D0).ecx(handler(25)).args({box}).pops(4).run();
    ASSERT_EQ(contact.count(), 1u) << "contacted on the first step only";
    ASSERT_EQ(hit.count(), 1u);
    EXPECT_EQ(contact.calls[0].args, (std::vector<uint32_t>{hero, victim}));
    EXPECT_EQ(hit.calls[0].ra, 0x000BECFFu);
    EXPECT_EQ(hit.calls[0].arg(0), victim);
    EXPECT_EQ(hit.calls[0].arg(1), weapon);
    EXPECT_EQ(hit.calls[0].arg(13), 0u) << "the part the sweep touched";
    EXPECT_EQ(hit.calls[0].arg(14), 1u);
    EXPECT_EQ(first.count(), 1u) << "not blocked by the cone";
    EXPECT_EQ(second.count(), 1u);
    EXPECT_EQ(rd32(box + attack_box::kVictimCount), 1u);

    // A kind-38 victim: its hit effect posted through the kind-32 poster.
    ImagePlanter().f32(0x0018AC58, 0.00005f);  // below the poster's delay: it waits one update
    const uint32_t target38 = sender();
    wr32(target38 + object::kKindBits, 0x200);
    wr32(target38 + 0x2F0, 38);
    found = {target38};
    FakeFn effect32(0x000C67E0, 40), input(0x00053090, 4);
    effect32.body([](const FakeCall& c) {
        g_ecx = handler_for(32);
        vavodo_call_args(sub_000BF1F0, 0x000C67E1,
                         {c.arg(0), c.arg(1), c.arg(2), c.arg(3), c.arg(4), c.arg(5), c.arg(6), c.arg(7), c.arg(8),
                          c.arg(9)});
    });
    GuestCall(0x000BE0D0).ecx(handler(25)).args({box}).pops(4).run();
    ASSERT_EQ(effect32.count(), 1u);
    const uint32_t effect_record = rd32(handler(32) + actors::handler::kHead);
    ASSERT_NE(effect_record, 0u);
    EXPECT_EQ(rd32(effect_record + kind32::kWeapon), weapon);
    EXPECT_EQ(rd32(effect_record + kind32::kEffect), 90u);
    EXPECT_EQ(input.count(), 1u);

    wrf(kPool + actors::pool::kTimeStep, 0.05f);
    FakeFn start(0x0008E470, 0), sound(0x000C3B90, 0), rand(0x0010011D, 0), random(0x000F8980, 0);
    start.args(4);
    sound.args(10);
    rand.returns_eax(2);
    random.body([](const FakeCall&) { vavodo_fpush(0.5); });
    GuestCall(0x000BF260).ecx(handler(32)).args({effect_record}).pops(4).run();
    EXPECT_EQ(start.count(), 0u) << "the first update lowers the delay";
    GuestCall(0x000BF260).ecx(handler(32)).args({effect_record}).pops(4).run();
    ASSERT_EQ(start.count(), 1u);
    EXPECT_EQ(start.calls[0].arg(0), 90u);
    ASSERT_EQ(sound.count(), 1u);
    EXPECT_EQ(sound.calls[0].arg(0), 173u) << "rand 2 of three sounds";
    EXPECT_EQ(sound.calls[0].arg(3), vavodo_bits(10.0f)) << "on the weapon's blade";
    EXPECT_EQ(sound.calls[0].arg(7), vavodo_bits(0.5f)) << "the weapon's extra";
    EXPECT_NE(rd32(effect_record + message::kFlags) & message::kCancelled, 0u);
}

}  // namespace
