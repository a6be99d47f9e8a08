// The time, set-position and player move logs, each through its override
// over the game's own body (whose callees are faked).
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "hero_hook_test.h"
#include "mods/fixes/movement_logs.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

constexpr uint32_t kClockWord = 0x004B8B94, kFrameMs = 0x004B8B98, kFrameSeconds = 0x004B8BB0;

class MovementLogs : public HeroHookTest {
protected:
    void SetUp() override {
        HeroHookTest::SetUp();
        movement_logs_reset();
    }
    void TearDown() override {
        movement_logs_reset();
        HeroHookTest::TearDown();
    }
};

// --- the time log -------------------------------------------------------------

class TimeLog : public MovementLogs {
protected:
    void SetUp() override {
        MovementLogs::SetUp();
        model_step_ = std::make_unique<FakeFn>(0x0002B420, 4);
        node_ = heap(0x40);  // no owner: the body steps the model alone
        wrf(kFrameMs, 2500.0f);
        wrf(kFrameSeconds, 0.0025f);
    }
    void frame(uint32_t bits) { wr32(kClockWord, bits); }
    void step(uint32_t from, uint32_t ms) {
        GuestCall(0x00026AE0).ecx(node_).args({ms}).ra(from).pops(4).result(Result::None).run();
    }
    std::unique_ptr<FakeFn> model_step_;
    uint32_t node_ = 0;
};

// Nine callers in four frames of 2500 ms: the report comes at the first call
// of the fourth frame, in the order of first calls, without the ninth.
TEST_F(TimeLog, CallersAreListedInTheOrderOfTheirFirstCallAndANinthNever) {
    set_switch("MK_ADTLOG", "1");
    LogLines log;
    for (uint32_t f = 1; f <= 4; f++) {
        frame(f * 0x10);
        for (uint32_t k = 0; k < 9; k++) step(0x00012000 + k, 10 + k);
    }
    std::string want;
    char line[160];
    for (uint32_t k = 0; k < 8; k++) {
        const uint32_t calls = k == 0 ? 4 : 3;
        std::snprintf(line, sizeof line,
                      "  [ADT] caller %08X: %u calls, %u ms given; world 10000 ms (real-time copy 10)\n",
                      0x00012000 + k, calls, calls * (10 + k));
        want += line;
    }
    EXPECT_EQ(log.text(), want);
    EXPECT_EQ(model_step_->calls.size(), 36u) << "every call reached the body";
    EXPECT_EQ(model_step_->calls.back().args, (std::vector<uint32_t>{18}));
}

// The counts, sums and world time start again after a report (here at the
// first call of the fourth frame); the callers keep their places. A frame is
// counted once however often the step runs.
TEST_F(TimeLog, AReportStartsTheWindowAgain) {
    set_switch("MK_ADTLOG", "1");
    LogLines log;
    for (uint32_t f = 1; f <= 4; f++) {
        frame(f);
        step(0x00012000, 5);
        step(0x00012000, 5);
    }
    step(0x00034000, 7);
    for (uint32_t f = 5; f <= 8; f++) {
        frame(f);
        step(0x00034000, 1);
    }
    EXPECT_EQ(log.text(),
              "  [ADT] caller 00012000: 7 calls, 35 ms given; world 10000 ms (real-time copy 10)\n"
              "  [ADT] caller 00012000: 1 calls, 5 ms given; world 10000 ms (real-time copy 10)\n"
              "  [ADT] caller 00034000: 5 calls, 11 ms given; world 10000 ms (real-time copy 10)\n");
}

TEST_F(TimeLog, WithoutTheSwitchOnlyTheBodyRuns) {
    LogLines log;
    for (uint32_t f = 1; f <= 5; f++) {
        frame(f);
        step(0x00012000, 33);
    }
    EXPECT_EQ(log.text(), "");
    EXPECT_EQ(model_step_->calls.size(), 5u);
}

// --- the set-position log -----------------------------------------------------

