// The cutscene tick over one table of event lists and time steps (waits,
// exact hits, NaN, the skip's 3600 s, cues, audio flushes, handler types,
// unknown types, a size-0 record), the jump table's unknown word, the long
// cue; the driver; the early end by asset.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "cutscene_builder.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/image_planter.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace cutscene;

// Types of the test image: the jump table's cases in a permuted assignment.
const uint16_t kWait = 0x103, kFlush = 0x105, kCue = 0x107, kTableType = 0x101;
// kHandled and kMoves get a row in the handler table that SetUp plants. kUnhandled has none there
// and also lies outside the jump table's 0x100..0x108, so the walk has to step over it by its size
// alone.
const uint16_t kHandled = 0x2A, kUnhandled = 0x2B, kMoves = 0x2C;
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// build() turns each kind into one record. Zero is a kHandled record of size 0, so the address
// "after" it is the record itself.
enum class Ev { Wait, Cue, Flush, Handler, TableType, Unhandled, Moves, End, Zero };
// build() reads `wait` only for Ev::Wait and `text` only for Ev::Cue; the other kinds ignore both.
struct Event {
    Ev kind;
    float wait = 0;
    std::string text = {};
};

// The tick runs on player 2 while the routines it calls are replaced by fakes. step_ and end_ keep
// the time steps and the ending, cues_ the formatted texts, and order_ the sequence of the audio
// calls, which separate call logs could not show.
class CutsceneTick : public CutsceneTest {
protected:
    void SetUp() override {
        CutsceneTest::SetUp();
        o_ = player(2);
        set_player(2, 3);
        // The odd word is here the same as the handler cases' word, so type 0x102 behaves like
        // 0x101; only the dispatch test plants another one.
        plant_jump_table(0x0001B66F);
        ImagePlanter().cstr(0x001702F4, "<%s>");
        // The image's zero, odd: an overshoot of 1/16 is the exact hit, one of 0 is not.
        ImagePlanter().f32(0x0018AC58, 0.0625f);
        handler_ = std::make_unique<FakeFn>(0x00160100, 4);
        moves_ = std::make_unique<FakeFn>(0x00160110, 4);
        // Moves the current event to the record after it: the walk advances from there.
        moves_->body([this](const FakeCall& c) {
            wr32(o_ + kCurrentEvent, c.arg(0) + rd16(c.arg(0)));
        });
        // Pairs of event type and handler address. kHandled and kTableType share one fake, so the
        // tests can check both ways to a handler, by plain type and by jump-table case, with the
        // same expectations.
        ImagePlanter().words(0x001701A8, {0x77, 0x00160120, kHandled, 0x00160100, kTableType, 0x00160100, kMoves,
                                           0x00160110});
        step_ = std::make_unique<FakeFn>(0x00019FF0, 4);
        end_ = std::make_unique<FakeFn>(0x000199C0, 0);
        sound_ = std::make_unique<FakeFn>(0x000C3B60, 0);
        sound_->args(1).body([this](const FakeCall& c) {
            std::string t;
            // The limit of 300 ends the read when a text has no terminator. It lies well above the
            // 127 characters a cut cue may have, so a cue that was not cut would still show as too
            // long.
            for (uint32_t a = c.arg(0); rd8(a) && t.size() < 300; a++) t += static_cast<char>(rd8(a));
            cues_.push_back(t);
        });
        ready_ = std::make_unique<FakeFn>(0x000E9100, 0);
        ready_->body([this](const FakeCall&) {
            order_.push_back("ready");
            // The answer is set while the call is running, so each call returns the next entry of
            // readiness_. Once the list is empty the answer is 1, which keeps a waiting loop from
            // spinning for ever.
            ready_->returns_eax(readiness_.empty() ? 1 : readiness_.front());
            if (!readiness_.empty()) readiness_.erase(readiness_.begin());
        });
        // Only the pointer to the name is kept, so the names passed here have to outlive the
        // fakes; string literals do.
        auto recorder = [this](uint32_t address, const char* name) {
            auto f = std::make_unique<FakeFn>(address, 0);
            f->body([this, name](const FakeCall&) { order_.push_back(name); });
            return f;
        };
        raise_ = recorder(0x000E34F0, "raise");
        stepped_ = recorder(0x000E35F0, "stepped");
        empty_ = recorder(0x000E47D0, "empty");
        control_ = recorder(0x000C4090, "control");
        flushed_ = recorder(0x000C3560, "flushed");
    }
    // Types 0x100..0x108: end, table type, handler case, wait, handler case,
    // flush, handler case, cue, handler case.
    void plant_jump_table(uint32_t odd_word) {
        // The index is the type minus 0x100: 0x103 picks the fourth word, 0x0001B5BC, and 0x102
        // the third, which is odd_word.
        ImagePlanter().words(0x0001B710, {0x0001B6A6, 0x0001B66F, odd_word, 0x0001B5BC, 0x0001B66F, 0x0001B657,
                                          0x0001B66F, 0x0001B627, 0x0001B66F});
    }
    // The list at a fresh block; the player's current event at its first record.
    std::vector<uint32_t> build(const std::vector<Event>& events) {
        EventList list(heap(1024));
        std::vector<uint32_t> recs;
        for (const Event& e : events) {
            switch (e.kind) {
            case Ev::Wait: recs.push_back(list.wait(kWait, e.wait)); break;
            case Ev::Cue: recs.push_back(list.text(kCue, e.text)); break;
            case Ev::Flush: recs.push_back(list.record(kFlush, 4)); break;
            case Ev::Handler: recs.push_back(list.record(kHandled, 12)); break;
            case Ev::TableType: recs.push_back(list.record(kTableType, 8)); break;
            case Ev::Unhandled: recs.push_back(list.record(kUnhandled, 16)); break;
            case Ev::Moves: recs.push_back(list.record(kMoves, 8)); break;
            case Ev::End: recs.push_back(list.end_record()); break;
            case Ev::Zero: recs.push_back(list.record(kHandled, 0)); break;
            }
        }
        // The list needs at least one event, since the first record is read without a check.
        wr32(o_ + kCurrentEvent, recs[0]);
        return recs;
    }
    // dt is handed over as its raw bits, so a NaN arrives unchanged. The routine itself removes
    // the 4 bytes of its argument.
    GuestCallResult tick(float dt) {
        return GuestCall(0x0001B580).ecx(o_).args({vavodo_bits(dt)}).pops(4).result(Result::None).run();
    }
    // The steps stay raw bits: a NaN step equals the expected NaN here, which a comparison of
    // floats would refuse.
    std::vector<uint32_t> steps() const {
        std::vector<uint32_t> v;
        for (const FakeCall& c : step_->calls) {
            EXPECT_EQ(c.ecx, o_);
            v.push_back(c.arg(0));
        }
        return v;
    }

