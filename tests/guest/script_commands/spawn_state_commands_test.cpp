// The spawn-pool and game-state commands: pool results with their
// defaults, the removal's result count, ids without type checks, random
// integers with planted constants, the end state and the scene mode.
#include "command_bench.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace script;

// Drives the spawn-pool commands and a set of game-state commands through their handlers, with
// `FakeFn` objects answering for the methods they call. `SetUp` creates the pool object and one
// member candidate, which scripts name "pool" and "grunt"; "nobody" finds no object. A test first
// sets what a fake returns, then calls the handler and compares the pushed result and the recorded
// arguments. Constants the handlers read from the image are planted beforehand, so the expected
// numbers follow from values chosen in the test.
class SpawnStateCommands : public CommandBench {
protected:
    void SetUp() override {
        CommandBench::SetUp();
        spawner_ = object("pool");
        o_ = object("grunt");
    }
    uint32_t spawner_ = 0, o_ = 0;
};

TEST_F(SpawnStateCommands, AddToSpawnPool) {
    FakeFn add(0x00093250, 4);
    // The method answers in al alone: 0x101 must give 1, not 257, and 0x100 further down must give
    // 0 although eax is nonzero.
    add.args(1).returns_eax(0x101);
    Call c = call(0x000A6480, {str("pool"), str("grunt")});
    EXPECT_EQ(c.eax, 1u);
    EXPECT_EQ(c.pushed.at(0).number(), 1.0f);
    ASSERT_EQ(add.calls.size(), 1u);
    EXPECT_EQ(add.calls[0].ecx, spawner_);
    EXPECT_EQ(add.calls[0].args, std::vector<uint32_t>{o_});
    add.returns_eax(0x100);  // al 0: the pool is full
    EXPECT_EQ(call(0x000A6480, {str("pool"), str("grunt")}).pushed.at(0).number(), 0.0f);
    // A missing spawner: 0, and argument 2 is not looked up.
    search_->calls.clear();
    c = call(0x000A6480, {str("nobody"), str("grunt")});
    EXPECT_EQ(c.pushed.at(0).number(), 0.0f);
    EXPECT_EQ(search_->calls.size(), 1u);
    c = call(0x000A6480, {str("pool"), num(1)});
    EXPECT_EQ(c.eax, 1u);
    EXPECT_EQ(c.pushed.at(0).number(), 0.0f);
    // Two calls are the successful add and the full pool; the missing spawner and the number in
    // place of a name never reached the method.
    EXPECT_EQ(add.calls.size(), 2u);
}

TEST_F(SpawnStateCommands, RemoveFromSpawnPoolAnswersItsCount) {
    FakeFn remove(0x00093320, 4);
    remove.args(1).returns_eax(1);
    // The handler takes its result count from this float and cuts it to an integer, so 1.75 means
    // one result.
    ImagePlanter().f32(0x0018AC38, 1.75f);
    Call c = call(0x000A6520, {str("pool"), str("grunt")});
    EXPECT_EQ(c.eax, 1u);  // the result is argument 2, on top
    EXPECT_TRUE(c.pushed.empty());
    EXPECT_EQ(remove.calls.at(0).ecx, spawner_);
    remove.returns_eax(0);
    EXPECT_EQ(call(0x000A6520, {str("pool"), str("grunt")}).eax, 0u);
    // More results than the frame holds are cut to it.
    remove.returns_eax(1);
    ImagePlanter().f32(0x0018AC38, 5.0f);
    // Only two arguments lie in the frame, so a planted 5 gives 2 results; the planted -3 below
    // gives none.
    EXPECT_EQ(call(0x000A6520, {str("pool"), str("grunt")}).eax, 2u);
    ImagePlanter().f32(0x0018AC38, -3.0f);
    EXPECT_EQ(call(0x000A6520, {str("pool"), str("grunt")}).eax, 0u);
    EXPECT_EQ(call(0x000A6520, {str("nobody"), str("grunt")}).eax, 0u);
    // Four calls: the first, the one answering 0 and the two with changed constants. "nobody" adds
    // none.
    EXPECT_EQ(remove.calls.size(), 4u);
}

TEST_F(SpawnStateCommands, SpawnerCountsKeepTheirDefaults) {
    FakeFn alive(0x00093420, 0), head(0x00093450, 0), has(0x00093460, 4);
    alive.returns_eax(3);
    head.returns_eax(static_cast<uint32_t>(-4));
    // Again only al counts: 0xFF01 is pushed as 1.
    has.args(1).returns_eax(0xFF01);
    EXPECT_EQ(call(0x000A65B0, {str("pool")}).pushed.at(0).number(), 3.0f);
    EXPECT_EQ(alive.calls.at(0).ecx, spawner_);
    EXPECT_EQ(call(0x000A6620, {str("pool")}).pushed.at(0).number(), -4.0f);
    Call c = call(0x000A6690, {str("pool"), str("grunt")});
    EXPECT_EQ(c.pushed.at(0).number(), 1.0f);
    EXPECT_EQ(has.calls.at(0).args, std::vector<uint32_t>{o_});
    report_.clear();
    // One argument too many costs a report and gives the default 0, without asking the spawner.
    c = call(0x000A65B0, {str("pool"), str("grunt")});
    EXPECT_EQ(report_.size(), 1u);
    EXPECT_EQ(c.eax, 1u);
    EXPECT_EQ(c.pushed.at(0).number(), 0.0f);
    EXPECT_EQ(call(0x000A6620, {str("nobody")}).pushed.at(0).number(), 0.0f);
    EXPECT_EQ(call(0x000A6690, {str("pool"), str("nobody")}).pushed.at(0).number(), 0.0f);
    // One call for each of the three methods, all from the valid calls above; none of the failed
    // ones got through.
    EXPECT_EQ(alive.calls.size() + head.calls.size() + has.calls.size(), 3u);
}