class PositionLog : public MovementLogs {
protected:
    void SetUp() override {
        MovementLogs::SetUp();
        angles_ = std::make_unique<FakeFn>(0x00025800, 12);
        place_ = std::make_unique<FakeFn>(0x0001FF40, 12);
    }
    uint32_t object(float height) {
        const uint32_t o = heap(0x200);
        wrf(o + 0xF8, height);
        return o;
    }
    // The move, with two more words above the arguments (the second is the
    // caller's frame word the jump lines show).
    void move(uint32_t o, float x, float y, float z, uint32_t from = 0x00012000) {
        GuestCall(0x000977A0)
            .ecx(o)
            .args({vavodo_bits(x), vavodo_bits(y), vavodo_bits(z), 0x0A0A0A0A, 0x0B0B0B0B})
            .ra(from)
            .pops(12)
            .result(Result::None)
            .run();
        EXPECT_EQ(rdf(o + 0xF8), z) << "the body stored the position";
    }
    // What a move at level time `ms` logs.
    std::string moved_at(uint32_t ms, uint32_t o, uint32_t from) {
        mk_lvl_ms = ms;
        LogLines log;
        move(o, 1, 2, 3, from);
        return log.text();
    }
    std::unique_ptr<FakeFn> angles_, place_;
};

// The first call reports at once (the window starts at level time 0).
TEST_F(PositionLog, AWordThatIsNoObjectAddressCountsCallers) {
    for (const char* value : {"1", "zz", "FFFF", "0x", "123456789"}) {
        SCOPED_TRACE(value);
        movement_logs_reset();
        set_switch("MK_SPLOG", value);
        const uint32_t o = object(0);
        EXPECT_EQ(moved_at(20000, o, 0x00099000), "  [SPLOG] caller 00099000: 1\n");
        EXPECT_EQ(moved_at(20100, o, 0x00012000) + moved_at(20100, o, 0x00012000) +
                      moved_at(20100, object(0), 0x00034000) + moved_at(29999, o, 0x00012000),
                  "")
            << "not yet 10000 ms";
        EXPECT_EQ(moved_at(30000, o, 0x00012000), "  [SPLOG] caller 00012000: 4\n  [SPLOG] caller 00034000: 1\n");
    }
}

// The window restarts at the report; a level restart that takes the level
// time back makes the next call report at once.
TEST_F(PositionLog, ALevelRestartReportsAtOnce) {
    set_switch("MK_SPLOG", "1");
    const uint32_t o = object(0);
    EXPECT_EQ(moved_at(20000, o, 0x00012000), "  [SPLOG] caller 00012000: 1\n");
    EXPECT_EQ(moved_at(29999, o, 0x00034000), "");
    EXPECT_EQ(moved_at(50, o, 0x00056000), "  [SPLOG] caller 00034000: 1\n  [SPLOG] caller 00056000: 1\n");
}

TEST_F(PositionLog, ThirtyTwoCallersAreCounted) {
    set_switch("MK_SPLOG", "1");
    const uint32_t o = object(0);
    mk_lvl_ms = 100;  // the first report at 10000 ms
    LogLines log;
    for (uint32_t k = 0; k < 33; k++) move(o, 0, 0, 0, 0x00020000 + k);
    mk_lvl_ms = 10000;
    move(o, 0, 0, 0, 0x00020000);
    EXPECT_EQ(count_of(log.text(), "  [SPLOG] caller "), 32u);
    EXPECT_EQ(count_of(log.text(), "caller 0002001F: 1\n"), 1u);
    EXPECT_EQ(count_of(log.text(), "caller 00020020"), 0u);
}

