// The ladder commands: the mount's calls in order with the angles scaled
// by the planted turn factor and the motion numbers as given, two mounts
// in a row, the plain release and the release toward a second object
// (every call in order, then through the real flag and stance routines
// without a mount), the missing-object and missing-brain lines, and the
// release's inner entry.
#include "held_actor_bench.h"
#include "support/unreached_entries.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace script;

// The tests run the mount and release handlers on a character with faked routines around them, and
// compare the full sequence of calls as well as the words left in the character and its brain.
// LadderFakes adds the ladder's routines to those of HoldFakes, and its order() merges both sets
// into one sequence to hold against a list built with joined(). Mount and release are mirror
// images: the bits one sets the other clears, so each test plants the opposite state first. One
// test leaves the flag and stance routines real to see their effect on memory.
class LadderCommands : public HeldActorBench {
protected:
    void SetUp() override {
        HeldActorBench::SetUp();
        // Halving keeps the expected angles exact in a float, so they can be compared bit for bit:
        // 10 becomes 5, -20 becomes -10 and 30 becomes 15.
        wr32(0x0043B98C, bits(0.5f));  // the turn factor
    }
};

// The hold's calls and the ladder's own.
struct LadderFakes : HoldFakes {
    FakeFn place{0x00086610, 4}, face{0x00053E00, 4}, turn{0x000C28B0, 4}, move{0x000C5EC0, 28};
    FakeFn release{0x000BF8F0, 0}, keep{0x000C26D0, 0}, tell{0x000C5F20, 12};
    // The four floats behind each call's pointer, copied while the call runs. The recorded
    // argument is just an address, and its contents may have changed by the time the test looks.
    std::vector<std::vector<float>> placed;
    LadderFakes() {
        for (FakeFn* f : {&place, &face, &turn, &move, &tell}) f->args(7);
        // The callback keeps a pointer to this object, so a LadderFakes has to stay where it was
        // built; a copy would still fill the first one's list.
        place.body([this](const FakeCall& c) {
            std::vector<float> v;
            for (uint32_t k = 0; k < 4; k++) v.push_back(rdf(c.arg(0) + 4 * k));
            placed.push_back(v);
        });
    }
    // Merges the calls of all the fakes held here into one sequence of routine addresses. A fake
    // made outside this struct has to be added by the test itself.
    std::vector<uint32_t> order() const {
        std::vector<MarkedFake> all = hold_fakes();
        for (const FakeFn* f : {&place, &face, &turn, &move, &release, &keep, &tell}) all.push_back(f);
        return call_order(all);
    }
};

// The two lists differ in their first entry alone. The five setters that follow are the same
// routines for on and off, so the tests must also check the word each one was given.
const std::vector<uint32_t> kFlagsOff = {0xC67B0, 0xDD610, 0xDD630, 0xDD520, 0xDD570, 0xDD5C0};
const std::vector<uint32_t> kFlagsOn = {0xC67A0, 0xDD610, 0xDD630, 0xDD520, 0xDD570, 0xDD5C0};

std::vector<uint32_t> joined(std::initializer_list<std::vector<uint32_t>> parts) {
    std::vector<uint32_t> v;
    for (const auto& p : parts) v.insert(v.end(), p.begin(), p.end());
    return v;
}

