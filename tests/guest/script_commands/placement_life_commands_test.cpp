// The placement, life, hero and weapon commands: rotations with the planted
// factors, headings on both paths, life values sorted and handed over,
// weapon queries, player-state words and switches, the matrix translation
// and the four-word copy.
#include <map>

#include "command_bench.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace script;

// Fixture for two objects with one zeroed method table between them. The planted factors 0.5 and
// 3.0 are deliberately simple and not inverses of each other, so a result shows which factor was
// used: angles going in are halved, and angles coming out are tripled.
class PlacementLifeCommands : public CommandBench {
protected:
    void SetUp() override {
        CommandBench::SetUp();
        ImagePlanter().f32(0x0043B98C, 0.5f).f32(0x0043B974, 3.0f);
        a_ = object("alpha");
        b_ = object("beta");
        vtable_ = heap(0x100, 4);
        for (uint32_t k = 0; k < 0x100; k += 4) wr32(vtable_ + k, 0);
        wr32(a_, vtable_);
        wr32(b_, vtable_);
    }
    // Copies n words from guest memory. The fakes call it while they run, because the vector they
    // are handed need not hold its contents after the handler returns.
    static std::vector<uint32_t> words(uint32_t at, uint32_t n) {
        std::vector<uint32_t> v;
        for (uint32_t k = 0; k < n; k++) v.push_back(rd32(at + 4 * k));
        return v;
    }
    uint32_t a_ = 0, b_ = 0, vtable_ = 0;
};

TEST_F(PlacementLifeCommands, RotationsPositionsAndAngles) {
    std::vector<uint32_t> seen;
    FakeFn rotation(0x00018180, 4), position(0x000181C0, 4), body(0x00086610, 4);
    for (FakeFn* f : {&rotation, &position, &body}) f->args(1).body([&](const FakeCall& c) { seen = words(c.arg(0), 4); });
    call(0x000A91D0, {str("alpha"), num(90), num(0), num(-10)});
    EXPECT_EQ(rotation.calls.at(0).ecx, a_);
    // 90 × 0.5 = 45 and -10 × 0.5 = -5. The fourth word is left out of the comparison here and for
    // the position, but must be 0 for the third command.
    EXPECT_EQ(std::vector<uint32_t>(seen.begin(), seen.begin() + 3), (std::vector<uint32_t>{bits(45.0f), bits(0.0f), bits(-5.0f)}));
    // Positions are passed as given, without the angle factor.
    call(0x000A92A0, {str("beta"), num(1), num(2), num(3)});
    EXPECT_EQ(position.calls.at(0).ecx, b_);
    EXPECT_EQ(std::vector<uint32_t>(seen.begin(), seen.begin() + 3), (std::vector<uint32_t>{bits(1.0f), bits(2.0f), bits(3.0f)}));
    call(0x000A9350, {str("beta"), num(2), num(4), num(6)});
    EXPECT_EQ(seen, (std::vector<uint32_t>{bits(1.0f), bits(2.0f), bits(3.0f), 0}));
    call(0x000A91D0, {str("nobody"), num(1), num(2), num(3)});
    call(0x000A92A0, {str("nobody"), num(1), num(2), num(3)});
    call(0x000A9350, {str("nobody"), num(1), num(2), num(3)});
    // One call for each of the three commands; the three with an unknown name must not add to
    // them.
    EXPECT_EQ(rotation.calls.size() + position.calls.size() + body.calls.size(), 3u);
    // The angles back in degrees, three results; nothing without O.
    wr32(a_ + 0xE0, bits(1.0f));
    wr32(a_ + 0xE4, bits(-2.0f));
    wr32(a_ + 0xE8, bits(0.5f));
    Call c = call(0x000A9120, {str("alpha")});
    EXPECT_EQ(c.eax, 3u);
    ASSERT_EQ(c.pushed.size(), 3u);
    EXPECT_EQ(c.pushed[0].number(), 3.0f);
    EXPECT_EQ(c.pushed[1].number(), -6.0f);
    EXPECT_EQ(c.pushed[2].number(), 1.5f);
    EXPECT_EQ(call(0x000A9120, {str("nobody")}).eax, 0u);
}

