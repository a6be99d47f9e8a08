// The attack, projectile and game-flow commands: the brain direction's
// flags word, the scripted launcher, waypoints bounded to the character's
// 32, the kind-32 order's optional arguments, group orders and the speed
// branches against planted constants.
#include "command_bench.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace script;

// Each test starts with two named objects, alpha and beta, that have no kind yet. A test gives
// them one by writing the word at +0x124: 0x2 for an actor, 0x20 for a weapon, 0x200 for a
// character and 0x400 for a pickup. An object left without that write is what the commands turn
// away, so the order of these writes and the calls matters.
class AttackFlowCommands : public CommandBench {
protected:
    void SetUp() override {
        CommandBench::SetUp();
        a_ = object("alpha");
        b_ = object("beta");
    }
    uint32_t a_ = 0, b_ = 0;
};

// The bits of 1.0f. Argument lists are compared as raw words, so a float has to be given as its
// bit pattern, here mostly as the fourth component of a vector.
constexpr uint32_t kOne = 0x3F800000;

TEST_F(AttackFlowCommands, DirectionFlagsAndLauncher) {
    FakeFn direct(0x000C6620, 32), launch(0x000D46A0, 0);
    direct.args(8);
    std::vector<uint32_t> target, lift;
    // Arguments 2 and 3 are addresses of four-word vectors. The recorded call keeps just the
    // addresses, so the words are copied while the call is running, before the caller can reuse
    // that memory.
    launch.args(6).body([&](const FakeCall& c) {
        for (uint32_t k = 0; k < 4; k++) {
            target.push_back(rd32(c.arg(2) + 4 * k));
            lift.push_back(rd32(c.arg(3) + 4 * k));
        }
    });
    // The given mask and the flags word expected from it. The low seven bits pass through, bit 7
    // moves up to bit 8, and a given bit 8 is dropped. So 0xFF splits into 0x7F and 0x80, the
    // latter becomes 0x100, and the sum is 0x17F, while 0x100 alone gives 0.
    struct Row {
        float m;
        uint32_t g;
    } rows[] = {{0x3F, 0x3F}, {0x40, 0x40}, {0x80, 0x100}, {0xFF, 0x17F}, {0x100, 0}};
    for (const Row& row : rows) {
        direct.calls.clear();
        call(0x000AA1B0, {str("alpha"), num(1), num(2), num(3), num(row.m), str("beta"), num(0.5f)});
        ASSERT_EQ(direct.calls.size(), 1u);
        EXPECT_EQ(direct.calls[0].args,
                  (std::vector<uint32_t>{a_, bits(1.0f), bits(2.0f), bits(3.0f), kOne, row.g, b_, bits(0.5f)})) << row.m;
    }
    call(0x000AA1B0, {str("alpha"), num(1), num(2), num(3), num(4), str("nobody"), num(0.5f)});
    call(0x000ABA90, {str("alpha"), str("beta"), num(1), num(2), num(3)});
    ASSERT_EQ(launch.calls.size(), 1u);
    EXPECT_EQ(launch.calls[0].args.at(0), a_);
    // The launcher gets the address of alpha's position at +0xF0, not a copy of it.
    EXPECT_EQ(launch.calls[0].args.at(1), a_ + 0xF0);
    EXPECT_EQ(launch.calls[0].args.at(4), 9u);
    EXPECT_EQ(launch.calls[0].args.at(5), b_);
    EXPECT_EQ(target, (std::vector<uint32_t>{bits(1.0f), bits(2.0f), bits(3.0f), kOne}));
    // The script gives no lift; the command supplies 75 on the second axis itself, with 1.0 as the
    // fourth component.
    EXPECT_EQ(lift, (std::vector<uint32_t>{0, bits(75.0f), 0, kOne}));
    // An unknown owner launches nothing, so the count stays at the one call above.
    call(0x000ABA90, {str("nobody"), str("beta"), num(1), num(2), num(3)});
    EXPECT_EQ(launch.calls.size(), 1u);
}