    uint32_t o_ = 0;
    std::unique_ptr<FakeFn> handler_, moves_, step_, end_, sound_, ready_, raise_, stepped_, empty_, control_,
        flushed_;
    std::vector<std::string> cues_, order_;
    std::vector<uint32_t> readiness_;
};

uint32_t b(float f) {
    return vavodo_bits(f);
}

// The loop derives further expectations from the events: a special kind is looked for at index 0
// and Ev::Zero at index 1. A new case has to keep these places or its checks will not fit.
struct TickCase {
    const char* name;
    std::vector<Event> events;
    float clock, dt;
    std::vector<uint32_t> steps;  // the d of each passed wait, then the final step
    int current;                  // index of the record current at the end
    bool ended;
    float clock_after;
    std::vector<std::string> order = {};
    std::vector<uint32_t> readiness = {};
};

TEST_F(CutsceneTick, EventListsAndTimeSteps) {
    // Spanning waits: clock 0 and dt 1.0 pass the 0.5 wait with 0.5 over, then the 0.25 wait with
    // 0.25 over; 2.0 is not reached, so 0.25 is both the final step and the new clock. Exact hit:
    // 0.5 + 0.5625 - 1.0 = 0.0625 equals the planted constant, so that wait gets no step and dt
    // goes on whole as 0.5625. Moved event: the handler makes the wait current and the walk
    // advances past it, so no step is taken before the end.
    const TickCase cases[] = {
        {"dt below the remaining wait", {{Ev::Wait, 1.0f}, {Ev::End}}, 0.25f, 0.5f, {b(0.5f)}, 0, false, 0.75f},
        {"dt spanning several waits",
         {{Ev::Wait, 0.5f}, {Ev::Wait, 0.25f}, {Ev::Wait, 2.0f}, {Ev::End}},
         0.0f, 1.0f, {b(0.5f), b(0.25f), b(0.25f)}, 2, false, 0.25f},
        {"overshoot carried with an uneven clock",
         {{Ev::Wait, 0.3f}, {Ev::Wait, 0.7f}, {Ev::End}},
         0.1f, 0.45f,
         {b(0.3f - 0.1f),
          b(static_cast<float>(static_cast<double>(0.1f) + static_cast<double>(0.45f) - static_cast<double>(0.3f)))},
         1, false,
         static_cast<float>(0.0 + static_cast<double>(static_cast<float>(
                                      static_cast<double>(0.1f) + static_cast<double>(0.45f) - static_cast<double>(0.3f))))},
        {"exact hit: no step, dt unchanged", {{Ev::Wait, 1.0f}, {Ev::Wait, 5.0f}, {Ev::End}}, 0.5f, 0.5625f,
         {b(0.5625f)}, 1, false, 0.5625f},
        {"overshoot of 0 is no exact hit", {{Ev::Wait, 1.0f}, {Ev::Wait, 5.0f}, {Ev::End}}, 0.5f, 0.5f,
         {b(0.5f), b(0.0f)}, 1, false, 0.0f},
        {"NaN dt counts as reached", {{Ev::Wait, 1.0f}, {Ev::Wait, 2.0f}, {Ev::End}}, 0.0f, kNaN, {b(1.0f), b(2.0f)}, 2,
         true, 0.0f},
        {"NaN wait counts as reached", {{Ev::Wait, kNaN}, {Ev::End}}, 0.0f, 0.5f, {b(kNaN)}, 1, true, 0.0f},
        {"3600 runs to the end record", {{Ev::Wait, 1.0f}, {Ev::Wait, 2.0f}, {Ev::End}}, 0.5f, 3600.0f,
         {b(0.5f), b(2.0f)}, 2, true, 0.0f},
        {"named cue", {{Ev::Cue, 0, "door_slam"}, {Ev::Wait, 10.0f}, {Ev::End}}, 0.0f, 0.5f, {b(0.5f)}, 1, false, 0.5f},
        {"audio flush, ready at once", {{Ev::Flush}, {Ev::Wait, 10.0f}, {Ev::End}}, 0.0f, 0.5f, {b(0.5f)}, 1, false, 0.5f,
         {"ready", "flushed"}},
        {"audio flush, ready on the third ask", {{Ev::Flush}, {Ev::Flush}, {Ev::Wait, 10.0f}, {Ev::End}}, 0.0f, 0.5f,
         {b(0.5f)}, 2, false, 0.5f,
         {"ready", "raise", "ready", "empty", "control", "ready", "stepped", "flushed"}, {0, 0, 1}},
        {"handler type", {{Ev::Handler}, {Ev::Wait, 10.0f}, {Ev::End}}, 0.0f, 0.5f, {b(0.5f)}, 1, false, 0.5f},
        {"handler case of the jump table", {{Ev::TableType}, {Ev::Wait, 10.0f}, {Ev::End}}, 0.0f, 0.5f, {b(0.5f)}, 1,
         false, 0.5f},
        {"handler moves the current event", {{Ev::Moves}, {Ev::Wait, 10.0f}, {Ev::End}}, 0.0f, 0.5f, {}, 2, true, 0.0f},
        {"type in no table is skipped", {{Ev::Unhandled}, {Ev::Wait, 10.0f}, {Ev::End}}, 0.0f, 0.5f, {b(0.5f)}, 1, false,
         0.5f},
        {"size 0 ends the walk", {{Ev::Wait, 0.25f}, {Ev::Zero}}, 0.0f, 0.5f, {b(0.25f)}, 1, true, 0.0f},
    };
    // All cases share one set of fakes, so every log is emptied first; a call left over from the
    // case before would count for the next one.
    for (const TickCase& c : cases) {
        SCOPED_TRACE(c.name);
        step_->calls.clear();
        end_->calls.clear();
        handler_->calls.clear();
        moves_->calls.clear();
        cues_.clear();
        order_.clear();
        readiness_ = c.readiness;
        // The byte is expected to be 1 after a flush and 0 otherwise, so it has to start at 0 in
        // each case.
        wr8(0x006B2D40, 0);
        const std::vector<uint32_t> recs = build(c.events);
        wrf(o_ + kWaitClock, c.clock);
        // The tick reports a size-0 event on stderr; the capture covers the tick alone, and its
        // text is checked at the end of the case.
        testing::internal::CaptureStderr();
        tick(c.dt);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(steps(), c.steps);
        EXPECT_EQ(rd32(o_ + kCurrentEvent), recs[static_cast<size_t>(c.current)]);
        EXPECT_EQ(end_->calls.size(), c.ended ? 1u : 0u);
        // EXPECT_EQ does not stop the test, so the call is only looked at when an ending is
        // expected.
        if (c.ended) {
            EXPECT_EQ(end_->calls[0].ecx, o_);
        }
        EXPECT_EQ(rdf(o_ + kWaitClock), c.clock_after);
        EXPECT_EQ(order_, c.order);
        // A case with an expected audio order is a case with a flush; no other kind of event fills
        // order_.
        const bool flush = !c.order.empty();
        EXPECT_EQ(rd8(0x006B2D40), flush ? 1u : 0u);
        const Event& first = c.events[0];
        if (first.kind == Ev::Cue) {
            EXPECT_EQ(cues_, (std::vector<std::string>{"<" + first.text + ">"}));
        } else {
            EXPECT_TRUE(cues_.empty());
        }
        if (first.kind == Ev::Handler || first.kind == Ev::TableType) {
            // The size has to be asserted before calls[0] is read. A failure here leaves the whole
            // test, so the later cases do not run.
            ASSERT_EQ(handler_->calls.size(), 1u);
            EXPECT_EQ(handler_->calls[0].ecx, o_);
            EXPECT_EQ(handler_->calls[0].arg(0), recs[0]);
        } else {
            EXPECT_TRUE(handler_->calls.empty());
        }
        if (first.kind == Ev::Moves) {
            EXPECT_EQ(moves_->calls.size(), 1u);
        }
        const bool zero = c.events.size() > 1 && c.events[1].kind == Ev::Zero;
        EXPECT_EQ(log.find("[CINE] event of size 0 at") != std::string::npos, zero) << log;
    }
}

