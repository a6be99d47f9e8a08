// The global switches, HUD items and player progress commands: the byte
// switches at their truncation and flag bounds, the parameters and point,
// the player's limit word (and no player), the progress entries at -1, 0,
// 39 and 40 on the player and on another object, and the HUD keywords in
// another letter case, with their status stores, the kind-38 follow-up and
// an unknown keyword.
#include <cmath>

#include "../script_commands/command_bench.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace script;

// Each test plants words in guest memory, runs a script handler by its address with number or text
// arguments, and checks memory, the pushed values or the calls that faked routines recorded. SetUp
// writes "Kw" plus an index at each of these eleven addresses, so the HUD test can tell from the
// index which item and how many stored objects to expect. It also puts one of its two objects in
// the guest word at 0x0043B15C, which the handlers take as the player; writing 0 there is how a
// test removes the player.
const uint32_t kKeywords[11] = {0x0017AAA0, 0x0017AA90, 0x0017AA84, 0x0017AA78, 0x0017AA70, 0x0017AA68,
                                0x0017AA60, 0x0017AA58, 0x0017AA50, 0x0017AA48, 0x0017AA3C};

class GlobalSwitchCommands : public CommandBench {
protected:
    void SetUp() override {
        CommandBench::SetUp();
        ImagePlanter p;
        for (uint32_t k = 0; k < 11; k++) p.cstr(kKeywords[k], "Kw" + std::to_string(k));
        player_ = object("player");
        other_ = object("other");
        wr32(0x0043B15C, player_);
    }
    uint32_t player_ = 0, other_ = 0;
};

TEST_F(GlobalSwitchCommands, ByteSwitchesAtTheirBounds) {
    struct Row {
        uint32_t handler, at;
        float v;
        // The byte expected afterwards. The first handler cuts the number toward zero and stores
        // whether anything is left, so 0.999 gives 0 and -1.0 gives 1. The other two store 0 for
        // -2.5 alone among these rows; 0.0 and NaN both differ from it and give 1.
        uint8_t want;
    } rows[] = {
        {0x000AD540, 0x004A8C74, 0.5f, 0},  {0x000AD540, 0x004A8C74, -1.0f, 1}, {0x000AD540, 0x004A8C74, 0.999f, 0},
        {0x000AD540, 0x004A8C74, 1.0f, 1},  {0x000ADA60, 0x004114A0, -2.5f, 0}, {0x000ADA60, 0x004114A0, 0.0f, 1},
        {0x000ADA60, 0x004114A0, std::nanf(""), 1}, {0x000ADAC0, 0x00411248, -2.5f, 0}, {0x000ADAC0, 0x00411248, 7.0f, 1},
    };
    for (const Row& row : rows) {
        // 0x55 is neither 0 nor 1, so a handler that wrote nothing would not pass for one that
        // stored a flag.
        wr8(row.at, 0x55);
        EXPECT_EQ(call(row.handler, {num(row.v)}).eax, 0u);
        EXPECT_EQ(rd8(row.at), row.want) << std::hex << row.handler << " " << row.v;
        wr8(row.at, 0x55);
        // A text is not converted even when it reads as a number: the switch keeps its 0x55.
        call(row.handler, {str("1")});
        EXPECT_EQ(rd8(row.at), 0x55u);
    }
}