TEST_F(AttackFlowCommands, WaypointPlacementAndOrder) {
    FakeFn waypoint(0x0008ECD0, 8), place(0x000181C0, 4), order(0x000C61D0, 28), hit(0x000C2940, 20);
    // The waypoint routine returns its vector through the address in argument 0. The fake writes a
    // recognisable 6.0 there, and finding 6.0 again in what place receives shows that the one
    // result is handed to the other.
    waypoint.args(2).body([](const FakeCall& c) { wr32(c.arg(0), bits(6.0f)); });
    std::vector<uint32_t> placed;
    place.args(1).body([&](const FakeCall& c) { placed.push_back(rd32(c.arg(0))); });
    order.args(7);
    hit.args(5);
    // As a character, beta is sent through the order routine; the same command takes another path
    // for an actor further down.
    wr32(b_ + 0x124, 0x200);
    // The values lie on both sides of each bound of 0 to 31. Only 0 and 31 may reach the waypoint
    // routine, hence two calls, the second with index 31. The text "4" is accepted as a number
    // here and arrives as 4.0f.
    for (float n : {-1.0f, 0.0f, 31.0f, 32.0f}) call(0x000AC150, {str("alpha"), str("beta"), num(n), str("4"), num(5)});
    ASSERT_EQ(waypoint.calls.size(), 2u);
    EXPECT_EQ(waypoint.calls[0].ecx, a_);
    EXPECT_EQ(waypoint.calls[1].args.at(1), 31u);
    EXPECT_EQ(placed, (std::vector<uint32_t>{bits(6.0f), bits(6.0f)}));
    ASSERT_EQ(order.calls.size(), 2u);
    EXPECT_EQ(order.calls[0].args.at(0), b_);
    EXPECT_EQ(order.calls[0].args.at(1), a_);
    EXPECT_EQ(order.calls[0].args.at(3), 5u);
    EXPECT_EQ(order.calls[0].args.at(4), bits(4.0f));
    // Changing the kind from character to actor makes the same command call hit, on the part of
    // beta at +0x130, instead of giving an order.
    wr32(b_ + 0x124, 0x2);
    call(0x000AC150, {str("alpha"), str("beta"), num(0), num(4), num(5)});
    ASSERT_EQ(hit.calls.size(), 1u);
    EXPECT_EQ(hit.calls[0].ecx, b_ + 0x130);
    EXPECT_EQ(hit.calls[0].args, (std::vector<uint32_t>{a_, kOne, bits(20.0f), bits(3.0f), 5}));
    call(0x000AC150, {str("alpha"), str("nobody"), num(0), num(4), num(5)});
    call(0x000AC150, {str("nobody"), str("beta"), num(0), num(4), num(5)});
    // Three is the two indexes in range plus the actor's call. An unknown name in either place
    // stops the command before it asks for a waypoint.
    EXPECT_EQ(waypoint.calls.size(), 3u);
}

TEST_F(AttackFlowCommands, KindOrderWithOptionalArguments) {
    FakeFn order(0x00080690, 24);
    order.args(6);
    const uint32_t t = object("target");
    call(0x000AC410, {str("alpha"), str("beta")});  // not a character
    wr32(a_ + 0x124, 0x200);
    // With no second name the command does nothing and reports nothing, even for a valid
    // character.
    call(0x000AC410, {str("alpha")});
    EXPECT_TRUE(report_.empty());
    call(0x000AC410, {str("alpha"), str("beta")});
    // The text "x" where a number belongs costs one report, but the order still goes out: that
    // argument falls back to 0xFFFFFFFF and the ones after it keep their places.
    call(0x000AC410, {str("alpha"), str("beta"), num(1), str("x"), num(3), num(4), str("target")});
    EXPECT_EQ(report_.size(), 1u);
    // A second name that finds no object gives no order, so the count stays at two.
    call(0x000AC410, {str("alpha"), str("nobody"), num(1)});
    ASSERT_EQ(order.calls.size(), 2u);
    EXPECT_EQ(order.calls[0].ecx, a_);
    // Left-out numbers are passed as 0xFFFFFFFF and a left-out target as 0, so the order can tell
    // "not given" from a real 0 among the numbers.
    EXPECT_EQ(order.calls[0].args, (std::vector<uint32_t>{b_, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0}));
    EXPECT_EQ(order.calls[1].args, (std::vector<uint32_t>{b_, 1, 0xFFFFFFFFu, 3, 4, t}));
}

