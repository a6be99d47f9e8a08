// The geometry queries and the arena rectangle over planted positions and
// image constants: heading with the planted offset, the position or the
// brain record's, the cosine at P (with the length bound at, below and
// above), the rectangle from four corners with the planted start values,
// and the defaults pushed when a check fails or a name names nothing.
#include <cmath>

#include "../script_commands/command_bench.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace script;

// The planted constants set the expected results: 0.75 times 3 is the heading offset, 500 and -500
// are the rectangle's starting minimum and maximum, and the double 0.125 is the cosine's length
// bound.
class GeometryCommands : public CommandBench {
protected:
    void SetUp() override {
        CommandBench::SetUp();
        a_ = object("alpha");
        ImagePlanter()
            .f32(0x0018AC34, 0.75f)
            .f32(0x0017A9A4, 3.0f)
            .f32(0x001850F8, 0.0001f)
            .f32(0x00170768, 500.0f)
            .f32(0x0017AAC8, -500.0f)
            .f64(0x0017AAC0, 0.125);
    }
    uint32_t a_ = 0;
};

TEST_F(GeometryCommands, HeadingWithTheImageOffset) {
    // The offset is 0.75 * 3 = 2.25 radians, so a heading of -2 gives an angle of 0.25. The
    // handler pushes its cosine, its sine and a 0.
    for (float heading : {0.0f, 0.25f, -2.0f}) {
        wr32(a_ + 0xE8, bits(heading));
        const Call c = call(0x000AC9B0, {str("alpha")});
        ASSERT_EQ(c.eax, 3u);
        const double angle = static_cast<double>(heading) + 0.75 * 3.0;
        EXPECT_FLOAT_EQ(c.pushed.at(0).number(), static_cast<float>(std::cos(angle))) << heading;
        EXPECT_FLOAT_EQ(c.pushed.at(1).number(), static_cast<float>(std::sin(angle))) << heading;
        EXPECT_EQ(c.pushed.at(2).payload, 0u);
    }
    // A wrong type or a missing name pushes nothing here, while the position query below pushes
    // three zeros.
    EXPECT_EQ(call(0x000AC9B0, {num(1)}).eax, 0u);
    testing::internal::CaptureStderr();
    EXPECT_EQ(call(0x000AC9B0, {str("nobody")}).eax, 0u);
    EXPECT_EQ(occurrences(testing::internal::GetCapturedStderr(), no_object_line(0x000AC9B0, "nobody")), 1u);
}

TEST_F(GeometryCommands, PositionOrTheBrainRecords) {
    place(a_, 1.0f, 2.0f, 3.0f);
    const uint32_t brain = heap(0x100, 4);
    wr32(brain + 0xE8, bits(7.0f));
    wr32(brain + 0xEC, bits(8.0f));
    wr32(brain + 0xF0, bits(9.0f));
    struct Row {
        const char* name;
        uint32_t klass, brain;
        std::vector<Arg> args;
        std::vector<float> want;
    };
    // The brain record's position is used only when class bit 0x200 is set and the pointer at
    // +0x494 isn't null. Each failed check still returns three values.
    const Row rows[] = {
        {"an object", 0, brain, {str("alpha")}, {1, 2, 3}},
        {"a character without a brain", 0x200, 0, {str("alpha")}, {1, 2, 3}},
        {"a character with a brain", 0x200, brain, {str("alpha")}, {7, 8, 9}},
        {"all classes but a character, with a brain", ~0x200u, brain, {str("alpha")}, {1, 2, 3}},
        {"wrong count", 0x200, brain, {str("alpha"), num(1)}, {0, 0, 0}},
        {"a number", 0x200, brain, {num(1)}, {0, 0, 0}},
        {"no object", 0x200, brain, {str("nobody")}, {0, 0, 0}},
    };
    for (const Row& row : rows) {
        wr32(a_ + 0x124, row.klass);
        wr32(a_ + 0x494, row.brain);
        const Call c = call(0x000AE4F0, row.args);
        EXPECT_EQ(c.eax, 3u) << row.name;
        EXPECT_EQ(numbers(c), row.want) << row.name;
    }
}