TEST_F(LadderCommands, MountCallsEveryStepInOrder) {
    LadderFakes fk;
    // All bits are set so that the single cleared bit, 0x20, stands out and the rest are seen to
    // survive.
    wr32(a_ + 0x110, 0xFFFFFFFF);
    EXPECT_EQ(call(0x000ADC30, {str("a"), num(10), num(-20), num(30), num(5), num(6), num(7), num(8)}).eax, 0u);
    EXPECT_EQ(fk.order(), joined({{0xC6150, 0x53BC0}, kFlagsOff, {0x86660, 0x86610, 0x53E00, 0xC28B0, 0xC5EC0}}));
    EXPECT_EQ(fk.raise.calls[0].arg(0), a_);
    EXPECT_EQ(fk.raise.calls[0].arg(1), 47u);
    EXPECT_EQ(fk.raise.calls[0].ecx, kHelpers);
    EXPECT_EQ(fk.stop.calls[0].ecx, brain_);
    for (FakeFn* f : fk.setters()) {
        EXPECT_EQ(f->calls[0].ecx, a_);
        EXPECT_EQ(f->calls[0].arg(0), 0u);
    }
    EXPECT_EQ(fk.stance.calls[0].arg(0), 0u);
    EXPECT_EQ(fk.place.calls[0].ecx, a_);
    // The first two angles, scaled, fill the first two places. The third is left at 0 here and
    // goes to the face and turn calls as 15.
    EXPECT_EQ(fk.placed, (std::vector<std::vector<float>>{{5.0f, -10.0f, 0.0f, 1.0f}}));
    EXPECT_EQ(fk.face.calls[0].ecx, brain_);
    EXPECT_EQ(fk.face.calls[0].arg(0), bits(15.0f));
    EXPECT_EQ(fk.turn.calls[0].ecx, a_ + 0x130);
    EXPECT_EQ(fk.turn.calls[0].arg(0), bits(15.0f));
    // The motion numbers unscaled, then 0.0 and 10.
    EXPECT_EQ(fk.move.calls[0].args, (std::vector<uint32_t>{a_, bits(5.0f), bits(6.0f), bits(7.0f), bits(8.0f), 0, 10}));
    EXPECT_EQ(fk.move.calls[0].ecx, kHelpers);
    EXPECT_EQ(rd32(brain_), 0x60000u);
    EXPECT_EQ(rd32(a_ + 0x110), 0xFFFFFFDFu);
    EXPECT_EQ(rd8(a_ + 0x3B9), 1u);
    // A second mount repeats every step.
    call(0x000ADC30, {str("a"), num(10), num(-20), num(30), num(5), num(6), num(7), num(8)});
    EXPECT_EQ(fk.raise.calls.size(), 2u);
    // One mount makes 13 calls: 2 to begin, 6 for the flags and 5 to place and move. Two mounts
    // make 26, so no step is skipped for a character already mounted.
    EXPECT_EQ(fk.order().size(), 26u);
}

TEST_F(LadderCommands, ReleasesCallEveryStepInOrder) {
    const uint32_t vtable = heap(0x100, 4);
    struct Row {
        uint32_t handler;
        std::vector<Arg> args;
        std::vector<uint32_t> order;
    };
    // The two releases do not share an order: the plain one sets the stance before the 0xBF8F0
    // call, the one toward an object after it.
    const std::vector<Row> rows = {
        {0x000ADFC0, {str("a")}, joined({{0x86610}, kFlagsOn, {0x86660, 0xBF8F0}})},
        {0x000ADE70, {str("a"), str("b")}, joined({{0xC26D0, 0xC5F20, 0x86610}, kFlagsOn, {0xBF8F0, 0x86660, 0}})},
    };
    for (const Row& row : rows) {
        // New fakes for each row, so that calls[0] belongs to this row's handler.
        LadderFakes fk;
        FakeFn react(0, 8);
        react.args(2);
        FakeVtable(vtable).slot(0xA8, react);
        wr32(a_, vtable);
        // The state a mount would leave, with every other bit of the brain word set too. The
        // release must clear 0x60000 alone, giving 0xFFF9FFFF.
        wr32(brain_, 0xFFFFFFFF);
        wr32(a_ + 0x110, 0);
        wr8(a_ + 0x3B9, 1);
        EXPECT_EQ(call(row.handler, row.args).eax, 0u);
        std::vector<uint32_t> order = fk.order();
        // The vtable routine is not among the fakes that order() merges. Its 0 is added at the end
        // and tells that it was called, not at which point.
        if (!react.calls.empty()) order.push_back(0);
        EXPECT_EQ(order, row.order) << std::hex << row.handler;
        EXPECT_EQ(fk.placed, (std::vector<std::vector<float>>{{0.0f, 0.0f, 0.0f, 1.0f}}));
        for (FakeFn* f : fk.setters()) EXPECT_EQ(f->calls[0].arg(0), 1u);
        EXPECT_EQ(fk.stance.calls[0].arg(0), 1u);
        EXPECT_EQ(fk.release.calls[0].ecx, a_ + 0x130);
        EXPECT_EQ(rd32(brain_), 0xFFF9FFFFu);
        EXPECT_EQ(rd32(a_ + 0x110), 0x20u);
        EXPECT_EQ(rd8(a_ + 0x3B9), 0u);
        if (row.handler == 0x000ADE70) {
            EXPECT_EQ(fk.keep.calls[0].ecx, a_ + 0x130);
            EXPECT_EQ(fk.tell.calls[0].ecx, kHelpers);
            EXPECT_EQ(fk.tell.calls[0].arg(0), a_);
            EXPECT_EQ(fk.tell.calls[0].arg(1), b_);
            EXPECT_EQ(fk.tell.calls[0].arg(2), bits(2.0f));
            EXPECT_EQ(react.calls[0].ecx, a_);
            EXPECT_EQ(react.calls[0].args, (std::vector<uint32_t>{10000, 6}));
        }
    }
}