TEST_F(SpawnStateCommands, EnemyAndWeaponIds) {
    FakeFn slot(0, 4);
    slot.args(1);
    const uint32_t vtable = heap(0xB0, 4);
    FakeVtable(vtable).slot(0xAC, slot);
    // The object's first word is its vtable, so one of the two handlers finds its method at +0xAC
    // through it, while the other calls a fixed address.
    wr32(o_, vtable);
    FakeFn weapon(0x0008CA60, 4);
    weapon.args(1);
    for (uint32_t handler : {0x000A6770u, 0x000A67C0u}) {
        call(handler, {str("grunt"), num(-1)});
        call(handler, {str("grunt"), num(0)});
        call(handler, {nil(), num(2)});  // no text: no object, nothing hashed
        call(handler, {str("nobody"), num(2)});
    }
    // Of the four calls per handler one gets through. The recorded argument 0 shows that id 0 is
    // valid while -1 is refused.
    ASSERT_EQ(slot.calls.size(), 1u);
    EXPECT_EQ(slot.calls[0].ecx, o_);
    EXPECT_EQ(slot.calls[0].args, std::vector<uint32_t>{0});
    ASSERT_EQ(weapon.calls.size(), 1u);
    EXPECT_EQ(weapon.calls[0].ecx, o_);
    EXPECT_TRUE(report_.empty());
}

TEST_F(SpawnStateCommands, GlobalRandomEndStateSceneAndFlags) {
    // A global by name; without an argument one nil result.
    FakeFn global(0x0009F420, 0);
    global.args(2);
    Call c = call(0x000A6810, {str("g")});
    EXPECT_EQ(c.eax, 1u);
    EXPECT_EQ(global.calls.at(0).args.at(0), state_);
    c = call(0x000A6810, {});
    EXPECT_EQ(c.eax, 1u);
    ASSERT_EQ(c.pushed.size(), 1u);
    EXPECT_EQ(c.pushed[0].tag, kTagNil);
    EXPECT_EQ(global.calls.size(), 1u);
    // Random integers: lo + (hi - lo) * u + bias, truncated.
    ImagePlanter().f32(0x00184BAC, 1.0f / 1024.0f).f64(0x0018AC40, 0.75).u32(0x001D80A0, 0);
    // With equal bounds the random part drops out whatever u is: 3 + 0 + 0.75 is cut to 3.
    c = call(0x000A6260, {num(3), num(3)});
    EXPECT_EQ(c.pushed.at(0).number(), 3.0f);
    const uint32_t seed = 0u * 435898247u + 938284287u;
    // The call before advanced the generator, so its state goes back to 0 to make the next draw
    // the known `seed`.
    wr32(0x001D80A0, 0);
    c = call(0x000A6260, {num(10), num(2)});
    // The scale 1/1024 lets u exceed 1: 938284287 / 1024 is about 916293.249, so 10 - 8u + 0.75 is
    // about -7330335.24 and gives -7330335. Bounds in falling order are used as given, not
    // swapped.
    const double u = static_cast<double>(seed & 0x7FFFFFFFu) / 1024.0;
    EXPECT_EQ(c.pushed.at(0).number(), static_cast<float>(static_cast<int32_t>(10.0 + (2.0 - 10.0) * u + 0.75)));
    EXPECT_EQ(call(0x000A6260, {num(1), str("2")}).eax, 0u);
    // End states 0, 1, 2, 5, 6 only; the others reported with the text.
    FakeFn end(0x000F1230, 4);
    end.args(1);
    ImagePlanter().cstr(0x0017A9A8, "bad end state");
    report_.clear();
    // Nine values are tried: 0, 1, 2, 5 and 6 reach the method, which makes 5 the fourth call, and
    // -1, 3, 4 and 7 account for the four reports.
    for (int k = -1; k <= 7; k++) call(0x000A6370, {num(static_cast<float>(k))});
    ASSERT_EQ(end.calls.size(), 5u);
    EXPECT_EQ(end.calls[3].args, std::vector<uint32_t>{5});
    EXPECT_EQ(end.calls[0].ecx, rd32(0x008D2484));
    EXPECT_EQ(report_, (std::vector<std::string>(4, "bad end state")));
    // Scene modes 0 and 1; the trigger and cutscene flags.
    FakeFn scene(0x00042AD0, 0), toggle(0x00094060, 0);
    scene.args(1);
    toggle.args(1);
    call(0x000A6AF0, {num(2)});
    call(0x000A6AF0, {num(-1)});
    call(0x000A6AF0, {num(1)});
    ASSERT_EQ(scene.calls.size(), 1u);
    EXPECT_EQ(scene.calls[0].args, std::vector<uint32_t>{1});
    // A negative number switches the flag off, while 0 counts as on, so this is not a plain test
    // for nonzero.
    call(0x000A68C0, {num(-2.5f)});
    call(0x000A68C0, {num(0)});
    EXPECT_EQ(toggle.calls.at(0).args, std::vector<uint32_t>{0});
    EXPECT_EQ(toggle.calls.at(1).args, std::vector<uint32_t>{1});
    wr8(0x0043B1C0, 7);
    call(0x000A6B50, {num(-2.5f)});
    EXPECT_EQ(rd8(0x0043B1C0), 0u);
    call(0x000A6B50, {num(3)});
    EXPECT_EQ(rd8(0x0043B1C0), 1u);
    report_.clear();
    call(0x000A6730, {str("x")});
    EXPECT_TRUE(report_.empty());
}

}  // namespace
