// The player and hero commands: attack modes stored before their methods,
// the player-only commands, the progress record's value, the two player
// bytes, ranger points and the hero's trigger through the image's table.
#include "command_bench.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace script;

// Runs command handlers by guest address with script arguments and checks what they do to the
// methods behind them, which `FakeFn` objects replace and record. The tests share one scene:
// `SetUp` makes two objects and stores the first in the guest word at 0x0043B15C, which is how the
// handlers know the player. Scripts then reach that object as "pero", while "grunt" is an object
// that is not the player and "nobody" has no object. Results are read from recorded calls, pushed
// values, reports and guest memory, so a test clears the lists or resets a word before it counts
// again.
class PlayerHeroCommands : public CommandBench {
protected:
    void SetUp() override {
        CommandBench::SetUp();
        player_ = object("p1");
        other_ = object("grunt");
        wr32(0x0043B15C, player_);
    }
    uint32_t player_ = 0, other_ = 0;
};

TEST_F(PlayerHeroCommands, AttackModesStoreTheModeFirst) {
    struct Row {
        uint32_t handler, mode, method;
    } rows[] = {{0x000A5AC0, 0, 0x00098980}, {0x000A5B20, 1, 0x0009A140}, {0x000A5B80, 2, 0x000989C0},
                {0x000A5BE0, 3, 0}, {0x000A5C30, 4, 0x0009C2F0}};
    FakeFn m0(0x00098980, 0), m1(0x0009A140, 0), m2(0x000989C0, 0), m4(0x0009C2F0, 0);
    std::vector<uint32_t> seen;
    // Each fake reads the mode word at the moment it is called, so `seen` holding the row's mode
    // proves the store came first. Reading the word after the handler returns could not show the
    // order.
    for (FakeFn* m : {&m0, &m1, &m2, &m4}) m->body([&seen](const FakeCall&) { seen.push_back(rd32(0x001B11F0)); });
    for (const Row& row : rows) {
        // 99 is none of the five modes, so a handler that stores for a non-player shows up even in
        // the row for mode 0.
        wr32(0x001B11F0, 99);
        seen.clear();
        call(row.handler, {str("grunt")});
        call(row.handler, {str("nobody")});
        EXPECT_EQ(rd32(0x001B11F0), 99u) << std::hex << row.handler;
        EXPECT_TRUE(seen.empty());
        call(row.handler, {str("pero")});
        EXPECT_EQ(rd32(0x001B11F0), row.mode);
        // The row for mode 3 has method 0: the mode is stored but none of the four faked methods
        // may run, so `seen` stays empty.
        EXPECT_EQ(seen, row.method ? std::vector<uint32_t>{row.mode} : std::vector<uint32_t>{}) << std::hex << row.handler;
    }
    for (FakeFn* m : {&m0, &m1, &m2, &m4}) {
        ASSERT_EQ(m->calls.size(), 1u);
        EXPECT_EQ(m->calls[0].ecx, player_);
    }
}

TEST_F(PlayerHeroCommands, PlayerOnlyMethodsAndRoutines) {
    struct Row {
        uint32_t handler, callee;
        bool on_player;
    } rows[] = {{0x000A74E0, 0x00099EF0, true}, {0x000A7530, 0x0009A130, true}, {0x000A7580, 0x00098AF0, true},
                {0x000A75D0, 0x00099FE0, true}, {0x000A7620, 0x00098A20, true}, {0x000A7670, 0x00098A90, true},
                {0x000A76C0, 0x0009A120, true}, {0x000A7710, 0x0009A5F0, true}, {0x000A7260, 0x000C3F20, false},
                {0x000A72B0, 0x000C3700, false}};
    for (const Row& row : rows) {
        // The fake lives for one row, so its call count starts at zero for each handler.
        FakeFn callee(row.callee, 0);
        call(row.handler, {str("grunt")});
        call(row.handler, {str("nobody")});
        call(row.handler, {num(1)});
        EXPECT_TRUE(callee.calls.empty()) << std::hex << row.handler;
        call(row.handler, {str("pero")});
        ASSERT_EQ(callee.calls.size(), 1u) << std::hex << row.handler;
        // The last two rows call routines whose ecx is not tied to the player, so it is left
        // unchecked there.
        if (row.on_player) { EXPECT_EQ(callee.calls[0].ecx, player_); }
    }
    // No player at all: a missing name is not taken for it.
    wr32(0x0043B15C, 0);
    // With the player word 0, a failed lookup that also yields 0 would compare equal to it; the
    // handler has to reject the missing object before comparing.
    FakeFn step(0x00099EF0, 0);
    call(0x000A74E0, {str("nobody")});
    EXPECT_TRUE(step.calls.empty());
}