TEST_F(PlacementLifeCommands, HeadingsOnBothPaths) {
    // The slot takes a full set of three angles, while the steer routine takes just the heading.
    // Which one is used depends on bit 0x200 at +0x124.
    FakeFn slot(0, 12), steer(0x00053E00, 4);
    slot.args(3);
    steer.args(1);
    FakeVtable(vtable_).slot(0x2C, slot);
    wr32(a_ + 0xE0, bits(1.0f));
    wr32(a_ + 0xE4, bits(2.0f));
    wr32(a_ + 0xE8, bits(10.0f));
    call(0x000A9420, {str("alpha"), num(30)});
    call(0x000A94D0, {str("alpha"), num(30)});
    ASSERT_EQ(slot.calls.size(), 2u);
    EXPECT_EQ(slot.calls[0].ecx, a_);
    // The first command replaces the heading with 30 × 0.5 = 15, the second adds that to the
    // current 10 and gets 25. The other two angles are passed on unchanged. The fake does not
    // store anything, so the second call still starts from 10.
    EXPECT_EQ(slot.calls[0].args, (std::vector<uint32_t>{bits(1.0f), bits(2.0f), bits(15.0f)}));
    EXPECT_EQ(slot.calls[1].args, (std::vector<uint32_t>{bits(1.0f), bits(2.0f), bits(25.0f)}));
    const uint32_t brain = heap(0x100, 4);
    wr32(a_ + 0x494, brain);
    wr32(a_ + 0x124, 0x200);
    call(0x000A94D0, {str("alpha"), num(30)});
    ASSERT_EQ(steer.calls.size(), 1u);
    EXPECT_EQ(steer.calls[0].ecx, brain);
    EXPECT_EQ(steer.calls[0].args, std::vector<uint32_t>{bits(25.0f)});
    // The class bit alone selects the brain path. With no brain there, the command must give up
    // and not fall back to the slot.
    wr32(b_ + 0x124, 0x200);  // brain-driven without a brain
    call(0x000A9420, {str("beta"), num(30)});
    call(0x000A9420, {str("nobody"), num(30)});
    EXPECT_EQ(slot.calls.size() + steer.calls.size(), 3u);
}

TEST_F(PlacementLifeCommands, LifeValuesSortedAndHandedOver) {
    std::map<uint32_t, int32_t> life;
    std::vector<std::pair<uint32_t, uint32_t>> given;
    FakeFn value(0, 0), give(0, 4);
    // The receiver in ecx is the key, so each object reports its own value; those without an entry
    // read as 0.
    value.body([&](const FakeCall& c) { g_eax = static_cast<uint32_t>(life[c.ecx]); });
    give.args(1).body([&](const FakeCall& c) { given.push_back({c.ecx, c.arg(0)}); });
    const uint32_t vt = heap(0x100, 4);
    FakeVtable(vt).slot(0x98, value).slot(0x9C, give);
    std::vector<uint32_t> o;
    for (int k = 1; k <= 8; k++) {
        o.push_back(object("o" + std::to_string(k)));
        wr32(o.back(), vt);
    }
    std::vector<Arg> names;
    for (int k = 1; k <= 8; k++) names.push_back(str("o" + std::to_string(k)));
    // The first five objects supply values and the last three receive them. Sorted, the values are
    // 0, 1, 2, 3, 5; the ones above 1 go out in rising order as 2, 3, 5.
    const int32_t values[5] = {5, 1, 3, 0, 2};
    for (int k = 0; k < 5; k++) life[o[k]] = values[k];
    call(0x000A8480, names);
    EXPECT_EQ(given, (std::vector<std::pair<uint32_t, uint32_t>>{{o[5], 2}, {o[6], 3}, {o[7], 5}}));
    given.clear();
    // Here just 2 and 7 are above 1. They go to the first two receivers, and the third is not
    // called at all, so it is not given a 0 or a 1.
    const int32_t few[5] = {1, 7, 0, 2, 1};
    for (int k = 0; k < 5; k++) life[o[k]] = few[k];
    call(0x000A8480, names);
    EXPECT_EQ(given, (std::vector<std::pair<uint32_t, uint32_t>>{{o[5], 2}, {o[6], 7}}));
    given.clear();
    // One missing name, even the last, stops the whole command before a value is handed over.
    names[7] = str("nobody");
    call(0x000A8480, names);
    EXPECT_TRUE(given.empty());
}

