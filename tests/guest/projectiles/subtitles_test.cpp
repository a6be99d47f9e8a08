// Subtitles: the line's two boxes by style and the option switch, the slot
// table, the slot choice, a track stepped over its lines' bounds, and the
// dialogue line armed by name, timed after its voice starts, drawn and reset.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "guest/projectiles/subtitle_track.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace projectiles;

// Runs the subtitle routines on a track with a small line table and checks what was drawn and what
// state was left. A track holds three table slots, a current line, its remaining time and a style.
// The dialogue line keeps its own id, started flag and remaining time at fixed addresses and takes
// its lines from a track. SetUp builds the track and fakes the slot choice, the voice status and
// the name hash, so a test decides their answers. Fakes of the drawing calls append to a shared
// log, which is cleared before a run and compared after it.
const uint32_t kBox = 0x3A7820, kWrap = 0x3A7AE0, kFrameTime = 0x4B8BB0;

// Lets the capture-free fake bodies reach the running test's log. SetUp points it at the fixture's
// own log_, so it is valid only while that fixture lives.
std::vector<std::string>* g_log;

// Stops at the terminator or after 64 bytes, so a bad pointer gives a wrong string in the log and
// not an endless read.
std::string guest_text(uint32_t at) {
    std::string s;
    for (uint32_t i = 0; i < 64 && rd8(at + i) != 0; i++) s += static_cast<char>(rd8(at + i));
    return s;
}

class Subtitles : public GuestCodeTest {
protected:
    void SetUp() override {
        // The base set-up comes first, before the guest heap and the image are used below.
        GuestCodeTest::SetUp();
        g_log = &log_;
        // A step takes this frame time off a showing line, and 0.25 is exact in binary, so the
        // tests can compare remaining times with plain equality.
        ImagePlanter().f32(kFrameTime, 0.25f);
        track_ = heap(0x40);
        // Lines: 0 "a" [1, 2], 1 "b" [2, 3.5], 2 "c" [5, 6]; name ids 11, 22, 22.
        table_ = table({{11, 1.0f, 2.0f}, {22, 2.0f, 3.5f}, {22, 5.0f, 6.0f}});
        wr32(track_ + SubtitleTrack::kTables, table_);
        slot_ = std::make_unique<FakeFn>(0xF0FA0, 0);
        // Answer 0 selects the first table, the one filled above; SlotChoice overrides it.
        slot_->returns_eax(0);
        status_ = std::make_unique<FakeFn>(0xC3B50, 0);
        hash_ = std::make_unique<FakeFn>(0xB4910, 0);
        hash_->args(1);
    }
    // A line as a test writes it. The text is not given: table() names the lines "a", "b", "c" by
    // position.
    struct Line {
        uint32_t id;
        float start, end;
    };
    // Lays out a 0x10-byte header, 16 bytes per line, then 8 bytes of text per line. The last term
    // reserves text for 8 lines, so a longer list would write past the block.
    uint32_t table(const std::vector<Line>& lines) {
        const uint32_t t = heap(0x10 + 16 * static_cast<uint32_t>(lines.size()) + 8 * 8);
        wr32(t + SubtitleLineTable::kCount, static_cast<uint32_t>(lines.size()));
        for (uint32_t k = 0; k < lines.size(); k++) {
            const uint32_t l = SubtitleLineTable::line(t, k);
            // An offset from the table's start, not an address. With three lines the texts begin
            // at 0x10 + 48 = 0x40, and "b" lies at 0x48.
            const uint32_t text = 0x10 + 16 * static_cast<uint32_t>(lines.size()) + 8 * k;
            wr32(l + SubtitleLine::kNameId, lines[k].id);
            wr32(l + SubtitleLine::kText, text);
            wrf(l + SubtitleLine::kStart, lines[k].start);
            wrf(l + SubtitleLine::kEnd, lines[k].end);
            ImagePlanter().cstr(t + text, std::string(1, static_cast<char>('a' + k)));
        }
        return t;
    }
    // The line drawer faked: each draw logged as "style text".
    void fake_draw() {
        draw_ = std::make_unique<FakeFn>(0xDB830, 0);
        // The drawer takes the style in eax and the text's address as its one stack argument.
        draw_->args(1).body([](const FakeCall& c) {
            g_log->push_back(std::to_string(c.eax) + " " + guest_text(c.arg(0)));
        });
    }
    // Clears the log first, so afterwards it holds the draws of this step alone. The clock goes
    // over as the float's bits.
    void step(float clock, uint32_t style) {
        log_.clear();
        GuestCall(0x000DB950).ecx(track_).args({vavodo_bits(clock), style}).pops(8).result(Result::None).run();
    }
    uint32_t track_ = 0, table_ = 0;
    std::vector<std::string> log_;
    std::unique_ptr<FakeFn> slot_, status_, hash_, draw_;
};

