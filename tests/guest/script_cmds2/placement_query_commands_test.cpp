// The effect placement and the facing query (the magnitude routine real,
// over the bench's planted zero): both layouts of the placement
// (five arguments, six with and without the marker, seven and eight with a
// kind-5 object moved by hand into bucket 5, another object, none, a bad
// tag), and the facing query's code and found object by state, the
// relative angle at exactly plus and minus the half turn and beyond it, the
// point short of B through the real vector routines, two objects at one
// place, and the missing objects.
#include <cmath>

#include "../script_commands/command_bench.h"
#include "runtime/guest_math.h"
#include "support/unreached_entries.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace script;

// At 3.0 the full turn is 6.0, and both are exact in float, so the boundary rows below can be
// compared for equality.
const float kPi = 3.0f;  // the half turn, planted odd

class PlacementQueryCommands : public CommandBench {
protected:
    void SetUp() override {
        CommandBench::SetUp();
        // These constants are planted before each test, so expected values must be worked from 3.0
        // and 0.25.
        ImagePlanter().f32(0x0017A9A4, kPi).f32(0x0017AACC, 0.25f);
        // The record's address is read from a guest global. Its first 0x84 bytes are then zeroed,
        // which covers the bucket head at +0x14 and the 16-bit count at +0x80 that the tests use.
        db_ = rd32(0x008D2484);
        for (uint32_t k = 0; k < 0x84; k += 4) wr32(db_ + k, 0);
        a_ = object("a");
        b_ = object("b");
    }
    uint32_t db_ = 0, a_ = 0, b_ = 0;
};

// Made anew for each case, so the recorded calls and points start empty. The second number of a
// fake is the bytes it pops: 8 for take's two arguments, but 0 for marker and effect, whose
// arguments the caller removes.
struct PlacementFakes {
    FakeFn marker{0x00087CA0, 0}, effect{0x0008E470, 0}, take{0x000198D0, 8}, move{0x00096530, 16};
    FakeFn rebuild{0x00096180, 0}, link{0x00097AD0, 4}, index{0x00019770, 4};
    std::vector<std::vector<float>> points;  // V then W of each effect
    PlacementFakes() {
        marker.args(3);
        // The two points arrive by address, so their four floats are copied while the call is
        // running; the memory behind them need not keep its contents after the return.
        effect.args(4).body([this](const FakeCall& c) {
            for (uint32_t p : {c.arg(1), c.arg(2)}) {
                std::vector<float> v;
                for (uint32_t k = 0; k < 4; k++) v.push_back(rdf(p + 4 * k));
                points.push_back(v);
            }
        });
        take.args(2);
        move.args(4);
        // Stores the argument at +0x10 of the object in ecx, so that a test can read the link back
        // from the object.
        link.args(1).body([](const FakeCall& c) { wr32(c.ecx + 0x10, c.arg(0)); });
        index.args(1);
    }
    std::vector<uint32_t> order() const { return call_order({&marker, &effect, &take, &move, &rebuild, &link, &index}); }
};

