// The two tracks' segment schedules: marks, the loop, and the queued switch.
#include <gtest/gtest.h>

#include "bank_bench.h"
#include "runtime/guest_memory.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace sound;

class SoundTrackSchedules : public BankBench {
protected:
    struct Side {
        uint32_t address;
        const TrackFields* t;
    };
    static constexpr Side kSides[2] = {{0x000EEAC0, &kTrackA}, {0x000EEA00, &kTrackB}};

    // A description with marks {100, 300}, fades {40, 60} and loop 400.
    uint32_t describe(uint32_t marks_count = 2) {
        const uint32_t d = heap(24), marks = heap(8), fades = heap(8);
        wr32(marks, 100);
        wr32(marks + 4, 300);
        wr32(fades, 40);
        wr32(fades + 4, 60);
        wr32(d + description::kLoop, 400);
        wr32(d + description::kMarkCount, marks_count);
        wr32(d + description::kMarks, marks);
        wr32(d + description::kFades, fades);
        return d;
    }
    void step(const Side& s, uint32_t elapsed) {
        GuestCall(s.address).ecx(kBank).args({elapsed}).pops(4).result(Result::None).run();
    }
    void set(const TrackFields& t, uint32_t description, uint32_t position, int32_t remaining, uint32_t mark,
             uint32_t loop) {
        wr32(kBank + t.description, description);
        wr32(kBank + t.position, position);
        wr32(kBank + t.remaining, static_cast<uint32_t>(remaining));
        wr32(kBank + t.mark, mark);
        wr32(kBank + t.loop, loop);
    }
};

TEST_F(SoundTrackSchedules, MarksAndTheLoop) {
    struct Case {
        uint32_t position;
        int32_t remaining;
        uint32_t mark, loop, elapsed;
        uint32_t position_after;
        int32_t remaining_after;
        uint32_t mark_after;
    };
    const Case cases[] = {
        {100, 200, 0, 400, 250, 350, 350, 1},   // the example: past the next mark, around the loop
        {100, 200, 0, 400, 150, 250, 50, 0},    // before the mark: only the time counts down
        {100, 200, 0, 400, 199, 299, 1, 0},     // still ahead of the mark: nothing more
        {100, 200, 0, 400, 200, 300, 400, 1},   // exactly at the mark: 300 - 300 + 400
        {100, 20, 0, 400, 50, 150, 150, 1},     // past the time, below the next mark
        {350, 50, 1, 400, 100, 50, 50, 0},      // around the loop to mark 0
        {350, 50, 1, 0, 100, 450, static_cast<int32_t>(100u - 450u), 0},  // no loop: no wrap
    };
    for (const Side& s : kSides) {
        for (const Case& c : cases) {
            set(*s.t, describe(), c.position, c.remaining, c.mark, c.loop);
            step(s, c.elapsed);
            EXPECT_EQ(rd32(kBank + s.t->position), c.position_after) << c.elapsed;
            EXPECT_EQ(static_cast<int32_t>(rd32(kBank + s.t->remaining)), c.remaining_after) << c.elapsed;
            EXPECT_EQ(rd32(kBank + s.t->mark), c.mark_after) << c.elapsed;
        }
        // Without a description nothing moves.
        set(*s.t, 0, 5, 5, 0, 400);
        step(s, 50);
        EXPECT_EQ(rd32(kBank + s.t->position), 5u);
    }
}

TEST_F(SoundTrackSchedules, NoMarksAnswerZero) {
    for (const Side& s : kSides) {
        set(*s.t, describe(0), 100, 10, 1, 400);
        step(s, 20);
        EXPECT_EQ(rd32(kBank + s.t->mark), 0u);
        EXPECT_EQ(rd32(kBank + s.t->remaining), 380u);  // mark 0 at 100, position 120: 100 - 120 + 400
    }
}

TEST_F(SoundTrackSchedules, QueuedSwitchPlaysAtTheMark) {
    FakeFn play(0x000EE310, 20), forget(0x000EA180, 0);
    play.args(5);
    // Track A: the name from a stack copy, its schedule forgotten first.
    set(kTrackA, describe(), 100, 10, 1, 400);
    wr8(kBank + kTrackA.switch_queued, 1);
    put(kBank + 0x1C4, "LAKE");
    wr8(kBank + 0x2C8, 3);
    step(kSides[0], 10);
    ASSERT_EQ(play.calls.size(), 1u);
    EXPECT_NE(play.calls[0].arg(0), kBank + 0x1C4);
    EXPECT_EQ(text(play.calls[0].arg(0)), "LAKE");
    EXPECT_EQ(std::vector<uint32_t>(play.calls[0].args.begin() + 1, play.calls[0].args.end()),
              (std::vector<uint32_t>{1, 3, 0, 60}));
    ASSERT_EQ(forget.calls.size(), 1u);
    EXPECT_LT(forget.calls[0].seq, play.calls[0].seq);
    // Track B: the name in place, nothing forgotten.
    set(kTrackB, describe(), 100, 0, 0, 400);
    wr8(kBank + kTrackB.switch_queued, 1);
    put(kBank + 0x2D4, "POND");
    wr8(kBank + 0x3D8, 4);
    step(kSides[1], 0);
    ASSERT_EQ(play.calls.size(), 2u);
    EXPECT_EQ(play.calls[1].arg(0), kBank + 0x2D4);
    EXPECT_EQ(std::vector<uint32_t>(play.calls[1].args.begin() + 1, play.calls[1].args.end()),
              (std::vector<uint32_t>{1, 4, 0, 40}));
    EXPECT_EQ(forget.calls.size(), 1u);
}

}  // namespace