TEST_F(PlayerHeroCommands, IsPlayerAndTheProgressValue) {
    Call c = call(0x000A6850, {str("pero")});
    EXPECT_EQ(c.eax, 1u);
    EXPECT_EQ(c.pushed.at(0).number(), 1.0f);
    EXPECT_EQ(call(0x000A6850, {str("grunt")}).pushed.at(0).number(), 0.0f);
    report_.clear();
    // A surplus argument is reported once, yet the script still gets its one result, now 0
    // although the name is the player's.
    c = call(0x000A6850, {str("pero"), num(1)});
    EXPECT_EQ(report_.size(), 1u);
    EXPECT_EQ(c.eax, 1u);
    EXPECT_EQ(c.pushed.at(0).number(), 0.0f);
    const uint32_t record = heap(64, 4);
    FakeFn current(0x00098EE0, 0), value(0x0009D490, 0);
    current.returns_eax(record);
    // The value comes back on the floating-point stack as the double 0.1 and must be pushed as the
    // float nearest to it, hence the comparison of bits with 0.1f.
    value.body([](const FakeCall&) { vavodo_fpush(0.1); });
    c = call(0x000A6920, {str("grunt")});
    EXPECT_EQ(c.eax, 1u);
    // 0.25 is the answer for anything but the player, here and with no argument at all, and the
    // record's method is not asked.
    EXPECT_EQ(c.pushed.at(0).payload, bits(0.25f));
    EXPECT_TRUE(value.calls.empty());
    c = call(0x000A6920, {str("pero")});
    ASSERT_EQ(value.calls.size(), 1u);
    EXPECT_EQ(value.calls[0].ecx, record);
    EXPECT_EQ(c.pushed.at(0).payload, bits(0.1f));
    c = call(0x000A6920, {});
    EXPECT_EQ(c.pushed.at(0).payload, bits(0.25f));
    // Ranger points truncate toward zero.
    FakeFn award(0x0009DDE0, 4);
    award.args(1);
    call(0x000A69D0, {num(2.9f)});
    call(0x000A69D0, {num(-2.9f)});
    ASSERT_EQ(award.calls.size(), 2u);
    EXPECT_EQ(award.calls[0].ecx, record);
    EXPECT_EQ(award.calls[0].args, std::vector<uint32_t>{2});
    EXPECT_EQ(award.calls[1].args, std::vector<uint32_t>{static_cast<uint32_t>(-2)});
    // The character's value with kind 3.
    FakeFn kind(0x000840C0, 8);
    kind.args(2);
    call(0x000A6DD0, {str("grunt"), num(1.5f)});
    call(0x000A6DD0, {str("nobody"), num(1.5f)});
    ASSERT_EQ(kind.calls.size(), 1u);
    EXPECT_EQ(kind.calls[0].ecx, other_);
    EXPECT_EQ(kind.calls[0].args, (std::vector<uint32_t>{bits(1.5f), 3}));
    report_.clear();
    call(0x000A6440, {str("x"), nil()});
    EXPECT_TRUE(report_.empty());
}

TEST_F(PlayerHeroCommands, PlayerBytesFromTheFlagAndTheInteger) {
    // The first handler cuts to an integer and tests for nonzero: 0.5 becomes 0 and stores 0, -1
    // stores 1. The second tests the number itself: 0.5 stores 1 and -2.5 stores 0.
    struct Row {
        uint32_t handler, byte;
        float x;
        uint8_t want;
    } rows[] = {{0x000A7760, 0x0043B1D1, 0.5f, 0}, {0x000A7760, 0x0043B1D1, -1.0f, 1}, {0x000A7300, 0x0043B1D0, 0.5f, 1},
                {0x000A7300, 0x0043B1D0, -2.5f, 0}};
    for (const Row& row : rows) {
        // 7 is a value neither handler stores, so it must survive the call for "grunt".
        wr8(row.byte, 7);
        call(row.handler, {str("grunt"), num(row.x)});
        EXPECT_EQ(rd8(row.byte), 7u);
        call(row.handler, {str("pero"), num(row.x)});
        EXPECT_EQ(rd8(row.byte), row.want) << std::hex << row.handler << " " << row.x;
    }
}

TEST_F(PlayerHeroCommands, HeroTriggerPicksTheTablesName) {
    // The table's words permuted: hero 1 → the third block, 2 → the first,
    // 3 → the second, 4 → the first again.
    const uint32_t block[3] = {0x000A6FB0, 0x000A6FD0, 0x000A6FF0};
    // Handlers jump through this table by hero number less one. Planting a permuted table shows
    // that the image's words decide: hero 1 reads the first word, `block[2]`, and so takes the
    // third name, "n3".
    ImagePlanter().u32(0x000A7038, block[2]).u32(0x000A703C, block[0]).u32(0x000A7040, block[1]).u32(0x000A7044, block[0]);
    const uint32_t n1 = object("n1"), n2 = object("n2"), n3 = object("n3");
    FakeFn hero(0x000D2310, 0), trigger(0x000C7100, 8);
    trigger.args(2);
    const uint32_t want[4] = {n3, n1, n2, n1};
    for (uint32_t h = 1; h <= 4; h++) {
        hero.returns_eax(h);
        trigger.calls.clear();
        call(0x000A6F60, {str("n1"), str("n2"), str("n3"), num(-1.5f)});
        ASSERT_EQ(trigger.calls.size(), 1u) << h;
        EXPECT_EQ(trigger.calls[0].ecx, 0x0043C628u);
        EXPECT_EQ(trigger.calls[0].args, (std::vector<uint32_t>{want[h - 1], static_cast<uint32_t>(-1)})) << h;
    }
    trigger.calls.clear();
    search_->calls.clear();
    // Heroes 0 and 5 lie just outside the four table entries; the command ends before any name is
    // looked up.
    for (uint32_t h : {0u, 5u}) {
        hero.returns_eax(h);
        call(0x000A6F60, {str("n1"), str("n2"), str("n3"), num(2)});
    }
    EXPECT_TRUE(trigger.calls.empty());
    EXPECT_TRUE(search_->calls.empty());
    hero.returns_eax(1);
    // Hero 1 would take the third name, but a number stands there, so nothing is triggered.
    call(0x000A6F60, {str("n1"), str("n2"), num(3), num(2)});
    EXPECT_TRUE(trigger.calls.empty());
}

}  // namespace