TEST_F(PlacementQueryCommands, EffectPlacementLayouts) {
    // The fractions test the conversion to integer: 7.9 must arrive as 7 and -4.5 as -4.
    const std::vector<Arg> six = {num(7.9f), num(1), num(2), num(3), num(-4.5f), num(1)};
    // Copies the six arguments, replaces the last with the given switch and appends the extras,
    // leaving the shared list unchanged.
    auto with = [&six](std::vector<Arg> extra, float marker) {
        std::vector<Arg> v = six;
        v[5] = num(marker);
        v.insert(v.end(), extra.begin(), extra.end());
        return v;
    };
    const uint32_t other = object("other");
    // Any kind but 5 would serve here; kind 5 takes the bucket path, which the next test covers.
    wr32(other + 0x114, 6);
    struct Row {
        const char* name;
        std::vector<Arg> args;
        std::vector<uint32_t> order;
        uint32_t marker_object;
    };
    // A switch of 2.5 counts as set. A name that finds nothing drops the marker but still starts
    // the effect, while a number in the name's place stops the command. The eighth argument
    // changes nothing.
    const std::vector<Row> rows = {
        {"five", {num(7), num(1), num(2), num(3), num(4)}, {}, 0},
        {"six, no marker", with({}, 0), {0x8E470}, 0},
        {"six, marker", with({}, 2.5f), {0x87CA0, 0x8E470}, 0},
        {"seven, another object", with({str("other")}, 1), {0x87CA0, 0x8E470}, other},
        {"eight, another object", with({str("other"), num(9)}, 1), {0x87CA0, 0x8E470}, other},
        {"seven, no marker", with({str("other")}, 0), {0x8E470}, 0},
        {"seven, no object", with({str("nobody")}, 1), {0x8E470}, 0},
        {"seven, a number", with({num(1)}, 1), {}, 0},
        {"six, a string first", {str("7"), num(1), num(2), num(3), num(4), num(1)}, {}, 0},
    };
    for (const Row& row : rows) {
        PlacementFakes fk;
        report_.clear();
        EXPECT_EQ(call(0x000B10D0, row.args).eax, 0u) << row.name;
        EXPECT_EQ(fk.order(), row.order) << row.name;
        // A report is expected just where the argument check refuses six or more arguments. The
        // five-argument row also starts nothing, but does so silently.
        EXPECT_EQ(report_.size(), row.order.empty() && row.args.size() >= 6 ? 1u : 0u) << row.name;
        if (!fk.marker.calls.empty()) {
            EXPECT_EQ(fk.marker.calls[0].arg(0), 7u) << row.name;
            // Both calls must be given the same address for the point, not merely equal values.
            // Each row with a marker also expects an effect, so the index is valid here.
            EXPECT_EQ(fk.marker.calls[0].arg(1), fk.effect.calls[0].arg(1)) << row.name;
            EXPECT_EQ(fk.marker.calls[0].arg(2), row.marker_object) << row.name;
        }
        if (!fk.effect.calls.empty()) {
            // Truncation goes toward zero; rounding down would give -5.
            EXPECT_EQ(fk.effect.calls[0].arg(0), static_cast<uint32_t>(-4)) << row.name;
            EXPECT_EQ(fk.effect.calls[0].arg(3), bits(3.0f)) << row.name;
            // One effect call adds two entries: the given point with 1 as its fourth component,
            // then the origin with 1.
            EXPECT_EQ(fk.points, (std::vector<std::vector<float>>{{1, 2, 3, 1}, {0, 0, 0, 1}})) << row.name;
        }
    }
}

TEST_F(PlacementQueryCommands, AKindFiveObjectIsMovedIntoBucketFive) {
    const uint32_t crate = object("crate");
    wr32(crate + 0x114, 5);
    const uint32_t old_head = heap(0x40, 16);
    // A filled bucket must hand on the address of the old head's own link at +0x10. An empty one
    // must hand on 0, not 0 + 0x10.
    struct Row {
        uint32_t head, link;
    } rows[] = {{old_head, old_head + 0x10}, {0, 0}};
    for (const Row& row : rows) {
        PlacementFakes fk;
        // Bucket 5 is the sixth 4-byte head, at 5 * 4 = 0x14.
        wr32(db_ + 0x14, row.head);
        // Starting at 0x00FF makes the increment carry into the high byte: the result must be
        // 0x0100, where a byte-wide add would leave 0. The take is faked and lowers nothing, so
        // the count shows the insertion alone.
        wr16(db_ + 0x80, 0x00FF);
        call(0x000B10D0, {num(7), num(1), num(2), num(3), num(4), num(1), str("crate")});
        // The object leaves its old place before it moves and joins the new bucket afterwards.
        // Neither marker nor effect runs, although the switch is set.
        EXPECT_EQ(fk.order(), (std::vector<uint32_t>{0x198D0, 0x96530, 0x96180, 0x97AD0, 0x19770}));
        EXPECT_EQ(fk.take.calls[0].ecx, db_);
        EXPECT_EQ(fk.take.calls[0].args, (std::vector<uint32_t>{crate, 5}));
        EXPECT_EQ(fk.move.calls[0].ecx, crate);
        EXPECT_EQ(fk.move.calls[0].args, (std::vector<uint32_t>{bits(1.0f), bits(2.0f), bits(3.0f), bits(1.0f)}));
        EXPECT_EQ(fk.rebuild.calls[0].ecx, crate);
        EXPECT_EQ(fk.link.calls[0].ecx, crate);
        // This value was written by the link fake, so it shows the argument the command computed
        // from the old head.
        EXPECT_EQ(rd32(crate + 0x10), row.link);
        EXPECT_EQ(rd16(db_ + 0x80), 0x0100u);
        EXPECT_EQ(rd32(db_ + 0x14), crate);
        EXPECT_EQ(fk.index.calls[0].ecx, db_);
        EXPECT_EQ(fk.index.calls[0].arg(0), crate);
    }
    // With the switch off the effect starts at the point instead.
    PlacementFakes fk;
    call(0x000B10D0, {num(7), num(1), num(2), num(3), num(4), num(0), str("crate")});
    EXPECT_EQ(fk.order(), (std::vector<uint32_t>{0x8E470}));
}