TEST_F(PlacementLifeCommands, WeaponQueriesAndFlags) {
    const uint32_t entry = heap(0x40, 4);
    wr16(entry + 0x24, 10);
    FakeFn table(0x0006DD70, 0), current(0x00098EE0, 0), multiplier(0x0009D490, 0);
    table.args(1).returns_eax(entry);
    const uint32_t record = heap(0x100, 4);
    current.returns_eax(record);
    // A float result is returned on the x87 stack and not in eax, so the fake has to push it
    // there.
    multiplier.body([](const FakeCall&) { vavodo_fpush(1.5); });
    // An index of 0xFFFFFFFF means no entry: both queries answer 1.0 and the table is not asked. A
    // missing entry or object gives the same 1.0 further down.
    wr32(a_ + 0x2F4, 0xFFFFFFFFu);
    EXPECT_EQ(call(0x000A9D00, {str("alpha")}).pushed.at(0).number(), 1.0f);
    EXPECT_EQ(call(0x000A9D80, {str("alpha")}).pushed.at(0).number(), 1.0f);
    EXPECT_TRUE(table.calls.empty());
    wr32(a_ + 0x2F4, 6);
    EXPECT_EQ(call(0x000A9D00, {str("alpha")}).pushed.at(0).number(), 10.0f);
    EXPECT_EQ(table.calls.at(0).args, std::vector<uint32_t>{6});
    EXPECT_EQ(call(0x000A9D80, {str("alpha")}).pushed.at(0).number(), 10.0f);  // 10 × int(1.5)
    EXPECT_EQ(multiplier.calls.at(0).ecx, record);
    table.returns_eax(0);
    EXPECT_EQ(call(0x000A9D00, {str("alpha")}).pushed.at(0).number(), 1.0f);
    Call c = call(0x000A9D80, {str("nobody")});
    EXPECT_EQ(c.eax, 1u);
    EXPECT_EQ(c.pushed.at(0).number(), 1.0f);
    // Weapon flags in order, and the second word's bit.
    FakeFn f2(0x00090A30, 4), f3(0x00090A60, 4), f4(0x00090A90, 4), f5(0x00090AC0, 4), g(0x00090AF0, 4);
    for (FakeFn* f : {&f2, &f3, &f4, &f5, &g}) f->args(1);
    // A given number counts as true even when it is 0, so the third flag is 1; -2.5 counts as no
    // number and gives 0. Each flag goes to its own routine, and a flag of 0 is still passed on.
    call(0x000A8020, {str("beta"), num(1), num(-2.5f), num(0), num(-2.5f)});
    EXPECT_EQ(f2.calls.at(0).args, std::vector<uint32_t>{1});
    EXPECT_EQ(f3.calls.at(0).args, std::vector<uint32_t>{0});
    EXPECT_EQ(f4.calls.at(0).args, std::vector<uint32_t>{1});
    EXPECT_EQ(f5.calls.at(0).args, std::vector<uint32_t>{0});
    EXPECT_EQ(f5.calls.at(0).ecx, b_);
    EXPECT_LT(f4.calls[0].seq, f5.calls[0].seq);
    call(0x000A8180, {str("beta"), num(1)});
    EXPECT_EQ(g.calls.at(0).ecx, b_);
    // The pickup test, 0.0 by default.
    FakeFn pickup(0x0008FB60, 0);
    // The low byte decides again: 0x101 gives 1.0 and 0x100 gives 0.0.
    pickup.returns_eax(0x101);
    EXPECT_EQ(call(0x000A8870, {str("alpha")}).pushed.at(0).number(), 1.0f);
    EXPECT_EQ(pickup.calls.at(0).ecx, a_);
    pickup.returns_eax(0x100);
    EXPECT_EQ(call(0x000A8870, {str("alpha")}).pushed.at(0).number(), 0.0f);
    EXPECT_EQ(call(0x000A8870, {num(1)}).pushed.at(0).number(), 0.0f);
}

