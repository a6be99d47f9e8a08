// The HUD, counter and marker commands: the marker records' arguments and
// clamps against planted bounds, the counted byte, the counter counted up to
// its target through the real HUD setters, the HUD routines with their
// bounded kinds and items, the checkpoint id and the float global.
#include "command_bench.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace script;

// Calls script commands by guest address, with fakes standing in for the functions they reach, and
// compares the raw words those fakes receive. The fixture makes three named objects and plants
// altered bounds, so a command that used a built-in limit in place of the image's would give a
// different answer. Along the way names become object addresses, and numbers become integers,
// flags or plain float bits. One test leaves the counter's setters real and reads guest memory
// instead, so its steps build on one another: set up, count up, count down.
class HudMarkerCommands : public CommandBench {
protected:
    void SetUp() override {
        CommandBench::SetUp();
        // Bounds other than their natural values: 1.0 → 2.0, 0.0 → -2.5
        // (the no-number value), 100.0 → 50.0, 0.5 → 0.75.
        ImagePlanter().f32(0x0018AC38, 2.0f).f32(0x001705F8, 50.0f).f32(0x0018AC34, 0.75f);
        a_ = object("alpha");
        b_ = object("beta");
        c_ = object("gamma");
    }
    uint32_t a_ = 0, b_ = 0, c_ = 0;
};

TEST_F(HudMarkerCommands, CountdownRecords) {
    FakeFn post(0x000C68A0, 16);
    post.args(4);
    // The last number becomes a flag by comparison with the planted no-number value: -2.5 gives 0
    // here, where a test against plain zero would give 1. The 2.0 before it travels as raw float
    // bits.
    call(0x000A77D0, {str("alpha"), str("beta"), num(2.0f), num(-2.5f)});
    // One missing name is enough to post nothing, whichever of the two it is, so a single record
    // stands after three calls.
    call(0x000A77D0, {str("alpha"), str("nobody"), num(2.0f), num(1)});
    call(0x000A77D0, {str("nobody"), str("beta"), num(2.0f), num(1)});
    ASSERT_EQ(post.calls.size(), 1u);
    EXPECT_EQ(post.calls[0].ecx, 0x0043C5E8u);
    EXPECT_EQ(post.calls[0].args, (std::vector<uint32_t>{a_, b_, bits(2.0f), 0}));
    // Names read before the lookups, A looked up before B.
    search_->calls.clear();
    call(0x000A77D0, {str("beta"), str("alpha"), num(1), num(1)});
    EXPECT_EQ(search_->calls.at(0).args, std::vector<uint32_t>{test_name_hash("beta")});
    EXPECT_EQ(post.calls.at(1).args, (std::vector<uint32_t>{b_, a_, bits(1.0f), 1}));
    expect_helper_rows({{0x000A78B0, 0x000C68B0, 4, {str("alpha")}, {a_}}, {0x000A7900, 0x000C68C0, 4, {str("beta")}, {b_}}});
}