TEST_F(PlacementQueryCommands, FacingQueryCodesAndAngles) {
    FakeFn heading(0x000826D0, 0), distance(0x0007F9E0, 0);
    double h = 0;
    heading.body([&h](const FakeCall&) { vavodo_fpush(h); });
    distance.body([](const FakeCall&) { vavodo_fpush(123.0); });
    // A at the origin and B at x = 10 make the direction (1, 0, 0). The fifth argument, 2, is the
    // distance kept short of B, so the point is 10 - 2 = 8 on x.
    place(a_, 0, 0, 0);
    place(b_, 10, 0, 0);
    struct Row {
        double h;
        float heading_a;
        uint32_t state;
        float code, rel;
        uint32_t found;
    };
    // A value that is neither 0 nor B's address, so a slot left alone can be told from one that
    // was cleared.
    const uint32_t kept = 0x5A5A;
    // Code 12 goes with B being stored, code 4 with 0 being stored, and code 0 with the slot
    // untouched. The ends of the range swap: 0 - 3 = -3 becomes 3, and 0 + 3 = 3 becomes -3. In
    // the row beyond it, 3.5 becomes -2.5, then -2.5 + 6 = 3.5 becomes -2.5 again.
    const Row rows[] = {
        {0.1, 0.0f, 0x25, 12.0f, 0.1f, 1},
        {0.1, -0.2f, 0x25, 4.0f, static_cast<float>(0.1 + 0.2), 0},
        {0.1, 0.0f, 0x24, 0.0f, 0.1f, kept},
        {0.0, kPi, 0x25, 4.0f, kPi, 0},    // exactly minus the half turn
        {0.0, -kPi, 0x25, 4.0f, -kPi, 0},  // exactly plus it
        // Beyond the half turn: one turn off h, then one off the difference.
        {double(kPi) + 0.5, -6.0f, 0x25, 12.0f, -2.5f, 1},
        {std::nan(""), 0.0f, 0x25, 4.0f, std::nanf(""), 0},
    };
    for (const Row& row : rows) {
        h = row.h;
        wrf(a_ + 0xE8, row.heading_a);
        wr32(a_ + 0x2F0, row.state);
        // Reset for each row, since an earlier row may have stored B or 0 there.
        wr32(0x0043B96C, kept);
        const Call c = call(0x000B0CF0, {str("a"), str("b"), num(3), num(4), num(2), num(6)});
        ASSERT_EQ(c.eax, 5u);
        const std::vector<float> v = numbers(c);
        EXPECT_EQ(v[0], row.code) << row.h;
        EXPECT_EQ(v[1], 8.0f);
        EXPECT_EQ(v[2], 0.0f);
        EXPECT_EQ(v[3], 0.0f);
        // NaN is unequal to itself, so an equality check could not pass for that row.
        if (std::isnan(row.rel)) EXPECT_TRUE(std::isnan(v[4]));
        else EXPECT_EQ(v[4], row.rel) << row.h;
        // The table's 1 means B, whose address is not a constant; 0 and the kept value are
        // compared as they are.
        EXPECT_EQ(rd32(0x0043B96C), row.found == 1 ? b_ : row.found) << row.h;
    }
    EXPECT_NE(heading.calls[0].eax, heading.calls[0].ecx);
    EXPECT_EQ(rdf(heading.calls[0].eax), 10.0f);  // Q, the copy of B's position
    EXPECT_EQ(rdf(heading.calls[0].ecx), 0.0f);
}

