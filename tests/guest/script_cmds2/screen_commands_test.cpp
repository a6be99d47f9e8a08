// The screen, render-state and feedback commands as one table of (handler,
// numbers with NaN and the planted flag floats) → the callee's words, the
// scene record's words, the commands that only check, and the feedback's
// falloff at the source, inside the range, past it, with a range not above
// the planted floor and for kinds other than 0 and 1.
#include <cmath>

#include "../script_commands/command_bench.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace script;

const float kK2 = -2.5f;  // the bench's planted no-number value (the floor)
const float kK1 = 3.25f;  // the equal form's float (the falloff's full end)

class ScreenCommands : public CommandBench {
protected:
    void SetUp() override {
        CommandBench::SetUp();
        ImagePlanter().f32(0x0018AC38, kK1);
    }
};

TEST_F(ScreenCommands, NumbersToTheCalleesAsOneTable) {
    const float nan = std::nanf("");
    const uint32_t scene = rd32(0x008D2484);
    struct Row {
        const char* name;
        uint32_t handler;
        std::vector<Arg> args;
        uint32_t callee;
        std::vector<uint32_t> want;  // empty: no callee called
    };
    const Row rows[] = {
        {"mode 0", 0x000B1710, {num(0)}, 0x000E1950, {0}},
        {"mode 1.9", 0x000B1710, {num(1.9f)}, 0x000E1950, {1}},
        {"mode 2", 0x000B1710, {num(2)}, 0x000E1950, {2}},
        {"mode 3", 0x000B1710, {num(3)}, 0x000E1950, {}},
        {"mode -1", 0x000B1710, {num(-1)}, 0x000E1950, {}},
        {"colour 300", 0x000B1780, {num(300), num(-1), num(255.9f)}, 0x000E1970, {44, 255, 255}},
        {"first level", 0x000B1820, {num(0.75f)}, 0x000E19D0, {bits(0.75f)}},
        {"nothing routine", 0x000B1870, {num(0.75f)}, 0x000E47D0, {bits(0.75f)}},
        {"second level", 0x000B18C0, {num(-0.25f)}, 0x000E1C00, {bits(-0.25f)}},
        {"pass, flag K2", 0x000B1970, {num(1), num(2), num(3.9f), num(300), num(-4), num(6), num(kK2)}, 0x000E1AD0,
         {scene + 0x2090, bits(1), bits(2), 3, 300, 0xFFFFFFFC, bits(6)}},
        {"pass, flag set", 0x000B1970, {num(1), num(2), num(3), num(4), num(5), num(6), num(0)}, 0x000E1B70,
         {scene + 0x2090, bits(1), bits(2), bits(6)}},
        {"pass, flag NaN", 0x000B1970, {num(1), num(2), num(3), num(4), num(5), num(6), num(nan)}, 0x000E1B70,
         {scene + 0x2090, bits(1), bits(2), bits(6)}},
        {"screen pass K2", 0x000B1C60, {num(kK2)}, 0x00021B00, {0x00000000, 0x3F800000, 0x41000000}},
        {"screen pass K1", 0x000B1C60, {num(kK1)}, 0x00021B00, {0x41F00000, 0x3F000000, 0x41000000}},
        {"screen pass NaN", 0x000B1C60, {num(nan)}, 0x00021B00, {0x41F00000, 0x3F000000, 0x41000000}},
        {"point entry", 0x000B1CD0, {num(1.5f), num(-2), num(7)}, 0x0004A470, {bits(1.5f), bits(-2), bits(7)}},
        {"flag byte K2", 0x000B1D60, {num(kK2)}, 0x00024020, {0}},
        {"flag byte 0", 0x000B1D60, {num(0)}, 0x00024020, {1}},
        {"mode, a string", 0x000B1710, {str("x")}, 0x000E1950, {}},
        {"pass, six", 0x000B1970, {num(1), num(2), num(3), num(4), num(5), num(6)}, 0x000E1B70, {}},
    };
    for (const Row& row : rows) {
        FakeFn callee(row.callee, 0);
        callee.args(8);
        EXPECT_EQ(call(row.handler, row.args).eax, 0u) << row.name;
        if (row.want.empty()) {
            EXPECT_TRUE(callee.calls.empty()) << row.name;
            continue;
        }
        ASSERT_EQ(callee.calls.size(), 1u) << row.name;
        const std::vector<uint32_t> head(callee.calls[0].args.begin(), callee.calls[0].args.begin() + row.want.size());
        EXPECT_EQ(head, row.want) << row.name;
    }
    // The other colour routine is not called by either form.
    FakeFn first(0x000E1AD0, 0), second(0x000E1B70, 0);
    call(0x000B1970, {num(1), num(2), num(3), num(4), num(5), num(6), num(kK2)});
    call(0x000B1970, {num(1), num(2), num(3), num(4), num(5), num(6), num(1)});
    EXPECT_EQ(first.calls.size(), 1u);
    EXPECT_EQ(second.calls.size(), 1u);
}

