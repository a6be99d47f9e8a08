// The end-of-play menu's frame: moves by query and by the stick at the
// planted threshold (its last value on each side), the accept sound played to
// its end, the step requests, and restart or leave by level and hero byte.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "guest/screens/play_screen.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"
#include "support/unreached_entries.h"

using namespace vavodo_test;
using screens::PlayScreen;

namespace VAVODO_TEST_FILE {

// Runs one frame of the end-of-play menu at a time and checks the order of the calls it makes, the
// low byte it returns and the fields it writes. Named fakes stand at the routines the frame calls;
// their answers come from the fixture's fields, which a test sets before calling frame(). A frame
// reads the stick and the move queries first and asks for accept only when nothing moved, so tests
// of the accept path depend on a stick that rests exactly at the threshold.
const uint32_t kThreshold = 0x18AC58, kLevel = 0x1BB2A4, kGamePaused = 0x4B8B84, kGameScaled = 0x4B8B8C;
// 0.375 is exact in binary, so widening it to double for the FPU answer leaves it equal to the
// planted float.
const float kT = 0.375f;

// Lets the general logging body reach the current test's log without capturing the fixture; SetUp
// points it at the new log_ each time.
std::vector<std::string>* g_log;

class EndOfPlayMenu : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        g_log = &log_;
        self_ = heap(PlayScreen::kBytes);
        ImagePlanter().f32(kThreshold, kT);
        const struct {
            const char* name;
            uint32_t address;
        } fakes[] = {{"previous", 0xD0660}, {"next", 0xD05F0}, {"sound", 0xC3680},  {"port", 0xE8460},
                     {"accept", 0xE8AA0},   {"playing", 0xC36F0}, {"engine", 0xC4090}, {"empty", 0xE47D0},
                     {"stop", 0xC3030},     {"unmute", 0xC31B0},  {"render", 0xE0280}, {"unpause", 0xE35F0},
                     {"unscale", 0xE3600},  {"selected", 0xD0560}, {"hero", 0xD2420}, {"query", 0xE89B0},
                     {"stick", 0xE86D0}};
        for (const auto& f : fakes) {
            std::string name = f.name;
            auto fake = std::make_unique<FakeFn>(f.address, 0);
            // Seven argument words are recorded for every fake because the sound call needs seven;
            // for the others only the leading ones are checked.
            fake->args(7).body([name](const FakeCall&) { g_log->push_back(name); });
            fakes_[name] = std::move(fake);
        }
        // Answers on the FPU stack, not in eax. Query 9 gets 99.0, far above the threshold, and
        // the menu still stays put when query 10 is at it, so the first value must not cause a
        // move.
        fake("stick").body([this](const FakeCall& c) {
            g_log->push_back("stick " + std::to_string(c.arg(1)));
            vavodo_fpush(c.arg(1) == 10 ? stick_ : 99.0);
        });
        // up_down_ holds the number of the query that answers yes; 0 matches neither 2 nor 3. The
        // upper bytes are set on purpose, so code that tested all of eax would see every no as a
        // yes.
        fake("query").body([this](const FakeCall& c) {
            g_log->push_back("query " + std::to_string(c.arg(1)));
            g_eax = 0xFFFFFF00u | (c.arg(1) == up_down_ ? 1u : 0u);
        });
        fake("port").returns_eax(3);
        // Accepts only for port 3, the port fake's answer, which proves that the frame passes that
        // answer on.
        fake("accept").body([this](const FakeCall& c) {
            g_log->push_back("accept");
            g_eax = 0xFFFFFF00u | (accept_ && c.arg(0) == 3 ? 1u : 0u);
        });
        fake("sound").returns_eax(0x5150);
        // Counts down per call: from 2 it answers yes, yes, no. Further calls go below zero and
        // stay at no, so later frames need no reset.
        fake("playing").body([this](const FakeCall& c) {
            g_log->push_back("playing");
            EXPECT_EQ(c.arg(0), 0x5150u);
            g_eax = 0xFFFFFF00u | (playing_ > 0 ? 1u : 0u);
            playing_--;
        });
        fake("selected").body([this](const FakeCall& c) {
            g_log->push_back("selected");
            EXPECT_EQ(c.ecx, self_ + PlayScreen::kEndList);
            g_eax = item_;
        });
        // Leaves no line in the log, unlike the other fakes, so expected logs cannot show this
        // call.
        fake("hero").body([this](const FakeCall& c) {
            EXPECT_EQ(c.arg(0), 1u);
            EXPECT_EQ(c.arg(1), 1u);
            g_eax = 0xFFFFFF00u | hero_;
        });
    }
    FakeFn& fake(const std::string& name) { return *fakes_.at(name); }
    uint8_t frame() {
        // Only the text log is emptied here. The calls kept by each fake pile up over all frames
        // of a test.
        log_.clear();
        return static_cast<uint8_t>(GuestCall(0x0007BFC0).ecx(self_).pops(0).result(Result::Eax).run().eax & 0xFF);
    }
    size_t count(const std::string& name) const {
        size_t n = 0;
        for (const auto& l : log_) n += l == name;
        return n;
    }

    uint32_t self_ = 0, up_down_ = 0, item_ = 0, hero_ = 0;
    // Resting at the threshold means neither up nor down, which lets a frame get as far as accept.
    double stick_ = kT;
    bool accept_ = false;
    int playing_ = 0;
    std::vector<std::string> log_;
    std::map<std::string, std::unique_ptr<FakeFn>> fakes_;
};