TEST_F(PlacementQueryCommands, FacingQueryAtOnePlacePushesTheNormalisersResult) {
    FakeFn heading(0x000826D0, 0);
    heading.body([](const FakeCall&) { vavodo_fpush(0.0); });
    place(a_, 1, 2, 3);
    place(b_, 1, 2, 3);
    const uint32_t v = heap(16, 16);
    for (uint32_t k = 0; k < 16; k += 4) wr32(v + k, 0);
    // The difference of the two positions is zero here, so the real normaliser is run on a zero
    // vector first. Whatever it yields, NaN included, becomes the basis of the expected value.
    GuestCall(0x000FF0C2).args({v, v}).pops(8).result(Result::Eax).run();
    const float n = rdf(v);
    const Call c = call(0x000B0CF0, {str("a"), str("b"), num(0), num(0), num(2), num(0)});
    ASSERT_EQ(c.eax, 5u);
    // B's x is 1 and the distance is 2, so the point is n * -2 + 1. Product and sum are each
    // rounded to float; keeping the product in double could change the last bit.
    const float want = static_cast<float>(static_cast<float>(n * -2.0f) + 1.0f);
    const float got = numbers(c)[1];
    if (std::isnan(want)) EXPECT_TRUE(std::isnan(got));
    else EXPECT_EQ(got, want);
}

TEST_F(PlacementQueryCommands, FacingQueryWithoutItsObjects) {
    FakeFn heading(0x000826D0, 0);
    // Capturing must begin before the calls, or their log lines would be lost.
    testing::internal::CaptureStderr();
    EXPECT_EQ(call(0x000B0CF0, {str("nobody"), str("b"), num(0), num(0), num(2), num(0)}).eax, 0u);
    EXPECT_EQ(call(0x000B0CF0, {str("a"), str("ghost"), num(0), num(0), num(2), num(0)}).pushed.size(), 0u);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(occurrences(log, no_object_line(0x000B0CF0, "nobody")), 1u) << log;
    // With either object missing, the command ends before it asks for a heading.
    EXPECT_TRUE(heading.calls.empty());
}

// The arena point as the command forms it, from the three raw headings
// (B to A, A to C, B to C) over the planted constants.
struct ArenaCase {
    const char* name;
    float low_x, low_y, width, depth, height;
    float b[3], a[3];
    float flag;
    double h[3];
};
// All of these are exact in float, so the double arithmetic below starts from the same values the
// guest reads.
const double kHalf = 3.0, kF34 = 0.625, kF38 = 1.25, kF58 = -2.5, kSide = 0.375, kDivisor = 5.0;