TEST_F(AttackFlowCommands, GroupOrderWithItsWeapons) {
    FakeFn group(0x000B8670, 12);
    std::vector<uint32_t> list;
    // Argument 1 is the count and argument 2 the address of the object list. The list is copied
    // during the call and cleared first, so it holds the latest call's objects alone.
    group.args(3).body([&](const FakeCall& c) {
        list.clear();
        for (uint32_t k = 0; k < c.arg(1); k++) list.push_back(rd32(c.arg(2) + 4 * k));
    });
    const uint32_t handler = heap(64, 4);
    // The command finds the group handler through this global pointer and passes it as the object
    // of the call.
    wr32(0x0049E8F0, handler);
    const uint32_t w1 = object("w1"), w2 = object("w2");
    wr32(w1 + 0x124, 0x20);
    wr32(w2 + 0x124, 0x20);
    wr32(a_ + 0x124, 0x2);
    // Eight places follow the name. A number, an object that is no weapon, an unknown name, nil
    // and stray text are skipped without a report. The weapons close up in the order given, and
    // w1, named twice, is kept twice.
    call(0x000AC5B0, {str("alpha"), str("w1"), num(3), str("beta"), str("nobody"), str("w2"), nil(), str("w1"), str("x")});
    ASSERT_EQ(group.calls.size(), 1u);
    EXPECT_EQ(group.calls[0].ecx, handler);
    EXPECT_EQ(group.calls[0].args.at(0), a_);
    EXPECT_EQ(list, (std::vector<uint32_t>{w1, w2, w1}));
    EXPECT_TRUE(report_.empty());
    // Eight names that are no weapons still lead to a call, with a count of 0; an empty list does
    // not cancel the order.
    call(0x000AC5B0, {str("alpha"), str("beta"), str("beta"), str("beta"), str("beta"), str("beta"), str("beta"), str("beta"), str("beta")});
    EXPECT_EQ(group.calls.at(1).args.at(1), 0u);
    // Here the leader is at fault: beta has no actor kind and "nobody" finds nothing, so neither
    // call reaches the group routine even though the weapons are valid.
    call(0x000AC5B0, {str("beta"), str("w1"), str("w1"), str("w1"), str("w1"), str("w1"), str("w1"), str("w1"), str("w1")});
    call(0x000AC5B0, {str("nobody"), str("w1"), str("w1"), str("w1"), str("w1"), str("w1"), str("w1"), str("w1"), str("w1")});
    EXPECT_EQ(group.calls.size(), 2u);
    wr32(a_ + 0x124, 0x2);
    call(0x000AC5B0, {str("alpha"), str("w1"), str("w1"), str("w1"), str("w1"), str("w1"), str("w1"), str("w1"), str("w1")});
    // The same weapon eight times gives a count of 8, the full list, as repeats are not merged.
    EXPECT_EQ(group.calls.at(2).args.at(1), 8u);
}

TEST_F(AttackFlowCommands, SpeedBranches) {
    // The planted 2.0 is the upper bound: a speed at or above it is normal, one at or below the
    // no-number value freezes, and what lies between is passed on as a slow factor.
    ImagePlanter().f32(0x0018AC38, 2.0f);  // the no-number value is the bench's -2.5
    FakeFn freeze(0x000E34F0, 0), slow(0x000E3500, 0), factor(0x000E3510, 0), unfreeze(0x000E35F0, 0), normal(0x000E3600, 0);
    factor.args(1);
    // This word tells the command whether the game is frozen. The fakes do not change it as they
    // are called, so the test sets it by hand before each branch that depends on it.
    wr32(0x004B8B84, 0);
    call(0x000AAB50, {num(2.0f)});
    EXPECT_EQ(normal.calls.size(), 1u);
    EXPECT_TRUE(unfreeze.calls.empty());
    wr32(0x004B8B84, 1);
    call(0x000AAB50, {num(3.0f)});
    EXPECT_EQ(unfreeze.calls.size(), 1u);
    // The sequence numbers show the order across two fakes: the freeze has to be lifted before
    // normal speed is set. Index 1 is used because the first normal call came from the unfrozen
    // case.
    EXPECT_LT(unfreeze.calls[0].seq, normal.calls[1].seq);
    // Exactly the no-number value and a value below it both freeze, which makes the bound
    // inclusive.
    call(0x000AAB50, {num(-2.5f)});
    call(0x000AAB50, {num(-3.0f)});
    EXPECT_EQ(freeze.calls.size(), 2u);
    // The word still says frozen, so a slow factor also lifts the freeze first, giving the second
    // unfreeze call.
    call(0x000AAB50, {num(0.5f)});
    EXPECT_EQ(unfreeze.calls.size(), 2u);
    EXPECT_EQ(slow.calls.size(), 1u);
    EXPECT_EQ(factor.calls.at(0).args, std::vector<uint32_t>{bits(0.5f)});
    wr32(0x004B8B84, 0);
    call(0x000AAB50, {num(1.9f)});
    EXPECT_EQ(factor.calls.at(1).args, std::vector<uint32_t>{bits(1.9f)});
    EXPECT_EQ(unfreeze.calls.size(), 2u);
    call(0x000AAB50, {str("1")});
    // Two normal, two freeze and two slow calls make six. The text "1" adds none, since this
    // command does not take text as a number.
    EXPECT_EQ(normal.calls.size() + freeze.calls.size() + slow.calls.size(), 6u);
}