TEST_F(GlobalSwitchCommands, ParametersPointAndThePlayersLimit) {
    call(0x000AD590, {num(1.5f), num(-2), num(3), num(4), num(5)});
    // Five numbers go in but six floats are checked; the last one is 1 with no argument behind it.
    const float want[6] = {1.5f, -2, 3, 4, 5, 1};
    for (uint32_t k = 0; k < 6; k++) EXPECT_EQ(rdf(0x00438394 + 4 * k), want[k]) << k;
    // With one number too few the first parameter must stay 1.5 and not become 9.
    call(0x000AD590, {num(9), num(9), num(9), num(9)});
    EXPECT_EQ(rdf(0x00438394), 1.5f);
    EXPECT_EQ(call(0x000AD4F0, {num(-2.9f)}).eax, 0u);
    // -2.9 is cut toward zero to -2 and kept as a signed word in the player object.
    EXPECT_EQ(rd32(player_ + 0x370), static_cast<uint32_t>(-2));
    wr32(0x0043B15C, 0);
    testing::internal::CaptureStderr();
    call(0x000AD4F0, {num(3)});
    call(0x000AD4F0, {num(3)});
    // One capture spans both calls, so a count of 1 shows that the second call without a player
    // adds no line.
    EXPECT_EQ(occurrences(testing::internal::GetCapturedStderr(), "[SCRIPT] sub_000AD4F0: no player character"), 1u);
    // The points command checks and changes nothing.
    EXPECT_EQ(call(0x000ACA40, {num(100)}).eax, 0u);
    report_.clear();
    call(0x000ACA40, {str("100")});
    EXPECT_EQ(report_.size(), 1u);
}

TEST_F(GlobalSwitchCommands, ProgressEntriesOnThePlayerOnly) {
    FakeFn give(0x00099AB0, 0), state(0x00099A90, 0);
    give.args(2);
    // The low byte is 1 and the bytes above it are filler. The script must receive exactly 1.0, so
    // the handler may use only the low byte of the result.
    state.args(1).returns_eax(0x12345601);
    struct Row {
        float i;
        // Whether the index reaches the two faked routines. It is cut to a whole number before the
        // range test: 39.9 passes as 39, while 40 is refused.
        bool called;
    } rows[] = {{-1, false}, {0, true}, {39, true}, {39.9f, true}, {40, false}};
    for (const Row& row : rows) {
        give.calls.clear();
        state.calls.clear();
        EXPECT_EQ(call(0x000AE0B0, {str("player"), num(row.i)}).eax, 0u);
        const Call c = call(0x000AE130, {str("player"), num(row.i)});
        ASSERT_EQ(c.eax, 1u);
        // The query answers with one number even for a refused index: 0.0, without asking the
        // routine.
        EXPECT_EQ(numbers(c), (std::vector<float>{row.called ? 1.0f : 0.0f})) << row.i;
        EXPECT_EQ(give.calls.size(), row.called ? 1u : 0u) << row.i;
        EXPECT_EQ(state.calls.size(), row.called ? 1u : 0u) << row.i;
        if (row.called) {
            EXPECT_EQ(give.calls[0].args, (std::vector<uint32_t>{static_cast<uint32_t>(row.i), 0}));
            EXPECT_EQ(state.calls[0].args, (std::vector<uint32_t>{static_cast<uint32_t>(row.i)}));
        }
    }
    give.calls.clear();
    state.calls.clear();
    // "other" is an object but not the player, and "nobody" is no object. Neither gets an answer
    // pushed, unlike a refused index on the player, which still yields 0.0.
    for (const char* name : {"other", "nobody"}) {
        EXPECT_EQ(call(0x000AE0B0, {str(name), num(3)}).eax, 0u);
        const Call c = call(0x000AE130, {str(name), num(3)});
        EXPECT_EQ(c.eax, 0u);
        EXPECT_TRUE(c.pushed.empty());
    }
    EXPECT_TRUE(give.calls.empty());
    EXPECT_TRUE(state.calls.empty());
}