TEST_F(EndOfPlayMenu, MovesByQueryOrStick) {
    // The nearest floats on each side, 0.375 plus and minus 2^-25. Both must move, so one
    // threshold serves both directions with strict comparisons and no dead zone.
    const double above = static_cast<double>(std::nextafter(kT, 1.0f)), below = std::nextafter(kT, 0.0f);
    struct Case {
        const char* name;
        uint32_t query;
        double stick;
        std::vector<std::string> log;
    } cases[] = {
        {"up query", 2, kT, {"stick 9", "stick 10", "query 2", "previous", "sound"}},
        {"stick just above", 0, above, {"stick 9", "stick 10", "query 2", "previous", "sound"}},
        {"down query", 3, kT, {"stick 9", "stick 10", "query 2", "query 3", "next", "sound"}},
        {"stick just below", 0, below, {"stick 9", "stick 10", "query 2", "query 3", "next", "sound"}},
        {"stick at the threshold", 0, kT, {"stick 9", "stick 10", "query 2", "query 3", "port", "accept"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        up_down_ = c.query;
        stick_ = c.stick;
        EXPECT_EQ(frame(), 0u);
        EXPECT_EQ(log_, c.log);
    }
    // The move sound and the end list, and every query on port 0 with the repeat times.
    EXPECT_EQ(fake("previous").calls[0].ecx, self_ + PlayScreen::kEndList);
    EXPECT_EQ(fake("next").calls[0].ecx, self_ + PlayScreen::kEndList);
    const std::vector<uint32_t> sound = {2998, 0x3F800000, 0, 0, 0x3F800000, 0, 1};
    EXPECT_EQ(fake("sound").calls[0].args, sound);
    for (const FakeCall& q : fake("query").calls) {
        EXPECT_EQ(q.arg(0), 0u);
        // 0x3F333333 is 0.7f and 0x3E19999A is 0.15f, compared as raw bits.
        EXPECT_EQ(q.arg(2), 0x3F333333u);
        EXPECT_EQ(q.arg(3), 0x3E19999Au);
    }
}

TEST_F(EndOfPlayMenu, AcceptPlaysTheSoundToItsEndThenChooses) {
    accept_ = true;
    playing_ = 2;
    wr8(self_ + PlayScreen::kConfirmShown, 1);
    wr8(self_ + PlayScreen::kPauseShown, 1);
    wr32(self_ + 4, 77);
    item_ = 7;  // no such item: done, next screen kept
    EXPECT_EQ(frame(), 1u);
    // With playing_ at 2 the wait loop makes two passes of engine and empty; the third playing
    // query answers no and ends it. Only then are the sound stopped, the frame rendered and the
    // item read.
    const std::vector<std::string> expected = {"stick 9", "stick 10", "query 2", "query 3", "port", "accept",
                                               "sound", "playing", "engine", "empty", "playing", "engine",
                                               "empty", "playing", "stop", "unmute", "render", "selected"};
    EXPECT_EQ(log_, expected);
    EXPECT_EQ(rd8(self_ + PlayScreen::kConfirmShown), 0u);
    EXPECT_EQ(rd8(self_ + PlayScreen::kPauseShown), 0u);
    EXPECT_EQ(rd32(self_ + 4), 77u);
}

TEST_F(EndOfPlayMenu, StepRequestsAnsweredByFlag) {
    accept_ = true;
    item_ = 7;
    // The values 2 and 0x80000000 show that any nonzero word triggers its request, and that the
    // two words act independently.
    struct Case {
        uint32_t paused, scaled;
        size_t unpause, unscale;
    } cases[] = {{0, 0, 0, 0}, {1, 0, 1, 0}, {0, 0x80000000, 0, 1}, {2, 1, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.paused * 10 + c.scaled);
        wr32(kGamePaused, c.paused);
        wr32(kGameScaled, c.scaled);
        EXPECT_EQ(frame(), 1u);
        EXPECT_EQ(count("unpause"), c.unpause);
        EXPECT_EQ(count("unscale"), c.unscale);
    }
}

TEST_F(EndOfPlayMenu, RestartOrLeaveByLevelAndHeroByte) {
    accept_ = true;
    // Item 0 goes to screen 6 and clears the fresh-start byte. Item 1 goes to screen 4 only on
    // level 0 or 1 with the hero byte zero, and otherwise to 1: level -1 must not pass as below 2,
    // and 0x80 counts as set just as 1 does.
    struct Case {
        const char* name;
        uint32_t item, level, hero;
        uint32_t next;
        uint8_t fresh;
    } cases[] = {
        {"restart", 0, 5, 0, 6, 0},
        {"leave from level 2", 1, 2, 0, 1, 1},
        {"leave from level -1", 1, 0xFFFFFFFF, 0, 1, 1},
        {"leave from level 0, hero byte clear", 1, 0, 0, 4, 1},
        {"leave from level 1, hero byte clear", 1, 1, 0, 4, 1},
        {"leave from level 1, hero byte set", 1, 1, 1, 1, 1},
        {"leave from level 0, hero byte 0x80", 1, 0, 0x80, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        item_ = c.item;
        hero_ = c.hero;
        wr32(kLevel, c.level);
        wr32(self_ + 4, 99);
        wr8(self_ + PlayScreen::kFreshStart, 1);
        EXPECT_EQ(frame(), 1u);
        EXPECT_EQ(rd32(self_ + 4), c.next);
        EXPECT_EQ(rd8(self_ + PlayScreen::kFreshStart), c.fresh);
        EXPECT_EQ(rd32(kLevel), c.level);
    }
}

// The menu's inner entries: nothing enters the routine there.
class EndOfPlayMenuDeathTest : public EndOfPlayMenu {};

// GoogleTest runs suites whose names end in DeathTest ahead of the others, so the suffix matters.
TEST_F(EndOfPlayMenuDeathTest, InnerEntriesAreUnreached) { expect_unreached({0x0007BFE7, 0x0007C031}); }

}  // namespace