// The image's zero planted odd: an overshoot equal to it is an exact hit.
TEST_F(CutsceneTick, ExactHitComparesWithTheImagesZero) {
    ImagePlanter().f32(0x0018AC58, 0.25f);
    const std::vector<uint32_t> recs = build({{Ev::Wait, 1.0f}, {Ev::Wait, 5.0f}, {Ev::End}});
    wrf(o_ + kWaitClock, 0.5f);
    // 0.5 + 0.75 - 1.0 = 0.25 equals the constant planted above: the wait is passed without a
    // step, and the full 0.75 becomes the step and clock of the next one.
    tick(0.75f);
    EXPECT_EQ(steps(), (std::vector<uint32_t>{b(0.75f)}));
    EXPECT_EQ(rdf(o_ + kWaitClock), 0.75f);
    EXPECT_EQ(rd32(o_ + kCurrentEvent), recs[1]);
}

TEST_F(CutsceneTick, NoCurrentEvent) {
    // With no current event the tick returns 0 and takes no time step, rather than reading a
    // record at address 0.
    wr32(o_ + kCurrentEvent, 0);
    EXPECT_EQ(GuestCall(0x0001B580).ecx(o_).args({b(1.0f)}).pops(4).result(Result::None).run().eax, 0u);
    EXPECT_TRUE(step_->calls.empty());
}