// A model of the command to compare against bit for bit: each cast to float marks a point where
// rounding happens, so removing or merging casts can break the equality. For the 8 by 12 rectangle
// at (10, 20) the centre is (15, 27.5).
std::vector<float> arena_point(const ArenaCase& k) {
    const double cx = static_cast<float>(k.low_x + kF34 * k.width), cy = static_cast<float>(k.low_y + kF34 * k.depth);
    const double q = kHalf * kF34;
    float t[3];
    // Moves the zero direction by q = 3 * 0.625 = 1.875 and keeps the result from going negative:
    // 2.0 gives 0.125, and 1.0 gives 1.0 + 6 - 1.875 = 5.125.
    for (int i = 0; i < 3; i++) t[i] = static_cast<float>((k.h[i] < q ? k.h[i] + 2 * kHalf : k.h[i]) - q);
    const float ux = static_cast<float>(k.width * kF38 / kDivisor), uy = static_cast<float>(k.depth * kF38 / kDivisor);
    const double dxb = k.b[0] - cx, dyb = k.b[1] - cy;
    const float d = static_cast<float>(std::sqrt(static_cast<double>(static_cast<float>(dxb * dxb + dyb * dyb))));
    auto wrap = [](double a) { return a > 2 * kHalf ? a - 2 * kHalf : a; };
    double t3 = t[2], t2 = t[1], side = kHalf * kSide;
    // Two headings on either side of zero look far apart, so both are turned by half before
    // comparing. For 0.125 and 5.125 this gives 3.125 and 2.125, a difference of 1 instead of -5,
    // and the side keeps its sign.
    if (std::fabs(t3 - t2) > kHalf) {
        t3 = wrap(t3 + kHalf);
        t2 = wrap(t2 + kHalf);
    }
    // Headings 6.875 and 3.875 give t2 = 5 and t3 = 2. The difference -3 is not beyond the half
    // turn, so nothing wraps, and being below -2.5 it turns the side to -1.125.
    if (t3 - t2 < kF58) side = -side;
    const bool deeper = k.depth > k.width;
    const float big = static_cast<float>(kF34 * (deeper ? k.width : k.depth));
    // The two shapes differ: 8 by 12 gives 5 - 2 * 2 = 1, while 12 by 8 gives 5 - 2 = 3.
    const float inner = static_cast<float>(big - (deeper ? static_cast<float>(2.0 * ux) : uy));
    const bool flag = k.flag != 0;  // the command is given -2.5 (clear) or 7 (set)
    double angle, ox, oy, oz = k.height;
    float radius;
    // Written as a negated less-than, so a distance equal to the inner radius goes to the circle.
    if (!flag && !(d < inner)) {
        // Uses the heading before the half-turn shift; t3 serves only to choose the side.
        angle = t[2] + side;
        radius = d < big ? d : big;
        ox = cx;
        oy = cy;
        oz = k.height;
    } else {
        const double dx = k.b[0] - k.a[0], dy = k.b[1] - k.a[1];
        angle = flag ? wrap(t[0] + kHalf) : t[0];
        // With a width of 8 this is 2 - 2.5 = -0.5. The negative radius puts the point opposite to
        // the angle.
        radius = flag ? static_cast<float>(ux + kF58)
                      : static_cast<float>(ux + std::sqrt(static_cast<double>(static_cast<float>(dx * dx + dy * dy))));
        ox = k.b[0];
        oy = k.b[1];
        oz = k.b[2];
    }
    const float px = static_cast<float>(ox + static_cast<float>(radius * rc_cos(angle)));
    const float py = static_cast<float>(oy + static_cast<float>(radius * rc_sin(angle)));
    // The height is added in both branches, so on the circle it counts twice: 1.5 + 1.5 = 3.
    const float pz = static_cast<float>(oz + static_cast<float>(k.height));
    return {3.0f, px, px, py, pz};
}