TEST_F(AttackFlowCommands, AttackOnAWeaponByRecord) {
    FakeFn record(0x0006CAB0, 0), attack(0x00083A10, 8);
    // One record for each object, found by the number at the object's +0x2F0: 1 leads to alpha's
    // record, 2 to beta's. The word at +0xA0 in a record is the attack number the command may fall
    // back on.
    const uint32_t r1 = heap(376, 4), r2 = heap(376, 4);
    wr32(r1 + 0xA0, 6);
    wr32(r2 + 0xA0, 9);
    wr32(a_ + 0x2F0, 1);
    wr32(b_ + 0x2F0, 2);
    record.args(1).body([&](const FakeCall& c) { g_eax = c.arg(0) == 1 ? r1 : c.arg(0) == 2 ? r2 : 0; });
    attack.args(2);
    wr32(a_ + 0x124, 0x200);
    wr32(b_ + 0x124, 0x20);
    // Four calls take the attack number from four sources in turn. The given 4 is used as it is;
    // -1 takes 6 from alpha's record; -1 with 0xFFFFFFFF in that record ends as 0; and once beta's
    // +0x114 is set, the 9 from beta's own record wins over the given 4.
    call(0x000AB6B0, {str("alpha"), str("beta"), num(4)});
    call(0x000AB6B0, {str("alpha"), str("beta"), num(-1)});
    wr32(r1 + 0xA0, 0xFFFFFFFFu);
    call(0x000AB6B0, {str("alpha"), str("beta"), num(-1)});
    wr32(b_ + 0x114, 7);
    call(0x000AB6B0, {str("alpha"), str("beta"), num(4)});
    ASSERT_EQ(attack.calls.size(), 4u);
    EXPECT_EQ(attack.calls[0].ecx, a_);
    // The attack is aimed at the address of beta's position, not at the object.
    EXPECT_EQ(attack.calls[0].args, (std::vector<uint32_t>{b_ + 0xF0, 4}));
    EXPECT_EQ(attack.calls[1].args.at(1), 6u);
    EXPECT_EQ(attack.calls[2].args.at(1), 0u);
    EXPECT_EQ(attack.calls[3].args.at(1), 9u);
    // Once beta is no longer a weapon the command does nothing, and an unknown attacker does
    // nothing either, so the count stays at four.
    wr32(b_ + 0x124, 0x200);
    call(0x000AB6B0, {str("alpha"), str("beta"), num(4)});
    call(0x000AB6B0, {str("nobody"), str("beta"), num(4)});
    EXPECT_EQ(attack.calls.size(), 4u);
}