TEST_F(PositionLog, AnObjectAddressFollowsOnlyThatObject) {
    const uint32_t o = object(2.5f), other = object(0);
    char value[16];
    std::snprintf(value, sizeof value, "%X", o);
    set_switch("MK_SPLOG", value);
    mk_lvl_ms = 20000;
    LogLines log;
    move(other, 1, 2, 3);
    move(o, 1.5f, -2.25f, 4.0f, 0x00034567);
    move(o, 1.5f, -2.25f, 3.5f, 0x00034567);
    EXPECT_EQ(log.text(),
              "[SP] 20000 00034567 1.500 -2.250 4.000 (z +1.500)\n"
              "[SP] 20000 00034567 1.500 -2.250 3.500 (z -0.500)\n");
}

TEST_F(PositionLog, TheSmallestObjectAddressIs10000) {
    set_switch("MK_SPLOG", "10000");
    mk_lvl_ms = 20000;
    LogLines log;
    move(object(0), 1, 2, 3);
    EXPECT_EQ(log.text(), "") << "following object 0x10000, no caller counts";
}

// Jump mode lists an object that moves from above 40 to below 60, and logs
// its moves for 4000 ms from then.
TEST_F(PositionLog, JumpModeListsFallsAndLogsThemFor4000Ms) {
    set_switch("MK_SPLOG", "j");
    const uint32_t a = object(50.0f), low = object(40.0f), high = object(45.0f);
    mk_lvl_ms = 1000;
    LogLines log;
    move(low, 0, 0, 30.0f);    // not above 40
    move(high, 0, 0, 60.0f);   // not below 60
    move(a, 1, 2, 55.0f, 0x00034567);
    mk_lvl_ms = 4999;
    move(a, 1, 2, 80.0f, 0x00034567);
    mk_lvl_ms = 5000;
    move(a, 1, 2, 50.0f, 0x00034567);
    char first[128], second[128];
    std::snprintf(first, sizeof first, "[SPJ] 1000 %08X 00034567/0B0B0B0B 1.000 2.000 55.000 (z +5.000)\n", a);
    std::snprintf(second, sizeof second, "[SPJ] 4999 %08X 00034567/0B0B0B0B 1.000 2.000 80.000 (z +25.000)\n", a);
    EXPECT_EQ(log.text(), std::string(first) + second);
}

TEST_F(PositionLog, JumpModeListsSixtyFourObjects) {
    set_switch("MK_SPLOG", "j");
    LogLines log;
    std::vector<uint32_t> objects;
    for (uint32_t k = 0; k < 65; k++) objects.push_back(object(50.0f));
    for (uint32_t o : objects) move(o, 0, 0, 10.0f);
    EXPECT_EQ(count_of(log.text(), "[SPJ] "), 64u);
    char last[32];
    std::snprintf(last, sizeof last, " %08X ", objects.back());
    EXPECT_EQ(count_of(log.text(), last), 0u);
}

TEST_F(PositionLog, WithoutTheSwitchOnlyTheBodyRuns) {
    LogLines log;
    mk_lvl_ms = 20000;
    move(object(50.0f), 1, 2, 3);
    EXPECT_EQ(log.text(), "");
    EXPECT_EQ(place_->calls.size(), 1u);
}

// --- player 1's move log --------------------------------------------------------

class MoveLog : public MovementLogs {
protected:
    void SetUp() override {
        MovementLogs::SetUp();
        vtable_ = heap(0x40);
        set_position_ = std::make_unique<FakeFn>(0, 12);
        FakeVtable(vtable_).slot(0x28, *set_position_);
        player_ = character();
        coop_first_char = player_;
        vector_ = heap(16);
        wrf(vector_, 1.0f);
        wrf(vector_ + 4, 2.0f);
        wrf(vector_ + 8, 3.0f);
    }
    uint32_t character() {
        const uint32_t o = heap(0x40);
        wr32(o, vtable_);
        return o;
    }
    void move(uint32_t o, uint32_t from) {
        GuestCall(0x000181C0).ecx(o).args({vector_}).ra(from).pops(4).result(Result::Eax).run();
    }
    uint32_t vtable_ = 0;
    std::unique_ptr<FakeFn> set_position_;
    uint32_t player_ = 0, vector_ = 0;
};