TEST_F(LadderCommands, AReleaseWithoutAMountThroughTheRealRoutines) {
    // Only these two are faked; the flag and stance routines run for real and change the
    // character's words.
    FakeFn place(0x00086610, 4), release(0x000BF8F0, 0);
    wr32(a_ + 0x110, 0x1);
    wr32(a_ + 0x2A4, 0);
    wr32(a_ + 0x460, 0);
    wr8(a_ + 0x3B9, 7);
    call(0x000ADFC0, {str("a")});
    // Bit 0x1 was there before. The release adds 0x20 and the setters add 0x40, 0x80, 0x100, 0x400
    // and 0x800, which together make 0xDE1.
    EXPECT_EQ(rd32(a_ + 0x110), 0xDE1u);
    EXPECT_EQ(rd32(a_ + 0x2A4) & 7u, 7u);
    EXPECT_EQ(rd32(a_ + 0x460), 6u);
    EXPECT_EQ(rd8(a_ + 0x3B9), 0u);
    EXPECT_EQ(release.calls.size(), 1u);
}

TEST_F(LadderCommands, MissingObjectsAndBrainsSkipWithOneLine) {
    LadderFakes fk;
    // A missing second object: the first named character is left alone.
    testing::internal::CaptureStderr();
    call(0x000ADE70, {str("a"), str("ghost")});
    EXPECT_EQ(occurrences(testing::internal::GetCapturedStderr(), "no object named \"ghost\""), 1u);
    // The object "b" exists but was given no brain, so it gets a different line from a name that
    // finds nothing.
    const std::vector<LineRow> rows = {
        {0x000ADC30, {str("nobody"), num(0), num(0), num(0), num(0), num(0), num(0), num(0)}, no_object_line(0x000ADC30, "nobody")},
        {0x000ADC30, {str("b"), num(0), num(0), num(0), num(0), num(0), num(0), num(0)}, "[SCRIPT] sub_000ADC30: \"b\" has no brain"},
        {0x000ADFC0, {str("nobody")}, no_object_line(0x000ADFC0, "nobody")},
        {0x000ADFC0, {str("b")}, "[SCRIPT] sub_000ADFC0: \"b\" has no brain"},
                {0x000ADE70, {str("b"), str("a")}, "[SCRIPT] sub_000ADE70: \"b\" has no brain"},
    };
    expect_one_line_each(rows);
    // Covers the "ghost" call as well: a command that lacks an object or a brain must stop before
    // its first outside call.
    EXPECT_TRUE(fk.order().empty());
}

using LadderCommandsDeathTest = LadderCommands;

TEST_F(LadderCommandsDeathTest, InnerEntryOfTheReleaseIsUnreached) {
    // This address is 0x40 bytes into the plain release at 0x000ADFC0.
    expect_unreached({0x000AE000});
}

}  // namespace