TEST_F(AttackFlowCommands, HeroPickupsAndThePlayUpdatesName) {
    FakeFn current(0x00098EE0, 0), roll(0x0009D4C0, 4), place(0x0008F410, 12), settle(0x0008F640, 0);
    const uint32_t record = heap(0x100, 4);
    current.returns_eax(record);
    roll.args(1).returns_eax(21);
    place.args(3);
    wr32(a_ + 0x124, 0x400);
    wr32(a_ + 0xF0, bits(5.0f));
    // The kinds 8 and 14 are placed as they are, 10 and 13 are rolled first and placed as the
    // roll's result, 21, and 9 and 0xFFFFFFFF are left alone.
    struct Row {
        uint32_t kind;
        bool rolled, placed;
        uint32_t placed_kind;
    } rows[] = {{9, false, false, 0}, {0xFFFFFFFF, false, false, 0}, {8, false, true, 8}, {10, true, true, 21},
                {13, true, true, 21}, {14, false, true, 14}};
    for (const Row& row : rows) {
        roll.calls.clear();
        place.calls.clear();
        wr32(a_ + 0x3D0, row.kind);
        call(0x000AC830, {str("alpha")});
        EXPECT_EQ(roll.calls.size(), row.rolled ? 1u : 0u) << row.kind;
        ASSERT_EQ(place.calls.size(), row.placed ? 1u : 0u) << row.kind;
        if (row.placed) {
            EXPECT_EQ(place.calls[0].ecx, a_);
            EXPECT_EQ(place.calls[0].args.at(2), row.placed_kind);
            EXPECT_EQ(place.calls[0].args.at(0), place.calls[0].args.at(1));
        }
    }
    EXPECT_EQ(roll.calls.size(), 0u);
    call(0x000AC830, {str("beta")});  // not a pickup
    call(0x000AC830, {str("nobody")});
    // One settle call for each of the four rows that place something; the ignored kinds, beta and
    // the unknown name add none.
    EXPECT_EQ(settle.calls.size(), 4u);
    // The play update: names cut to 35 characters, nil does nothing.
    FakeFn update(0x0007C1A0, 0);
    std::string seen;
    // The name is read during the call, because the recorded argument is only an address and the
    // buffer may be reused afterwards.
    update.args(2).body([&](const FakeCall& c) { seen = guest_text(c.arg(0)); });
    wr32(b_ + 0x124, 0x2);
    call(0x000AC900, {str("short"), str("beta")});
    EXPECT_EQ(seen, "short");
    EXPECT_EQ(update.calls.at(0).args.at(1), b_);
    call(0x000AC900, {str(std::string(50, 'n')), str("beta")});
    EXPECT_EQ(seen, std::string(35, 'n'));
    call(0x000AC900, {str("x"), nil()});
    call(0x000AC900, {str("x"), str("alpha")});  // not an actor
    // Earlier reports are cleared so that the single one counted below belongs to the number given
    // in place of an object.
    report_.clear();
    call(0x000AC900, {str("x"), num(1)});
    EXPECT_EQ(report_.size(), 1u);
    // Two updates are the short name and the cut one; nil, a non-actor and a number each stop
    // before the update.
    EXPECT_EQ(update.calls.size(), 2u);
}

TEST_F(AttackFlowCommands, TestMoveOnlyWithItsDebugVariable) {
    const uint32_t value = heap(4, 4);
    uint32_t found = 0;
    FakeFn variable(0x000E3AF0, 0), place(0x000181C0, 4), moved(0, 4), camera(0x00068750, 0);
    // The lambda holds found by reference, so the test can switch the variable from absent to
    // present between calls without a new fake.
    variable.args(1).body([&](const FakeCall&) { g_eax = found; });
    std::vector<uint32_t> at;
    place.args(1).body([&](const FakeCall& c) {
        for (uint32_t k = 0; k < 4; k++) at.push_back(rd32(c.arg(0) + 4 * k));
    });
    moved.args(1);
    const uint32_t vt = heap(0x100, 4);
    // The fake has no address of its own and is reached through the player's table, which is why
    // that table is written into the object's first word below.
    FakeVtable(vt).slot(0x64, moved);
    wr32(a_, vt);
    wr32(0x0043B15C, a_);
    const uint32_t cam = heap(64, 4);
    wr32(0x0043B164, cam);
    call(0x000AC710, {num(1)});  // no variable: nothing, not even the count check
    found = value;
    // With the variable present but holding 2 the command stays silent, even about its argument
    // count. Only with the value 1 does the same short call produce a report, so the variable is
    // checked first.
    wr32(value, 2);
    call(0x000AC710, {num(1)});
    EXPECT_TRUE(report_.empty());
    EXPECT_TRUE(place.calls.empty());
    wr32(value, 1);
    call(0x000AC710, {num(1)});
    EXPECT_EQ(report_.size(), 1u);
    call(0x000AC710, {num(1), num(2), num(3)});
    ASSERT_EQ(place.calls.size(), 1u);
    EXPECT_EQ(place.calls[0].ecx, a_);
    EXPECT_EQ(at, (std::vector<uint32_t>{bits(1.0f), bits(2.0f), bits(3.0f), kOne}));
    EXPECT_EQ(moved.calls.size(), 1u);
    ASSERT_EQ(camera.calls.size(), 1u);
    EXPECT_EQ(camera.calls[0].ecx, cam);
    EXPECT_EQ(variable.calls.at(0).args, std::vector<uint32_t>{0x0017AA24});
}