TEST_F(ScreenCommands, SceneWordsAndTheCommandsThatOnlyCheck) {
    const uint32_t scene = rd32(0x008D2484);
    wr8(scene + 0x480C, 0x11);
    wr8(scene + 0x480E, 0x22);
    call(0x000B24A0, {num(-7.5f), num(kK2)});
    EXPECT_EQ(rdf(scene + 0x4810), -7.5f);
    EXPECT_EQ(rd8(scene + 0x480D), 0u);
    call(0x000B24A0, {num(2), num(std::nanf(""))});
    EXPECT_EQ(rdf(scene + 0x4810), 2.0f);
    EXPECT_EQ(rd8(scene + 0x480D), 1u);
    EXPECT_EQ(rd8(scene + 0x480C), 0x11u);
    EXPECT_EQ(rd8(scene + 0x480E), 0x22u);
    call(0x000B24A0, {num(9), str("x")});
    EXPECT_EQ(rdf(scene + 0x4810), 2.0f);
    // These check and change nothing, but report a wrong count or type.
    report_.clear();
    for (uint32_t h : {0x000B16E0u, 0x000B1910u}) {
        EXPECT_EQ(call(h, {num(1), num(2)}).eax, 0u);
        call(h, {str("x"), num(2)});
    }
    EXPECT_EQ(call(0x000B1870, {num(1), num(2)}).eax, 0u);
    EXPECT_EQ(report_.size(), 4u);
    EXPECT_EQ(call(0x000B16E0, {num(1)}).eax, 0u);
    EXPECT_EQ(call(0x000B1910, {num(1), num(2)}).eax, 0u);
    EXPECT_EQ(report_.size(), 4u);
}

TEST_F(ScreenCommands, FeedbackFallsOffWithThePlayersDistance) {
    const uint32_t player = object("player");
    wr32(0x0043B15C, player);
    place(player, 10, 20, 30);
    FakeFn feedback(0x0001F6C0, 0);
    feedback.args(4);
    // n, kind, near, level, falloff, range, far, unused, source.
    auto args = [](float kind, float falloff, float range, float x) {
        return std::vector<Arg>{num(5), num(kind), num(8), num(0.5f), num(falloff), num(range), num(2),
                                num(99), num(x), num(20), num(30)};
    };
    struct Row {
        const char* name;
        std::vector<Arg> args;
        uint32_t kind;
        float strength;
    };
    // t = K1 - d / r, held at the floor K2.
    const Row rows[] = {
        {"no falloff", args(0, kK2, 10, 16), 0, 8.0f},
        {"at the source: t = K1", args(1, 1, 10, 10), 1, 2.0f + 6.0f * kK1},
        {"d 4 of 10", args(0, 1, 10, 14), 0, static_cast<float>(2.0 + 6.0 * (static_cast<double>(kK1) - 4.0 / 10.0))},
        {"far past: the floor", args(0, 1, 10, 1000), 0, 2.0f + 6.0f * kK2},
        {"range at the floor", args(0, 1, kK2, 10), 0, 2.0f + 6.0f * kK2},
        {"range NaN", args(0, 1, std::nanf(""), 10), 0, 2.0f + 6.0f * kK2},
    };
    for (const Row& row : rows) {
        feedback.calls.clear();
        EXPECT_EQ(call(0x000B2650, row.args).eax, 0u) << row.name;
        ASSERT_EQ(feedback.calls.size(), 1u) << row.name;
        EXPECT_EQ(feedback.calls[0].args, (std::vector<uint32_t>{5, row.kind, bits(row.strength), bits(0.5f)})) << row.name;
    }
    // Kinds 2 and -1 check all eleven and start nothing; ten arguments report.
    feedback.calls.clear();
    report_.clear();
    call(0x000B2650, args(2, 1, 10, 10));
    call(0x000B2650, args(-1, kK2, 10, 10));
    EXPECT_TRUE(report_.empty());
    std::vector<Arg> ten = args(0, 1, 10, 10);
    ten.pop_back();
    call(0x000B2650, ten);
    ten.push_back(str("x"));
    call(0x000B2650, ten);
    EXPECT_EQ(report_.size(), 2u);
    EXPECT_TRUE(feedback.calls.empty());
}

}  // namespace