TEST_F(GlobalSwitchCommands, HudKeywordsInAnyLetterCase) {
    FakeFn hud(0x000CC830, 0), shown(0x000C68E0, 4), hidden(0x000C68F0, 4), named(0x000D2E80, 0), flagged(0x000D30F0, 0);
    for (FakeFn* f : {&hud, &shown, &hidden, &named, &flagged}) f->args(2);
    const uint32_t b = object("b"), c = object("c"), d = object("d");
    const uint32_t items[11] = {10, 11, 13, 12, 18, 16, 14, 19, 15, 17, 20};
    // How many of the objects b, c and d the keyword stores. With 0 the three words stay
    // untouched; otherwise the unused ones are zeroed. Keyword 5 stores b and writes 0 twice,
    // keyword 8 stores b and c and writes one 0, and keyword 10 stores all three.
    const uint32_t stored[11] = {0, 0, 0, 0, 0, 1, 1, 1, 2, 2, 3};
    for (uint32_t k = 0; k < 11; k++) {
        for (FakeFn* f : {&hud, &shown, &hidden, &named, &flagged}) f->calls.clear();
        // A value that is neither 0 nor an object, so a word left alone can be told from one that
        // was cleared.
        for (uint32_t at : {0x004ACB34u, 0x004ACB38u, 0x004ACB54u}) wr32(at, 0xDEAD);
        EXPECT_EQ(call(0x000AD0A0, {str("kW" + std::to_string(k)), str("b"), str("c"), str("d"), num(2.5f)}).eax, 0u);
        ASSERT_EQ(hud.calls.size(), 1u) << k;
        EXPECT_EQ(hud.calls[0].args, (std::vector<uint32_t>{items[k], 1})) << k;
        const uint32_t want_b = stored[k] >= 1 ? b : 0xDEAD, want_c = stored[k] >= 2 ? c : stored[k] ? 0 : 0xDEAD;
        const uint32_t want_d = stored[k] >= 3 ? d : stored[k] ? 0 : 0xDEAD;
        EXPECT_EQ(rd32(0x004ACB34), want_b) << k;
        EXPECT_EQ(rd32(0x004ACB38), want_c) << k;
        EXPECT_EQ(rd32(0x004ACB54), want_d) << k;
        EXPECT_EQ(shown.calls.size(), k == 0 ? 1u : 0u) << k;
        // EXPECT_EQ lets the test go on after a mismatch, so the size is tested again before the
        // first call is read.
        if (k == 0 && shown.calls.size() == 1) {
            EXPECT_EQ(shown.calls[0].arg(0), b);
            EXPECT_EQ(shown.calls[0].ecx, 0x0043C5E8u);
        }
        EXPECT_TRUE(hidden.calls.empty());
        EXPECT_TRUE(named.calls.empty());
    }
    // n = 0 with the first keyword hides the item and clears the message's byte.
    call(0x000AD0A0, {str("KW0"), str("nobody"), str("c"), str("d"), num(0.5f)});
    // 0.5 is cut to 0, which becomes the second argument. This keyword stores no object, so the
    // unknown name "nobody" does not stop the call.
    EXPECT_EQ(hud.calls.back().args, (std::vector<uint32_t>{10, 0}));
    ASSERT_EQ(hidden.calls.size(), 1u);
    EXPECT_EQ(hidden.calls[0].arg(0), 0u);
    // An unknown keyword goes to the level status with B.
    hud.calls.clear();
    // The planted keywords end at "Kw10", so this text matches none. The names that lead to no
    // object in the next two places do no harm on this path.
    call(0x000AD0A0, {str("Kw11"), str("b"), str("nobody"), str("nobody"), num(-3)});
    EXPECT_TRUE(hud.calls.empty());
    ASSERT_EQ(named.calls.size(), 1u);
    EXPECT_EQ(guest_text(named.calls[0].arg(0)), "Kw11");
    EXPECT_EQ(named.calls[0].arg(1), b);
    // -3 arrives as 1: the number is reduced to a flag before it is passed on.
    EXPECT_EQ(flagged.calls[0].args, (std::vector<uint32_t>{1, b}));
    EXPECT_EQ(call_order({&named, &flagged}), (std::vector<uint32_t>{0xD2E80, 0xD30F0}));
    // A row whose stored object is missing skips with one line.
    testing::internal::CaptureStderr();
    // The tenth keyword needs d, so the unknown "ghost" stops it before the HUD call. The next
    // call needs b and stops for the same reason, and the two share a single log line.
    call(0x000AD0A0, {str("kw10"), str("b"), str("c"), str("ghost"), num(1)});
    call(0x000AD0A0, {str("nothing"), str("ghost"), str("c"), str("d"), num(1)});
    EXPECT_EQ(occurrences(testing::internal::GetCapturedStderr(), no_object_line(0x000AD0A0, "ghost")), 1u);
    EXPECT_TRUE(hud.calls.empty());
    EXPECT_EQ(named.calls.size(), 1u);
}

}  // namespace