TEST_F(AttackFlowCommands, SingleShotOrVolley) {
    // The planted 2.0 is the bound between one shot and a volley.
    ImagePlanter().f32(0x0018AC38, 2.0f);  // the no-number value is the bench's -2.5
    FakeFn single(0x000D45D0, 0), volley(0x000D4790, 0);
    std::vector<uint32_t> v;
    single.args(8).body([&](const FakeCall& c) {
        v.clear();
        for (uint32_t k = 0; k < 4; k++) v.push_back(rd32(c.arg(2) + 4 * k));
    });
    volley.args(10);
    // Arguments 11 and 12 choose the branch; the others are distinct numbers, so each can be
    // recognised in the expected lists. The 9.9 arrives as 9, and the text in tenth place goes
    // unused.
    auto args = [](float a11, float a12) {
        return std::vector<Arg>{str("alpha"), num(2), num(3), num(4), num(5), num(6), num(7), num(8), num(9.9f),
                                str("unused"), num(a11), num(a12), str("beta")};
    };
    call(0x000AB7C0, args(0, 0));  // not an actor
    EXPECT_TRUE(single.calls.empty());
    wr32(a_ + 0x124, 0x2);
    call(0x000AB7C0, args(0, -2.5f));
    ASSERT_EQ(single.calls.size(), 1u);
    // The address of the vector cannot be known beforehand, so that element is compared with
    // itself, and the four words behind it are checked through v instead.
    EXPECT_EQ(single.calls[0].args, (std::vector<uint32_t>{a_, a_ + 0xF0, single.calls[0].args[2], bits(7.0f), bits(8.0f), 9, 1, 1}));
    EXPECT_EQ(v, (std::vector<uint32_t>{bits(4.0f), bits(5.0f), bits(6.0f), kOne}));
    // Exactly 2.0 still fires a single shot, so the bound is exclusive; a 2.5 in either of the two
    // arguments, as in the next calls, is enough for a volley.
    call(0x000AB7C0, args(-2.5f, 2.0f));
    EXPECT_EQ(single.calls.at(1).args.at(6), 0u);
    EXPECT_EQ(single.calls.at(1).args.at(7), 0u);
    call(0x000AB7C0, args(2.5f, 0));
    call(0x000AB7C0, args(0, 2.5f));
    ASSERT_EQ(volley.calls.size(), 2u);
    EXPECT_EQ(volley.calls[0].args, (std::vector<uint32_t>{a_, a_ + 0xF0, volley.calls[0].args[2], bits(7.0f), bits(8.0f), bits(2.0f),
                                                          bits(3.0f), bits(2.5f), bits(0.0f), 9}));
    EXPECT_EQ(single.calls.size(), 2u);
    call(0x000AB7C0, {str("nobody"), num(2), num(3), num(4), num(5), num(6), num(7), num(8), num(9), str("u"), num(0), num(0), str("b")});
    EXPECT_EQ(single.calls.size(), 2u);
}