TEST_F(HudMarkerCommands, CounterSetUpClampsAndPosts) {
    FakeFn s(0x000CC8F0, 0), target(0x000CC860, 0), value(0x000CC890, 0), post(0x000C68D0, 28);
    for (FakeFn* f : {&s, &target, &value}) f->args(1);
    post.args(7);
    // Limits are compared strictly and read from the image, but the replacement is the natural
    // number: v = 2.5 exceeds the planted 2.0 and becomes 1.0, w = 1.9 is under 2.0 and becomes
    // 1.0, s = 51 exceeds 50 and becomes 100. The last two rows sit exactly on the bounds and must
    // pass unchanged.
    struct Row {
        float v, w, s;
        float want_v, want_w, want_s;
    } rows[] = {{1.5f, 49.0f, 0.8f, 1.5f, 49.0f, 0.8f},   {2.5f, 51.0f, 0.7f, 1.0f, 100.0f, 0.5f},
                {-2.6f, 1.9f, 51.0f, 0.0f, 1.0f, 100.0f}, {2.0f, 50.0f, 0.75f, 2.0f, 50.0f, 0.75f},
                {-2.5f, 2.0f, 50.0f, -2.5f, 2.0f, 50.0f}};
    for (const Row& row : rows) {
        post.calls.clear();
        s.calls.clear();
        call(0x000A7950, {str("alpha"), num(9), num(12.9f), num(row.v), num(4), str("beta"), str("gamma"), num(row.w),
                          num(row.s), str("alpha")});
        ASSERT_EQ(post.calls.size(), 1u);
        EXPECT_EQ(post.calls[0].args,
                  (std::vector<uint32_t>{a_, bits(row.want_v), 4, b_, c_, bits(row.want_w), a_})) << row.v;
        // s goes to its own setter and is not among the seven posted words.
        EXPECT_EQ(s.calls.at(0).args, std::vector<uint32_t>{bits(row.want_s)}) << row.s;
    }
    // 12.9 is cut to 12, not rounded. target and value are not cleared between rows, so at(0) is
    // the first row's call.
    EXPECT_EQ(target.calls.at(0).args, std::vector<uint32_t>{12});
    EXPECT_EQ(value.calls.at(0).args, std::vector<uint32_t>{0});
    EXPECT_LT(value.calls.at(0).seq, search_->calls.back().seq);  // o4 looked up after the counter
    // A missing o1, o3 or o4 posts nothing; the counter is still set up; a
    // missing o2 is passed on.
    post.calls.clear();
    // A running total: the three calls with a missing o1, o3 or o4 add three, the missing o2 below
    // adds a fourth.
    const size_t before = target.calls.size();
    for (int k : {0, 6, 9}) {
        std::vector<Arg> args = {str("alpha"), num(9), num(1), num(0.5f), num(4), str("beta"), str("gamma"), num(5), num(1), str("alpha")};
        args[k] = str("nobody");
        call(0x000A7950, args);
    }
    EXPECT_TRUE(post.calls.empty());
    EXPECT_EQ(target.calls.size(), before + 3);
    call(0x000A7950, {str("alpha"), num(9), num(1), num(0.5f), num(4), str("nobody"), str("gamma"), num(5), num(1), str("alpha")});
    ASSERT_EQ(post.calls.size(), 1u);
    // o2 is the fourth posted word, and 0 is what the lookup gives for an unknown name.
    EXPECT_EQ(post.calls[0].args.at(3), 0u);
    report_.clear();
    // A number where o3's name belongs fails the argument check: one report and no counter set-up,
    // unlike a name that merely finds no object.
    call(0x000A7950, {str("alpha"), num(9), num(1), num(0.5f), num(4), str("beta"), num(1), num(5), num(1), str("alpha")});
    EXPECT_EQ(report_.size(), 1u);
    EXPECT_EQ(target.calls.size(), before + 4);
}

// The counter set up and counted through the real HUD setters: reaching the
// target raises the reached byte and starts the blink, one off drops it.
TEST_F(HudMarkerCommands, CountingUpToTheTargetRaisesTheReachedByte) {
    constexpr uint32_t kTarget = 0x4A7E3C, kValue = 0x4A79B8, kReached = 0x4A3774, kBlinkPeriod = 0x4A72C8,
                       kBlinkTimer = 0x4A32F4, kCounterWord = 0x4A32F8, kBarWidth = 0x4A6308 + 220 + 0x10;
    FakeFn post(0x000C68D0, 28);
    post.args(7);
    // The value, the reached byte, the blink period and the bar width start non-zero, so a reset
    // that did not happen shows up as a stale 7, 1, 0.375 or 90.
    wr32(kValue, 7);
    wr8(kReached, 1);
    wrf(kBlinkPeriod, 0.375f);
    wrf(kBlinkTimer, 0.625f);
    wr32(kBarWidth, 90);
    call(0x000A7950, {str("alpha"), num(9), num(3.5f), num(0.5f), num(4), str("beta"), str("gamma"), num(5),
                      num(0.8f), str("alpha")});
    ASSERT_EQ(post.calls.size(), 1u);
    EXPECT_EQ(rd32(kTarget), 3u);
    EXPECT_EQ(rd32(kValue), 0u);
    EXPECT_EQ(rd8(kReached), 0u) << "the value 0 is below the new target";
    EXPECT_EQ(rdf(kBlinkPeriod), 0.0f);
    EXPECT_EQ(rd32(kCounterWord), bits(0.8f));
    EXPECT_EQ(rd32(kBarWidth), 0u);
    for (uint32_t n = 1; n <= 3; n++) {
        // Put back each round to tell a restarted timer from an untouched one: rounds 1 and 2 must
        // leave 0.625, round 3 must write 1.0.
        wrf(kBlinkTimer, 0.625f);
        // The order is alpha, beta, alpha: the third count is for an object counted before, and it
        // still takes the value from 2 to 3.
        call(0x000A7C50, {str(n == 2 ? "beta" : "alpha")});
        EXPECT_EQ(rd32(kValue), n);
        EXPECT_EQ(rd8(kReached), n == 3 ? 1 : 0) << n;
        EXPECT_EQ(rdf(kBlinkTimer), n == 3 ? 1.0f : 0.625f) << n;
    }
    EXPECT_EQ(rdf(kBlinkPeriod), 1.0f);
    // Beta was counted in round 2, so it can be taken off: 3 becomes 2, one below the target.
    call(0x000A7CA0, {str("beta")});
    EXPECT_EQ(rd32(kValue), 2u);
    EXPECT_EQ(rd8(kReached), 0u);
    EXPECT_EQ(rdf(kBlinkPeriod), 0.0f);
    EXPECT_EQ(rdf(kBlinkTimer), 1.0f) << "the timer runs out by itself";
}