TEST_F(GeometryCommands, CosineAtP) {
    struct Row {
        const char* name;
        std::vector<float> pqr;
        float want;
    };
    // The nine numbers are P, Q and R, and the result is the cosine of the angle at P. When R lies
    // within 0.125 of P the answer is 1.0: at 0.125 exactly the opposite direction is hidden, at
    // 0.126 it shows as -1. Q has no such rule; Q = P gives 0.
    const Row rows[] = {
        {"R = P", {1, 1, 1, 5, 2, 0, 1, 1, 1}, 1.0f},
        {"Q = P", {1, 1, 1, 1, 1, 1, 4, 5, 1}, 0.0f},
        {"on the ray", {1, 1, 1, 3, 1, 1, 9, 1, 1}, 1.0f},
        {"opposite", {1, 1, 1, -3, 1, 1, 9, 1, 1}, -1.0f},
        {"right angle", {0, 0, 0, 0, 0, 2, 3, 0, 0}, 0.0f},
        {"60 degrees", {0, 0, 0, 1, 0, 0, 0.5f, 0.8660254f, 0}, 0.5f},
        {"R at the bound: 1.0", {0, 0, 0, -1, 0, 0, 0.125f, 0, 0}, 1.0f},
        {"R past the bound", {0, 0, 0, -1, 0, 0, 0.126f, 0, 0}, -1.0f},
    };
    for (const Row& row : rows) {
        std::vector<Arg> args;
        for (float v : row.pqr) args.push_back(num(v));
        const Call c = call(0x000AE280, args);
        EXPECT_EQ(c.eax, 1u) << row.name;
        ASSERT_EQ(c.pushed.size(), 1u) << row.name;
        // The tolerance allows for rounding in the normalised lengths, as in the 60 degree row,
        // where 0.8660254 is itself rounded.
        EXPECT_NEAR(c.pushed[0].number(), row.want, 1e-6) << row.name;
    }
    report_.clear();
    const Call c = call(0x000AE280, {num(1), num(2)});
    EXPECT_EQ(c.eax, 1u);
    EXPECT_EQ(numbers(c), std::vector<float>{0.0f});
    // A short count gives one report, and a single 0 is still pushed for the script.
    EXPECT_EQ(report_, std::vector<std::string>{"count 9, got 2"});
}

TEST_F(GeometryCommands, ArenaRectangleFromFourCorners) {
    const uint32_t b = object("b"), c = object("c"), d = object("d");
    // Reads the eight floats in order: minimum x and y, maximum x and y, the two spans, a value
    // that is 5 in all three results, and the height of the first corner.
    auto arena = [] {
        std::vector<float> v;
        for (uint32_t k = 0; k < 8; k++) v.push_back(rdf(0x0043B94C + 4 * k));
        return v;
    };
    place(a_, 1.0f, -2.0f, 6.0f);
    place(b, 4.0f, 3.0f, 7.0f);
    place(c, -3.0f, 1.0f, 8.0f);
    place(d, 2.0f, 10.0f, 9.0f);
    EXPECT_EQ(call(0x000AE830, {str("any"), str("alpha"), str("b"), str("c"), str("d")}).eax, 0u);
    // Minimum (-3, -2) and maximum (4, 10) come from different corners, the spans are 4 + 3 = 7
    // and 10 + 2 = 12, and 6 is alpha's height.
    EXPECT_EQ(arena(), (std::vector<float>{-3, -2, 4, 10, 7, 12, 5, 6}));
    // One corner four times: equal bounds, spans 0.
    call(0x000AE830, {str("any"), str("b"), str("b"), str("b"), str("b")});
    EXPECT_EQ(arena(), (std::vector<float>{4, 3, 4, 3, 0, 0, 5, 7}));
    // Every corner beyond the image's start values: the starts stay.
    place(b, 600.0f, -600.0f, 1.0f);
    call(0x000AE830, {str("any"), str("b"), str("b"), str("b"), str("b")});
    // 600 isn't below the starting 500, so the minimum x stays 500, and -600 isn't above -500, so
    // the maximum y stays -500. The other two bounds take the corner's values.
    EXPECT_EQ(arena(), (std::vector<float>{500, -600, 600, -500, 100, 100, 5, 1}));
    // A missing corner or a failed check changes nothing.
    const std::vector<float> before = arena();
    testing::internal::CaptureStderr();
    call(0x000AE830, {str("any"), str("alpha"), str("b"), str("nobody"), str("d")});
    EXPECT_EQ(occurrences(testing::internal::GetCapturedStderr(), no_object_line(0x000AE830, "nobody")), 1u);
    // The first argument's text plays no part in the result, but a number there fails the check.
    call(0x000AE830, {num(1), str("alpha"), str("b"), str("c"), str("d")});
    EXPECT_EQ(arena(), before);
}

}  // namespace
