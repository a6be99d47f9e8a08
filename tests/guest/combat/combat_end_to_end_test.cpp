// End to end: a scripted attack's box posted through the attack-box poster
// and the pool's real allocation, then a tracker posting a kind-16 move and
// a kind-22 turn, with the handler lists and links as the pool step would
// find them.
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "combat_bench.h"
#include "guest/targeting/path_map.h"
#include "support/image_planter.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace combat;

class CombatEndToEnd : public combat_test::CombatBench {};

TEST_F(CombatEndToEnd, BoxAndMovePostedIntoThePool) {
    const uint32_t hero = sender(), enemy = sender();
    wr32(hero + game_object::kKindCode, 1);
    const uint32_t vtable = heap(0x40);
    wr32(hero + game_object::kVtable, vtable);
    FakeFn same_side(0, 0);
    same_side.returns_eax(0);
    FakeVtable(vtable).slot(0x20, same_side);
    wr32(enemy + game_object::kKindCode, 3);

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
        EXPECT_EQ(rd32(move + kind16::kStart + 4 * k), rd32(hero + game_object::kPosition + 4 * k));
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
    EXPECT_EQ(rd32(turn + turn::kHeading), rd32(hero + game_object::kHeading));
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
    wr32(hero + game_object::kKindCode, 1);
    wr32(hero + 0x49C, 0x100);
    wr8(hero + 0x466, 1);
    const uint32_t vtable = heap(0x40);
    wr32(hero + game_object::kVtable, vtable);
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
    wr32(weapon + game_object::kClassFlags, 0x10);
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
    wr32(victim + game_object::kClassFlags, 0x300);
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
    wr32(target38 + game_object::kClassFlags, 0x200);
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

// A move and its resolution: the tracker posts a kind-16 move toward a point
// past a wall, three frames of the real move carry the sender there through
// its setter and post the notice, then the kind-23 resolution over a real
// path map with that wall, its real walkers and the real queue pushes the
// sender back by the case the planted table names for the crossing.
TEST_F(CombatEndToEnd, MoveThroughAWallIsPushedBack) {
    constexpr float kDt = 0.25f, kMargin = 0.125f;
    ImagePlanter().f32(0x0017B050, 2.0f).f32(0x0018AC34, 0.75f).f32(0x00172554, 3.0f).f32(0x0017429C, kMargin);
    ImagePlanter().f64(0x0017B088, 0.01).f64(0x0017B090, 0.02);
    ImagePlanter::natural().f32(0x0018AC38, 1.0f);  // the cell walk's unit
    // The wall clearance's corner probe tables.
    ImagePlanter().words(0x0005BA8C, {0x0005B8C5, 0x0005B8CD, 0x0005B8D2, 0x0005B8D5});
    ImagePlanter().words(0x0005BA9C, {0x0005B9D3, 0x0005B9A4, 0x0005B9D3, 0x0005B9A4});
    wrf(kPool + actors::pool::kTimeStep, kDt);
    GuestCall(0x000C7770).ecx(kMessageQueue).pops(0).result(Result::Regs).run();
    const uint32_t kinds[16] = {0xBD4F6, 0xBD52B, 0xBD562, 0xBD599, 0xBD5CE, 0xBD5F6, 0xBD61C, 0xBD648,
                                0xBD670, 0xBD690, 0xBD6AD, 0xBD6D5, 0xBD6F7, 0xBD742, 0xBD755, 0xBD770};
    for (uint32_t i = 0; i < 16; i++) wr32(0x000BDFC0 + 4 * i, kinds[(18 - i) % 16]);  // entry 1: (-t, 0)

    // The sender at (104, 204, 0) in map 3: 10 x 4 cells of 8 from (100, 200, -4), a
    // wall on the +x side of cell 1 (x = 116).
    const uint32_t s = sender();
    for (uint32_t k = 0; k < 4; k++)
        wrf(s + game_object::kPosition + 4 * k, k == 0 ? 104.0f : k == 1 ? 204.0f : k == 2 ? 0.0f : 1.0f);
    wr32(s + game_object::kFlags, 0x5820);
    wr32(s + game_object::kClassFlags, 0x4);
    wrf(s + 0x2AC, 0.5f);
    wr32(s + 0x2EC, 3);
    const uint32_t vtable = heap(0x60);
    wr32(s + game_object::kVtable, vtable);
    FakeFn setter(0, 12), told(0, 8);
    std::vector<std::vector<uint32_t>> wall_messages;
    setter.body([&](const FakeCall& c) {
        for (uint32_t k = 0; k < 3; k++) wr32(s + game_object::kPosition + 4 * k, c.arg(k));
    });
    told.args(2).body([&](const FakeCall& c) {  // (type, message)
        std::vector<uint32_t> w = {c.arg(0)};
        for (uint32_t k = 0x18; k < 0x38; k += 4) w.push_back(rd32(c.arg(1) + k));
        wall_messages.push_back(w);
    });
    FakeVtable(vtable).slot(0x28, setter).slot(0x54, told);
    const uint32_t map = heap(path_map::Map::kBytes);
    for (uint32_t k = 0; k < path_map::Map::kBytes; k += 4) wr32(map + k, 0);
    wr32(map + path_map::Map::kIndex, 3);
    const float box[8] = {100, 200, -4, 0, 180, 232, 60, 0};
    for (uint32_t k = 0; k < 8; k++) wrf(map + path_map::Map::kMin + 4 * k, box[k]);
    wr32(map + path_map::Map::kCellSize, 8);
    wr32(map + path_map::Map::kWidth, 10);
    wr32(map + path_map::Map::kHeight, 4);
    const uint32_t cells = heap(40);
    for (uint32_t k = 0; k < 40; k++) wr8(cells + k, 0);
    wr8(cells + 1, 0x10);
    wr32(map + path_map::Map::kCells, cells);
    wr32(map + path_map::Map::kOccupants, s);
    wr32(map + path_map::Map::kOccupantCount, 1);
    wr32(path_map::kTable + path_map::kMapCount, 4);
    wr32(path_map::kMapSlotBase + 4 * 3, map);
    FakeFn notice(0x000C7100, 8), sweep(0x00069920, 0), open(0x000E6080, 0), begin(0x000E60B0, 0), end(0x000E6AC0, 0);
    notice.args(2);
    sweep.args(1);

    // The move: T = 3 dt toward (121, 204, 0).
    const uint32_t move = GuestCall(0x000C2B10)
                              .ecx(tracker_of(s))
                              .args({vavodo_bits(121.0f), vavodo_bits(204.0f), 0, vavodo_bits(3 * kDt), 0, 0x51})
                              .pops(24)
                              .result(Result::Eax)
                              .run()
                              .eax;
    ASSERT_NE(move, 0u);
    for (uint32_t k = 0; k < 4; k++) wr32(s + 0x140 + 4 * k, rd32(s + game_object::kPosition + 4 * k));
    for (int frame = 0; frame < 3; frame++) GuestCall(0x000BFC90).ecx(handler(16)).args({move}).pops(4).run();
    EXPECT_EQ(rdf(s + game_object::kPosition), 121.0f);
    EXPECT_EQ(rdf(s + game_object::kPosition + 4), 204.0f);
    ASSERT_EQ(notice.calls.size(), 1u);
    EXPECT_EQ(notice.calls[0].args, (std::vector<uint32_t>{s, 0x51}));

    // The resolution of this frame's move, as the kind-23 update.
    const uint32_t resolve = heap(0x40);
    wr32(resolve + message::kFlags, message::kLive | 23);
    wr32(resolve + message::kSender, s);
    setter.calls.clear();
    GuestCall(0x000BC750).ecx(handler(23)).args({resolve}).pops(4).result(Result::None).run();
    const float t = static_cast<float>(static_cast<double>(5.0f + 0.5f) + kMargin);
    ASSERT_EQ(setter.calls.size(), 1u);
    EXPECT_EQ(rdf(s + game_object::kPosition), static_cast<float>(121.0 - t)) << "back across the wall";
    EXPECT_EQ(rdf(s + game_object::kPosition + 4), 204.0f);
    ASSERT_EQ(wall_messages.size(), 1u);
    EXPECT_EQ(wall_messages[0],
              (std::vector<uint32_t>{41, vavodo_bits(-t), 0, 0, vavodo_bits(1.0f), vavodo_bits(-1.0f), 0, 0,
                                     vavodo_bits(1.0f)}));
    EXPECT_EQ(rd32(map + path_map::Map::kOccupantCount), 1u) << "listed again";
    EXPECT_EQ(rd32(map + path_map::Map::kOccupants), s);
    EXPECT_EQ(sweep.calls.size(), 2u) << "a pass after the push finds nothing";
}

}  // namespace