TEST_F(HudMarkerCommands, CountedObjectsAndTheCounterItem) {
    uint32_t counter = 5;
    FakeFn read(0x000CC910, 0), write(0x000CC890, 0), shown(0x000CC450, 0), hidden(0x000CC820, 0);
    FakeFn show_record(0x000C68E0, 4), hide_record(0x000C68F0, 4);
    // Both fakes work on the same variable, so a count written by one command is what the next one
    // reads.
    read.body([&](const FakeCall&) { g_eax = counter; });
    write.args(1).body([&](const FakeCall& c) { counter = c.arg(0); });
    shown.args(1);
    hidden.args(1);
    show_record.args(1);
    hide_record.args(1);
    call(0x000A7C50, {str("alpha")});
    // Counting up does not stop at an object already marked: two calls for alpha take 5 to 7.
    call(0x000A7C50, {str("alpha")});
    EXPECT_EQ(counter, 7u);
    EXPECT_EQ(rd8(a_ + 0x500), 1u);
    call(0x000A7CA0, {str("alpha")});
    // Counting down needs the mark: the first call takes 7 to 6 and clears the byte, so this
    // repeat and the never counted beta change nothing, although alpha was counted twice.
    call(0x000A7CA0, {str("alpha")});
    call(0x000A7CA0, {str("beta")});
    EXPECT_EQ(counter, 6u);
    EXPECT_EQ(rd8(a_ + 0x500), 0u);
    call(0x000A7C50, {str("nobody")});
    call(0x000A7CA0, {str("nobody")});
    EXPECT_EQ(counter, 6u);
    call(0x000A7BB0, {str("beta")});
    call(0x000A7C00, {str("nobody")});  // the item still hides
    EXPECT_EQ(shown.calls.at(0).args, std::vector<uint32_t>{10});
    EXPECT_EQ(hidden.calls.at(0).args, std::vector<uint32_t>{10});
    EXPECT_EQ(show_record.calls.at(0).args, std::vector<uint32_t>{b_});
    EXPECT_TRUE(hide_record.calls.empty());
    call(0x000A7D00, {});
    EXPECT_EQ(shown.calls.at(1).args, std::vector<uint32_t>{11});
}