// A cue text longer than the buffer is cut at 127 characters.
TEST_F(CutsceneTick, LongCueIsCut) {
    const std::string name(400, 'x');
    build({{Ev::Cue, 0, name}, {Ev::Wait, 10.0f}, {Ev::End}});
    tick(0.5f);
    ASSERT_EQ(cues_.size(), 1u);
    // "<" and 126 characters make 127, and the terminator fills the 128th byte. The closing ">"
    // falls to the cut, and the walk still goes on to the wait behind the cue.
    EXPECT_EQ(cues_[0], "<" + std::string(126, 'x'));
    EXPECT_EQ(steps(), (std::vector<uint32_t>{b(0.5f)}));
}

// A jump-table word that is none of the five cases continues there.
TEST_F(CutsceneTick, UnknownJumpTableWordGoesThroughTheDispatch) {
    plant_jump_table(0x00160200);
    // Stands in for code that finishes the routine: releases the frame and
    // returns to the tick's caller popping dt.
    FakeFn elsewhere(0x00160200, 0x8C + 8 + 8 - 4);
    const std::vector<uint32_t> recs = build({{Ev::Wait, 0.0f}, {Ev::End}});
    wr16(recs[0] + 2, 0x102);
    // The fake only moves the stack pointer and does not reload the saved registers, so ebx and
    // esi are allowed to differ after the call.
    GuestCall(0x0001B580).ecx(o_).args({b(0.5f)}).pops(4).changes(kEbx | kEsi).run();
    EXPECT_EQ(elsewhere.calls.size(), 1u);
    EXPECT_TRUE(step_->calls.empty());
}