TEST_F(Subtitles, DrawLineBoxesByStyle) {
    const struct {
        const char* name;
        uint32_t address;
    } calls[] = {{"font", 0x3ED40}, {"begin", 0x3ED90}, {"box", 0x3EDB0}, {"text", 0x3F1C0},
                 {"flush", 0x3F4A0}, {"end", 0x3EDD0}};
    std::vector<std::unique_ptr<FakeFn>> fakes;
    for (const auto& c : calls) {
        const std::string name = c.name;
        fakes.push_back(std::make_unique<FakeFn>(c.address, 0));
        // The name is captured by value because the fake outlives the loop pass that made it.
        fakes.back()->args(1).body([name](const FakeCall& f) {
            std::string line = name;
            if (name == "font") line += " " + std::to_string(f.arg(0));
            if (name == "text") line += " " + guest_text(f.arg(0));
            // The box fields are read at the moment of the call, since the second pass overwrites
            // them with its own values.
            if (name == "box")
                for (uint32_t o : {0x00u, 0x04u, 0x1Cu, 0x20u, 0x24u, 0x28u, 0x2Cu})
                    line += " " + std::to_string(rd32(kBox + o));
            if (name == "box") line += " " + std::to_string(rd8(kWrap));
            g_log->push_back(line);
        });
    }
    const uint32_t text = heap(16);
    ImagePlanter().cstr(text, "hello");
    // Styles 0 and 1 get the margin 32 and the others 96. 0xFFFFFFFF falls among the others, so
    // the style is compared unsigned. The margin is not used in the rows with the switch off.
    struct Case {
        uint32_t style;
        uint8_t on;
        uint32_t margin;
    } cases[] = {{0, 1, 32}, {1, 1, 32}, {2, 1, 96}, {3, 1, 96}, {0xFFFFFFFF, 1, 96}, {0, 0, 0}, {2, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        wr8(kSubtitleSwitch, c.on);
        // Values that differ from the expected 0, 4 and 1 show that the routine writes these
        // fields itself.
        wr32(kBox, 7);
        wr32(kBox + 4, 7);
        wr8(kWrap, 0);
        log_.clear();
        GuestCall(0x000DB830).eax(c.style).args({text}).pops(0).result(Result::Eax).run();
        if (!c.on) {
            // With the switch off not even the font call is made.
            EXPECT_TRUE(log_.empty());
            continue;
        }
        // The margin comes off both sides: 640 - 2 x 32 = 576, or 640 - 2 x 96 = 448.
        const std::string w = std::to_string(640 - 2 * c.margin);
        // The text is drawn twice, first in 0xFF000000 moved by 2 in both directions, then in
        // 0xFFFFFFFF at the margin and 55, so the second pass lies on top.
        const std::vector<std::string> expected = {
            "font 4",
            "begin",
            "box 0 4 " + std::to_string(0xFF000000u) + " " + std::to_string(c.margin + 2) + " 57 " + w + " 370 1",
            "text hello",
            "flush",
            "box 0 4 " + std::to_string(0xFFFFFFFFu) + " " + std::to_string(c.margin) + " 55 " + w + " 370 1",
            "text hello",
            "flush",
            "end"};
        EXPECT_EQ(log_, expected);
    }
}

TEST_F(Subtitles, SetLineTableOnlyInsideTheTrack) {
    const uint32_t t = heap(0x40);
    // The filler makes a write to any other word of the block show up in the scan below.
    for (uint32_t o = 0; o < 0x40; o += 4) wr32(t + o, 0x5A5A5A5A);
    struct Case {
        uint32_t slot;
        // The offset that should change, or -1 when the slot is refused and the block must stay as
        // it was.
        int at;
    } cases[] = {{0, 0x0C}, {1, 0x10}, {2, 0x14}, {3, -1}, {0xFFFFFFFF, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slot);
        testing::internal::CaptureStderr();
        // The slot number comes back in eax even when it is refused.
        EXPECT_EQ(GuestCall(0x000DB940).ecx(t).args({0xABCD0000 + c.slot, c.slot}).pops(8).result(Result::Eax).run().eax,
                  c.slot);
        const std::string err = testing::internal::GetCapturedStderr();
        for (uint32_t o = 0; o < 0x40; o += 4)
            EXPECT_EQ(rd32(t + o), static_cast<int>(o) == c.at ? 0xABCD0000 + c.slot : 0x5A5A5A5Au) << o;
        if (c.slot == 3) {
            EXPECT_NE(err.find("[SUBTITLE] slot 3 outside the track"), std::string::npos) << err;
        }
        // Puts the filler back so the next case starts from an untouched block.
        if (c.at != -1) wr32(t + c.at, 0x5A5A5A5A);
    }
}

TEST_F(Subtitles, SlotChoice) {
    fake_draw();
    // Both tables begin with id 11 and the text "a", as table_ does, so the log cannot tell them
    // apart. Their line counts differ, which puts the first text at 0x20, 0x30 or 0x40 from the
    // table.
    const uint32_t one = table({{11, 0, 1}}), two = table({{11, 0, 1}, {11, 0, 1}});
    struct Case {
        uint32_t answer, slot1, slot2, slot0;
        std::vector<std::string> drawn;
    } cases[] = {
        {0, one, two, table_, {"5 a"}}, {1, one, two, table_, {"5 a"}}, {2, one, two, table_, {"5 a"}},
        {3, one, two, table_, {"5 a"}}, {1, 0, two, table_, {"5 a"}},   {2, one, 0, table_, {"5 a"}},
        {1, 0, 0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        wr32(track_ + 0x0C, c.slot0);
        wr32(track_ + 0x10, c.slot1);
        wr32(track_ + 0x14, c.slot2);
        slot_->returns_eax(c.answer);
        log_.clear();
        draw_->calls.clear();
        GuestCall(0x000DBA80).ecx(track_).args({11, 5}).pops(8).result(Result::None).run();
        EXPECT_EQ(log_, c.drawn);
        // Answers 1 and 2 fall back to the first slot when their own is empty; 0 and 3 take it
        // directly.
        const uint32_t expected = c.answer == 1 && c.slot1 ? one : c.answer == 2 && c.slot2 ? two : c.slot0;
        if (!draw_->calls.empty()) {
            EXPECT_EQ(draw_->calls[0].arg(0), expected + 0x10 + 16 * rd32(expected + 8));
        }
        // The style is stored even in the last case, where there is no table and nothing is drawn.
        EXPECT_EQ(rd32(track_ + SubtitleTrack::kStyle), 5u);
    }
}

TEST_F(Subtitles, DrawByNameTakesTheFirstMatch) {
    fake_draw();
    // Id 22 belongs to lines "b" and "c", and the earlier one is drawn. Ids without a line draw
    // nothing.
    for (const auto& [id, drawn] : std::vector<std::pair<uint32_t, std::vector<std::string>>>{
             {11, {"7 a"}}, {22, {"7 b"}}, {33, {}}, {0, {}}}) {
        log_.clear();
        GuestCall(0x000DBA80).ecx(track_).args({id, 7}).pops(8).result(Result::None).run();
        EXPECT_EQ(log_, drawn) << id;
    }
}

TEST_F(Subtitles, StepATrack) {
    fake_draw();
    // While time remains the clock is not consulted: 0.5 - 0.25 leaves 0.25 and "a" is drawn even
    // at clock 9. Otherwise lines are passed until one has start < clock < end or starts later,
    // possibly several in one step. A line that comes up gets its full length, not what the clock
    // leaves of it: "b" at 2.5 gets 3.5 - 2 = 1.5.
    struct Case {
        const char* name;
        uint32_t line;
        float remaining, clock;
        std::vector<std::string> drawn;
        uint32_t line_after;
        float remaining_after;
    } cases[] = {
        {"before the first line", 0, 0.0f, 0.5f, {}, 0, 0.0f},
        {"start equal to the clock moves on", 0, 0.0f, 1.0f, {}, 1, 0.0f},
        {"inside the first line", 0, 0.0f, 1.5f, {"3 a"}, 0, 1.0f},
        {"end equal to the clock moves on", 0, 0.0f, 2.0f, {}, 1, 0.0f},
        {"past the first, inside the second", 0, 0.0f, 2.5f, {"3 b"}, 1, 1.5f},
        {"a showing line counts down", 0, 0.5f, 9.0f, {"3 a"}, 0, 0.25f},
        {"its time out, the next is due", 0, 0.25f, 2.5f, {"3 b"}, 1, 1.5f},
        {"its time out, nothing due", 1, 0.125f, 4.0f, {}, 2, -0.125f},
        {"between lines", 1, 0.0f, 4.0f, {}, 2, 0.0f},
        {"the last line passed", 2, 0.0f, 7.0f, {}, 3, 0.0f},
        {"past the table", 3, 0.0f, 5.5f, {}, 3, 0.0f},
        {"an index read unsigned", 0xFFFFFFFF, 0.0f, 5.5f, {}, 0xFFFFFFFF, 0.0f},
        {"a NaN remaining is no line", 2, std::numeric_limits<float>::quiet_NaN(), 5.5f, {"3 c"}, 2, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wr32(track_ + SubtitleTrack::kLine, c.line);
        wrf(track_ + SubtitleTrack::kRemaining, c.remaining);
        step(c.clock, 3);
        EXPECT_EQ(log_, c.drawn);
        EXPECT_EQ(rd32(track_ + SubtitleTrack::kLine), c.line_after);
        EXPECT_EQ(rdf(track_ + SubtitleTrack::kRemaining), c.remaining_after);
        EXPECT_EQ(rd32(track_ + SubtitleTrack::kStyle), 3u);
    }
}

TEST_F(Subtitles, WithTheSwitchOffTracksStillAdvance) {
    // The real drawer runs here, and the font call is the first it makes, so no font call means
    // nothing was drawn.
    FakeFn font(0x3ED40, 0);
    wr8(kSubtitleSwitch, 0);
    wr32(track_ + SubtitleTrack::kLine, 0);
    wrf(track_ + SubtitleTrack::kRemaining, 0.0f);
    step(2.5f, 1);
    EXPECT_EQ(rd32(track_ + SubtitleTrack::kLine), 1u);
    EXPECT_EQ(rdf(track_ + SubtitleTrack::kRemaining), 1.5f);
    EXPECT_TRUE(font.calls.empty());
}

// Adds the dialogue line's state to the track fixture. Its fields are used as whole addresses,
// while the track's are offsets from track_.
class Dialogue : public Subtitles {
protected:
    void SetUp() override {
        // Must run first, because it creates the track_ stored on the next line.
        Subtitles::SetUp();
        wr32(DialogueSubtitle::kTrack, track_);
    }
    // The hash is faked, so the id searched for is the one passed here, whatever the name says.
    // The name has 32 bytes with its terminator.
    void arm(const std::string& name, uint32_t hash) {
        const uint32_t at = heap(32);
        ImagePlanter().cstr(at, name);
        hash_->returns_eax(hash);
        GuestCall(0x000DBB50).args({at}).pops(0).result(Result::None).run();
    }
    void timer(float dt) { GuestCall(0x000DBBE0).args({vavodo_bits(dt)}).pops(0).result(Result::None).run(); }
    void state(uint32_t id, uint8_t started, float remaining) {
        wr32(DialogueSubtitle::kNameId, id);
        wr8(DialogueSubtitle::kStarted, started);
        wrf(DialogueSubtitle::kRemaining, remaining);
    }
    // Compares exactly, so it cannot be used for a NaN remaining time.
    void expect(uint32_t id, uint8_t started, float remaining) {
        EXPECT_EQ(rd32(DialogueSubtitle::kNameId), id);
        EXPECT_EQ(rd8(DialogueSubtitle::kStarted), started);
        EXPECT_EQ(rdf(DialogueSubtitle::kRemaining), remaining);
    }
};

TEST_F(Dialogue, ArmByName) {
    // Starting from a started line with another id and time makes both a full re-arm and an
    // untouched state visible.
    state(11, 1, 0.5f);
    arm("b", 22);
    EXPECT_EQ(guest_text(hash_->calls.back().arg(0)), "b");
    expect(22, 0, 1.5f);  // the first line with the id
    state(11, 1, 0.5f);
    arm("none", 33);  // no line has it: the armed line stays
    expect(11, 1, 0.5f);
    wr32(DialogueSubtitle::kTrack, 0);
    hash_->calls.clear();
    arm("a", 11);
    expect(11, 1, 0.5f);
    // Without a track the routine returns before it hashes the name.
    EXPECT_TRUE(hash_->calls.empty());
    wr32(DialogueSubtitle::kTrack, track_);
    wr32(track_ + SubtitleTrack::kTables, 0);
    arm("a", 11);  // a track without tables has no lines
    expect(11, 1, 0.5f);
}

TEST_F(Dialogue, TimerWaitsForTheVoiceThenCountsDown) {
    // The voice is asked about only for an armed line that has not started. The call that finds it
    // started also counts down: 1 - 0.25 = 0.75. Reaching 0 or less clears the line to id 0, not
    // started, -1.
    struct Case {
        const char* name;
        uint8_t started, status;
        float remaining, dt;
        bool asks;
        uint32_t id_after;
        uint8_t started_after;
        float remaining_after;
    } cases[] = {
        {"no line", 0, 1, -1.0f, 0.5f, false, 22, 0, -1.0f},
        {"zero is no line", 0, 1, 0.0f, 0.5f, false, 22, 0, 0.0f},
        {"voice not started", 0, 0, 1.0f, 0.5f, true, 22, 0, 1.0f},
        {"voice starts", 0, 1, 1.0f, 0.25f, true, 22, 1, 0.75f},
        {"started counts down", 1, 0, 1.0f, 0.25f, false, 22, 1, 0.75f},
        {"time out exactly", 1, 0, 0.25f, 0.25f, false, 0, 0, -1.0f},
        {"time out past", 1, 0, 0.25f, 1.0f, false, 0, 0, -1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state(22, c.started, c.remaining);
        // The upper bits are set to show that only the low byte counts; status 0 comes back as
        // 0xFFFFFF00 and still means not started.
        status_->returns_eax(0xFFFFFF00u | c.status);
        status_->calls.clear();
        timer(c.dt);
        EXPECT_EQ(status_->calls.size(), c.asks ? 1u : 0u);
        expect(c.id_after, c.started_after, c.remaining_after);
    }
    state(22, 1, 1.0f);
    // A NaN result is not at or below 0, so the line stays armed.
    timer(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(rd32(DialogueSubtitle::kNameId), 22u);
    EXPECT_TRUE(std::isnan(rdf(DialogueSubtitle::kRemaining)));
}

TEST_F(Dialogue, DrawWhenArmedStartedAndAllowed) {
    fake_draw();
    struct Case {
        uint32_t id;
        uint8_t allowed, started;
        // The dialogue line is drawn in style 2, and the first match wins here too.
        std::vector<std::string> drawn;
    } cases[] = {{22, 1, 1, {"2 b"}}, {0, 1, 1, {}}, {22, 0, 1, {}}, {22, 1, 0, {}}, {33, 1, 1, {}}};
    for (const Case& c : cases) {
        wr32(DialogueSubtitle::kNameId, c.id);
        wr8(DialogueSubtitle::kAllowed, c.allowed);
        wr8(DialogueSubtitle::kStarted, c.started);
        log_.clear();
        GuestCall(0x000DBC50).pops(0).result(Result::None).run();
        EXPECT_EQ(log_, c.drawn) << c.id << int(c.allowed) << int(c.started);
    }
}

TEST_F(Dialogue, AllowForbidAndReset) {
    // Only the low byte is used: 0x100 forbids like 0, and 0x2FF is stored as 0xFF, not turned
    // into 1. Forbidding also clears the armed line.
    for (const uint32_t b : {0u, 1u, 0x100u, 0x2FFu}) {
        SCOPED_TRACE(b);
        state(22, 1, 1.0f);
        wr8(DialogueSubtitle::kAllowed, 0x55);
        EXPECT_EQ(GuestCall(0x000DBB20).args({b}).pops(0).result(Result::Al).run().eax & 0xFF, b & 0xFF);
        EXPECT_EQ(rd8(DialogueSubtitle::kAllowed), b & 0xFF);
        if ((b & 0xFF) == 0)
            expect(0, 0, -1.0f);
        else
            expect(22, 1, 1.0f);
    }
    state(22, 1, 1.0f);
    wr8(DialogueSubtitle::kAllowed, 0);
    // Reset returns 0 over the 5 passed in eax, clears the line, forgets the track and allows
    // drawing again.
    EXPECT_EQ(GuestCall(0x000DBAF0).eax(5).pops(0).result(Result::Eax).run().eax, 0u);
    expect(0, 0, -1.0f);
    EXPECT_EQ(rd32(DialogueSubtitle::kTrack), 0u);
    EXPECT_EQ(rd8(DialogueSubtitle::kAllowed), 1u);
}

}  // namespace