TEST_F(AttackFlowCommands, WeaponCollisionOnDamageAndColour) {
    // The 2.0 is a bound and the 100.0 scales each colour component before it is packed into its
    // byte.
    ImagePlanter().f32(0x0018AC38, 2.0f).f32(0x00170458, 100.0f);  // C0 is the bench's -2.5
    FakeFn box(0x000C6750, 32);
    box.args(8);
    const uint32_t w = object("sword");
    // Fewer than six arguments: silent.
    call(0x000AA540, {str("alpha"), str("sword"), num(5), num(1), num(2)});
    EXPECT_TRUE(box.calls.empty());
    EXPECT_TRUE(report_.empty());
    call(0x000AA540, {str("alpha"), str("sword"), num(5), num(1), num(2), num(0.5f)});
    ASSERT_EQ(box.calls.size(), 1u);
    EXPECT_EQ(box.calls[0].ecx, 0x0043C5E8u);
    // Without the optional arguments both the colour and the alpha are passed as 0.
    EXPECT_EQ(box.calls[0].args, (std::vector<uint32_t>{a_, w, 5, 1, 2, bits(0.5f), 0, 0}));
    // The bonus; optional colour clamped and packed a byte each.
    wr16(w + 0x378, 1);
    wr32(w + 0x374, 7);
    call(0x000AA540, {str("alpha"), str("sword"), num(5), num(1), num(2), num(0.5f), num(0.5f), num(2.5f), num(-3), num(0.5f), num(0.25f)});
    // The damage is 5 + 7 = 12. The colours are clamped to 0..1 and scaled by 100, first component
    // in the lowest byte: 0.5 gives 50, 2.5 gives 100, -3 gives 0 and 0.5 gives 50. The eleventh
    // argument, 0.25, goes through as alpha.
    EXPECT_EQ(box.calls.at(1).args, (std::vector<uint32_t>{a_, w, 12, 1, 2, bits(0.5f), (50u << 24) | (0u << 16) | (100u << 8) | 50u, bits(0.25f)}));
    // The player in mode 1: the hero's colour and alpha 0.5, the damage
    // scaled, k through the mode's routine; the bonus dropped for k = 1.
    wr32(0x0043B15C, a_);
    wr32(0x001B11F0, 1);
    FakeFn colour(0x0009B6A0, 0), scale(0x0009B830, 0), pass(0x000987E0, 0);
    colour.args(1).body([](const FakeCall& c) {
        for (uint32_t i = 0; i < 4; i++) wr32(c.arg(0) + 4 * i, bits(0.25f * static_cast<float>(i + 1)));
    });
    // A float result is returned on the floating-point stack, so this fake pushes it there, while
    // pass returns an integer through g_eax.
    scale.body([](const FakeCall&) { vavodo_fpush(1.5); });
    pass.args(1).body([](const FakeCall& c) { g_eax = c.arg(0) + 10; });
    call(0x000AA540, {str("pero"), str("sword"), num(6), num(2), num(3), num(1), num(2.5f), num(2.5f), num(2.5f), num(2.5f), num(2.5f)});
    // The sword still has its bonus: (6 + 7) * 1.5 = 19.5, passed as 19, and k is 2 + 10 = 12. The
    // colour comes from the routine's 0.25, 0.5, 0.75 and 1.0 as 25, 50, 75 and 100, so the
    // script's own 2.5 values are ignored.
    EXPECT_EQ(box.calls.at(2).args, (std::vector<uint32_t>{a_, w, 19, 12, 3, bits(1.0f), (100u << 24) | (75u << 16) | (50u << 8) | 25u, bits(0.5f)}));
    call(0x000AA540, {str("pero"), str("sword"), num(6), num(1), num(3), num(1)});
    EXPECT_EQ(box.calls.at(3).args.at(2), 0u);
    // Mode 4: the player's swing value, no colour routine.
    wr32(0x001B11F0, 4);
    FakeFn swing(0x0009BA80, 0);
    swing.body([](const FakeCall&) { vavodo_fpush(0.75); });
    call(0x000AA540, {str("pero"), str("sword"), num(6), num(2), num(3), num(1)});
    EXPECT_EQ(rdf(a_ + 0x444), 0.75f);
    EXPECT_EQ(box.calls.at(4).args.at(6), 0u);
    // Still the two calls made in mode 1; mode 4 added none.
    EXPECT_EQ(colour.calls.size(), 2u);
    call(0x000AA540, {str("nobody"), str("sword"), num(6), num(2), num(3), num(1)});
    EXPECT_EQ(box.calls.size(), 5u);
    // The owner's lookup at the return site the co-op layer knows.
    FakeFn lookup(0x000B4690, 0);
    lookup.args(1).returns_eax(b_);
    // The fake now answers the name lookup, so this part has to come last. The return address
    // identifies the call site and must stay the same for code that compares it.
    call(0x000AA540, {str("beta"), str("sword"), num(6), num(2), num(3), num(1)});
    EXPECT_EQ(lookup.calls.at(0).ra, 0x000AA632u);
}

}  // namespace