TEST_F(PlacementLifeCommands, HeroPlayerAndWorldSwitches) {
    FakeFn hero(0x000D2310, 0), give(0x000D25D0, 0), current(0x00098EE0, 0), raise(0x0009D3E0, 4);
    hero.returns_eax(3);
    give.args(2);
    const uint32_t record = heap(0x100, 4);
    current.returns_eax(record);
    raise.args(1);
    call(0x000A88E0, {num(2.5f)});
    // The 3 comes from the hero routine and is handed on as the first argument. The script's
    // number keeps its float bits here, while the next command cuts 7.9 to 7.
    EXPECT_EQ(give.calls.at(0).args, (std::vector<uint32_t>{3, bits(2.5f)}));
    call(0x000A8930, {num(7.9f)});
    EXPECT_EQ(raise.calls.at(0).ecx, record);
    EXPECT_EQ(raise.calls.at(0).args, std::vector<uint32_t>{7});
    FakeFn set_word(0x00098480, 0), clear_word(0x00098490, 0), amount(0, 8), step(0x00098EF0, 0);
    set_word.args(1);
    amount.args(2);
    step.args(1);
    FakeVtable(vtable_).slot(0xA8, amount);
    wr32(0x0043B15C, b_);
    report_.clear();
    // Only the name "pero" is accepted, although alpha is a real object. With that name, a string
    // as the number is reported and the word is not set.
    call(0x000A89A0, {str("alpha"), num(4)});
    call(0x000A89A0, {str("pero"), str("4")});
    EXPECT_EQ(report_.size(), 1u);
    call(0x000A89A0, {str("pero"), num(4.5f)});
    EXPECT_EQ(set_word.calls.size(), 1u);
    EXPECT_EQ(set_word.calls[0].args, std::vector<uint32_t>{4});
    call(0x000A8A10, {str("alpha")});
    call(0x000A8A10, {str("pero")});
    EXPECT_EQ(clear_word.calls.size(), 1u);
    call(0x000A9C70, {str("alpha"), num(6)});
    wr32(b_ + 0x124, 0x200);
    call(0x000A9C70, {str("pero"), num(6)});
    // Both calls pass through slot 0xA8, which the two objects share. The step follows just once,
    // for the call made with "pero" after b_, the player, got bit 0x200.
    ASSERT_EQ(amount.calls.size(), 2u);
    EXPECT_EQ(amount.calls[1].args, (std::vector<uint32_t>{6, 0}));
    ASSERT_EQ(step.calls.size(), 1u);
    EXPECT_EQ(step.calls[0].args, std::vector<uint32_t>{6});
    // World switches.
    FakeFn projectiles(0x000D43B0, 0), instanced(0x0008DB70, 0), counted(0x0008D670, 0), camera(0x00061980, 0);
    instanced.args(1);
    counted.args(1);
    call(0x000A8470, {str("ignored")});
    EXPECT_EQ(projectiles.calls.size(), 1u);
    // As with the weapon flags, 0 is a given number and turns the switch to 1, while -2.5 and a
    // text that is not a number give 0.
    call(0x000A8650, {num(0)});
    call(0x000A8650, {num(-2.5f)});
    call(0x000A8650, {str("x")});  // no type check: tonumber's no-number value
    EXPECT_EQ(instanced.calls.at(0).args, std::vector<uint32_t>{1});
    EXPECT_EQ(instanced.calls.at(1).args, std::vector<uint32_t>{0});
    EXPECT_EQ(instanced.calls.at(2).args, std::vector<uint32_t>{0});
    call(0x000A8820, {str("nobody")});
    call(0x000A8820, {str("alpha")});
    EXPECT_EQ(counted.calls.size(), 1u);
    EXPECT_EQ(counted.calls[0].args, std::vector<uint32_t>{a_});
    call(0x000A86A0, {});
    call(0x000A86A0, {num(1), num(2), num(3), num(4)});
    call(0x000A86A0, {num(1)});
    call(0x000A86A0, {num(1), num(2), num(3), str("4")});
    EXPECT_EQ(camera.calls.size(), 2u);
}

TEST_F(PlacementLifeCommands, MatrixTranslationAndTheFourWordCopy) {
    const uint32_t m = heap(64, 16), v = heap(16, 4);
    // Builds a scale by 2: the diagonal is 2, 2, 2, 1. With a scale in place, multiplying by a
    // translation differs from simply adding the vector to row 3, which would give 1, -2, 3.
    for (uint32_t k = 0; k < 16; k++) wr32(m + 4 * k, bits(k % 5 == 0 ? (k == 15 ? 1.0f : 2.0f) : 0.0f));
    wr32(m + 4 * 1, bits(0.5f));  // row 0 gets a shear: T leaves row 0 alone
    wr32(v, bits(1.0f));
    wr32(v + 4, bits(-2.0f));
    wr32(v + 8, bits(3.0f));
    // The matrix is the receiver in ecx and is changed in place. The vector's address is the one
    // stack argument, and the callee removes its 4 bytes.
    GuestCall(0x000A8B70).ecx(m).args({v}).pops(4).run();
    // Row 3 of T × M = (x, y, z, 1) × M.
    EXPECT_EQ(rdf(m + 48), 2.0f);
    // The second column takes part of x through the shear: 1 × 0.5 + (-2) × 2 = -3.5. The opposite
    // order of multiplication would lose this mix.
    EXPECT_EQ(rdf(m + 52), 0.5f - 4.0f);
    EXPECT_EQ(rdf(m + 56), 6.0f);
    EXPECT_EQ(rdf(m + 60), 1.0f);
    EXPECT_EQ(rdf(m + 4), 0.5f);
    EXPECT_EQ(rdf(m + 20), 2.0f);
    const uint32_t at = heap(16, 4);
    // Four different words, so a skipped, repeated or swapped word shows up in the copy.
    for (uint32_t k = 0; k < 4; k++) wr32(at + 4 * k, 0x11111111u * (k + 1));
    // The routine returns the address it was given and copies the words to a fixed place in guest
    // memory, which is compared with the source.
    EXPECT_EQ(GuestCall(0x000A8C40).args({at}).pops(0).result(Result::Eax).run().eax, at);
    EXPECT_EQ(words(0x0043839C, 4), words(at, 4));
}

}  // namespace