TEST_F(MoveLog, LinesEvery3001MsShowTheTotalsSoFar) {
    set_switch("MK_SETPOSLOG", "1");
    LogLines log;
    move(player_, 0x00012345);  // the first line at once
    move(player_, 0x00012345);
    move(player_, 0x000ABCDE);
    now() += 3000;
    move(player_, 0x000ABCDE);
    now() += 1;
    move(player_, 0x00012345);
    EXPECT_EQ(log.text(), "[SETPOS2] callers: 012345 x1\n[SETPOS2] callers: 012345 x3 0ABCDE x2\n");
    ASSERT_EQ(set_position_->calls.size(), 5u);
    EXPECT_EQ(set_position_->calls[0].args, (std::vector<uint32_t>{vavodo_bits(1.0f), vavodo_bits(2.0f), vavodo_bits(3.0f)}));
}

TEST_F(MoveLog, OnlyPlayerOnesCharacterIsCountedAndEightCallers) {
    set_switch("MK_SETPOSLOG", "1");
    LogLines log;
    move(character(), 0x00099999);  // another character
    for (uint32_t k = 0; k < 9; k++) move(player_, 0x00020000 + k);
    now() += 3001;
    move(player_, 0x00020000);
    EXPECT_EQ(log.text(),
              "[SETPOS2] callers: 020000 x1\n"
              "[SETPOS2] callers: 020000 x2 020001 x1 020002 x1 020003 x1 020004 x1 020005 x1 020006 x1 020007 x1\n");
}

// A character word below 0x10000 is no character, even when player 1's word holds it.
TEST_F(MoveLog, AnObjectBelow0x10000IsNeverPlayerOne) {
    set_switch("MK_SETPOSLOG", "1");
    const uint32_t low = 0x0000FFC0;
    wr32(low, vtable_);
    coop_first_char = low;
    LogLines log;
    move(low, 0x00012345);
    EXPECT_EQ(log.text(), "");
    EXPECT_EQ(set_position_->calls.size(), 1u);
}

// Who set player 1's place last, kept with or without a switch: the caller
// of his set-position from a vector (its inner set-position keeps it), else
// of his set-position itself; other objects' moves leave it.
TEST_F(MoveLog, TheLastSetterOfPlayerOnesPlaceIsKept) {
    FakeFn angles(0x00025800, 12), matrix(0x0001FF40, 12);
    const uint32_t vtable = heap(0x40);
    wr32(vtable + 0x28, 0x000977A0);  // the slot runs the game's set-position
    const uint32_t player = heap(0x200), other = heap(0x200);
    wr32(player, vtable);
    wr32(other, vtable);
    coop_first_char = player;
    const auto set_position = [](uint32_t o, uint32_t from) {
        GuestCall(0x000977A0)
            .ecx(o)
            .args({vavodo_bits(1.0f), vavodo_bits(2.0f), vavodo_bits(3.0f)})
            .ra(from)
            .pops(12)
            .result(Result::None)
            .run();
    };
    EXPECT_EQ(mk_p1_place_setter(), 0u);
    move(player, 0x00012345);
    EXPECT_EQ(rdf(player + 0xF8), 3.0f) << "through the slot's set-position";
    EXPECT_EQ(mk_p1_place_setter(), 0x00012345u);
    set_position(player, 0x00054321);
    EXPECT_EQ(mk_p1_place_setter(), 0x00054321u);
    move(other, 0x00011111);
    set_position(other, 0x00022222);
    EXPECT_EQ(mk_p1_place_setter(), 0x00054321u);
    move(player, 0x00033333);
    EXPECT_EQ(mk_p1_place_setter(), 0x00033333u);
}

TEST_F(MoveLog, WithoutTheSwitchOnlyTheBodyRuns) {
    LogLines log;
    move(player_, 0x00012345);
    EXPECT_EQ(log.text(), "");
    EXPECT_EQ(set_position_->calls.size(), 1u);
}

}  // namespace