TEST_F(PlacementQueryCommands, ArenaTargetPoint) {
    ImagePlanter().f32(0x0018AC34, 0.625f).f32(0x0018AC38, 1.25f).f32(0x00170580, 0.375f);
    FakeFn heading(0x000826D0, 0);
    std::vector<double> queue;
    // Hands out the headings in call order. The queue holds three per case, and a fourth call
    // would read from an empty vector.
    heading.body([&queue](const FakeCall&) {
        vavodo_fpush(queue.front());
        queue.erase(queue.begin());
    });
    // The inner radius is 1 for the deeper shape, so y = 28.49 and 28.51 lie 0.99 and 1.01 from
    // the centre, one on each side of the limit.
    const ArenaCase cases[] = {
        {"deeper, outside: on the circle", 10, 20, 8, 12, 1.5f, {30, 40, 2}, {0, 0, 0}, 0, {0.5, 1.0, 2.0}},
        {"wider, outside: on the circle", 10, 20, 12, 8, 1.5f, {30, 40, 2}, {0, 0, 0}, 0, {0.5, 1.0, 2.0}},
        {"deeper, inside: beyond B", 10, 20, 8, 12, 1.5f, {15, 27, 2}, {1, 2, 3}, 0, {0.5, 1.0, 2.0}},
        {"flag: toward A", 10, 20, 8, 12, 1.5f, {30, 40, 2}, {1, 2, 3}, 1, {5.5, 1.0, 2.0}},
        {"the side turned back", 10, 20, 8, 12, 1.5f, {30, 40, 2}, {0, 0, 0}, 0, {0.5, 6.875, 3.875}},
        {"the side kept by the wrap", 10, 20, 8, 12, 1.5f, {30, 40, 2}, {0, 0, 0}, 0, {0.5, 7.375, 2.875}},
        {"wider, inside: beyond B", 10, 20, 12, 8, 1.5f, {17.5, 25.5, 2}, {1, 2, 3}, 0, {0.5, 1.0, 2.0}},
        {"just inside the inner circle", 10, 20, 8, 12, 1.5f, {15, 28.49, 2}, {1, 2, 3}, 0, {0.5, 1.0, 2.0}},
        {"just outside it", 10, 20, 8, 12, 1.5f, {15, 28.51, 2}, {1, 2, 3}, 0, {0.5, 1.0, 2.0}},
        {"a heading below the offset", 10, 20, 8, 12, 1.5f, {30, 40, 2}, {0, 0, 0}, 0, {0.5, 1.0, 1.0}},
    };
    for (const ArenaCase& k : cases) {
        const float rect[6] = {k.low_x, k.low_y, k.width, k.depth, static_cast<float>(kDivisor), k.height};
        const uint32_t at[6] = {0x0043B94C, 0x0043B950, 0x0043B95C, 0x0043B960, 0x0043B964, 0x0043B968};
        for (int i = 0; i < 6; i++) wrf(at[i], rect[i]);
        queue.assign(k.h, k.h + 3);
        // Cleared so that indices 0 to 2 below belong to this case.
        heading.calls.clear();
        const Call c = call(0x000B08A0, {str("unread"), num(k.b[0]), num(k.b[1]), num(k.b[2]), num(k.a[0]), num(k.a[1]),
                                         num(k.a[2]), num(k.flag == 0 ? -2.5f : 7.0f)});
        EXPECT_EQ(c.eax, 4u) << k.name;
        EXPECT_EQ(numbers(c), arena_point(k)) << k.name;
        ASSERT_EQ(heading.calls.size(), 3u);
        // B to A, A to C, B to C: eax the second point, ecx the first.
        EXPECT_EQ(rdf(heading.calls[0].ecx), k.b[0]);
        EXPECT_EQ(rdf(heading.calls[0].eax), k.a[0]);
        EXPECT_EQ(rdf(heading.calls[1].ecx), k.a[0]);
        EXPECT_EQ(rdf(heading.calls[1].eax), static_cast<float>(k.low_x + kF34 * k.width));
        EXPECT_EQ(rdf(heading.calls[2].ecx), k.b[0]);
    }
    report_.clear();
    // The first argument's value does not matter, but its type does: a number there, with the
    // other seven valid, is reported.
    call(0x000B08A0, {num(0), num(1), num(2), num(3), num(4), num(5), num(6), num(7)});
    EXPECT_EQ(report_.size(), 1u);
}

using PlacementQueryCommandsDeathTest = PlacementQueryCommands;

// The address lies inside the facing query, past its start at 0x000B0CF0. Googletest runs suites
// whose names end in DeathTest before the others.
TEST_F(PlacementQueryCommandsDeathTest, InnerEntryOfTheFacingQueryIsUnreached) {
    expect_unreached({0x000B0E77});
}

}  // namespace