TEST_F(CutsceneTick, DriverTicksPlayingPlayers) {
    // With the tick itself faked, the test sees only which players the driver picks and the dt it
    // hands them.
    FakeFn t(0x0001B580, 4);
    std::vector<uint32_t> ticked;
    t.body([&](const FakeCall& c) {
        ticked.push_back(c.ecx);
        EXPECT_EQ(c.arg(0), b(0.1f));
    });
    // Of the states 3, 1, 2 and 3, only the players in state 3 are ticked, in the order of their
    // index, and only their elapsed time grows by dt.
    set_player(0, 3);
    wrf(player(0) + kElapsed, 1.0f / 3.0f);
    set_player(1, 1);
    set_player(2, 2);
    set_player(3, 3);
    wrf(player(3) + kElapsed, 7.0f);
    GuestCall(0x0001BBD0).args({b(0.1f)}).pops(0).result(Result::None).run();
    EXPECT_EQ(ticked, (std::vector<uint32_t>{player(0), player(3)}));
    EXPECT_EQ(rdf(player(0) + kElapsed), 1.0f / 3.0f + 0.1f);
    EXPECT_EQ(rdf(player(3) + kElapsed), 7.0f + 0.1f);
    EXPECT_EQ(rdf(player(1) + kElapsed), 0.0f);
}

TEST_F(CutsceneTick, EndByAssetEndsTheFirstMatchOnly) {
    const uint32_t asset = 0x02345678;
    // Player 0 has the asset but state 1, and player 1 has state 3 but another asset; player 2 is
    // the first to meet both conditions. Player 3 meets them too and must be left alone.
    set_player(0, 1, 0, asset);
    set_player(1, 3, 0, 0x1111);
    set_player(2, 3, 0, asset);
    set_player(3, 3, 0, asset);
    // The registers and the return address are checked inside the call. Seeing the outer caller's
    // address there shows that the routine jumps to the ending instead of calling it.
    end_->body([&](const FakeCall& c) {
        EXPECT_EQ(c.eax, player(2) + kState);
        EXPECT_EQ(c.edx, asset);
        EXPECT_EQ(c.ra, 0x00012345u);  // the caller's
    });
    GuestCall(0x0001B540).args({asset}).pops(0).run();
    ASSERT_EQ(end_->calls.size(), 1u);
    EXPECT_EQ(end_->calls[0].ecx, player(2));
    // No match.
    const GuestCallResult r = GuestCall(0x0001B540).args({0x999}).pops(0).result(Result::None).run();
    // The count is still 1 from the first search, so the second one ended nobody; its registers
    // are those left when the search ran out.
    EXPECT_EQ(end_->calls.size(), 1u);
    EXPECT_EQ(r.eax, 0x001E5D90u);
    EXPECT_EQ(r.ecx, 4u);
    EXPECT_EQ(r.edx, 0x999u);
}

}  // namespace