TEST_F(HudMarkerCommands, HudRoutinesAndTheirBounds) {
    FakeFn villager(0x000CC9C0, 0), count(0x000CCA40, 0), word(0x000CC940, 0), n1(0x000CC920, 0), n2(0x000CC930, 0);
    FakeFn v1(0x000CC980, 0), v2(0x000CC990, 0), item(0x000CC830, 0), key(0x000CC950, 0), mode(0x000CCB00, 0);
    FakeFn slot(0x000CC9A0, 0), timer(0x000CC350, 0);
    for (FakeFn* f : {&word, &n1, &n2, &v1, &v2, &mode}) f->args(1);
    for (FakeFn* f : {&item, &key, &slot, &timer}) f->args(2);
    call(0x000A7D20, {});
    call(0x000A7D90, {});
    // An argument too many: three calls so far, yet each of the two routines has run just once.
    call(0x000A7D90, {num(1)});
    EXPECT_EQ(villager.calls.size(), 1u);
    EXPECT_EQ(count.calls.size(), 1u);
    call(0x000A7D40, {num(0.25f)});
    EXPECT_EQ(word.calls.at(0).args, std::vector<uint32_t>{bits(0.25f)});
    // One number feeds two setters in each pair: 3.9 is cut to 3 for n1 and n2, while 1.5 reaches
    // v1 and v2 as float bits. The integers go first.
    call(0x000A7DB0, {num(3.9f), num(1.5f)});
    EXPECT_EQ(n1.calls.at(0).args, std::vector<uint32_t>{3});
    EXPECT_EQ(n2.calls.at(0).args, std::vector<uint32_t>{3});
    EXPECT_EQ(v1.calls.at(0).args, std::vector<uint32_t>{bits(1.5f)});
    EXPECT_EQ(v2.calls.at(0).args, std::vector<uint32_t>{bits(1.5f)});
    EXPECT_LT(n2.calls[0].seq, v1.calls[0].seq);
    // Kinds 0 to 20 are accepted with both ends included, so -1 and 21 reach nothing. The second
    // number is reduced to a flag, 2 becoming 1.
    for (float kind : {-1.0f, 0.0f, 20.0f, 21.0f}) call(0x000A7E30, {num(kind), num(2)});
    ASSERT_EQ(item.calls.size(), 2u);
    EXPECT_EQ(item.calls[0].args, (std::vector<uint32_t>{0, 1}));
    EXPECT_EQ(item.calls[1].args, (std::vector<uint32_t>{20, 1}));
    call(0x000A7E30, {num(5), num(0.5f)});  // 0.5 is the integer 0
    EXPECT_EQ(item.calls.at(2).args, (std::vector<uint32_t>{5, 0}));
    // Here the range is 0 to 7, and a negative number also counts as set: -3 becomes 1.
    for (float n : {-1.0f, 0.0f, 7.0f, 8.0f}) call(0x000A7F50, {num(n), num(-3)});
    ASSERT_EQ(slot.calls.size(), 2u);
    EXPECT_EQ(slot.calls[0].args, (std::vector<uint32_t>{0, 1}));
    EXPECT_EQ(slot.calls[1].args, (std::vector<uint32_t>{7, 1}));
    call(0x000A7EA0, {num(4), num(0.5f)});
    EXPECT_EQ(key.calls.at(0).args, (std::vector<uint32_t>{4, bits(0.5f)}));
    call(0x000A7F10, {num(2)});
    EXPECT_EQ(mode.calls.at(0).args, std::vector<uint32_t>{2});
    // Accepts 0 to 2. The -2.5 gives 0 because it equals the planted no-number value; cut to an
    // integer it would be -2 and count as set.
    for (float m : {-1.0f, 0.0f, 2.0f, 3.0f}) call(0x000A8A60, {num(m), num(-2.5f)});
    ASSERT_EQ(timer.calls.size(), 2u);
    EXPECT_EQ(timer.calls[1].args, (std::vector<uint32_t>{2, 0}));
}

TEST_F(HudMarkerCommands, CheckpointIdAndTheFloatGlobal) {
    const uint32_t record = heap(16, 4);
    // The id is a signed 16-bit field: 0xFFFD must come out as -3, where an unsigned read would
    // give 65533.
    wr16(record, 0xFFFD);
    FakeFn checkpoint(0x000D24E0, 0);
    checkpoint.returns_eax(record);
    Call c = call(0x000A8980, {str("ignored"), num(1)});
    EXPECT_EQ(c.eax, 1u);
    EXPECT_EQ(c.pushed.at(0).number(), -3.0f);
    // Without a record the command still pushes a number, 0, and does not read through the null
    // address.
    checkpoint.returns_eax(0);
    c = call(0x000A8980, {});
    EXPECT_EQ(c.pushed.at(0).number(), 0.0f);
    call(0x000A8B20, {num(2.7f)});
    EXPECT_EQ(rdf(0x001B0C60), 2.0f);
    // The negative case tells cutting toward zero from rounding down, which would store -3. The
    // global holds the whole number as a float.
    call(0x000A8B20, {num(-2.7f)});
    EXPECT_EQ(rdf(0x001B0C60), -2.0f);
}

}  // namespace
