// The credits roll over the real text box, layouts and font metrics: the
// set-up words, measuring entries, appending up to the screen object's
// room, the scroll of the top and bottom over steps, and the drawing of
// the visible window in its clipped box.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "guest/text/credits_roll.h"
#include "guest/text/text_box.h"
#include "text_bench.h"

using text::CreditsRoll;
using text::TextBox;

namespace VAVODO_TEST_FILE {
using namespace text_test;

using R = CreditsRoll;
// Plays the real roll routines on a roll object in the guest heap and follows two distances: how
// far the first visible entry has scrolled past the top, and how much is left before the next
// entry joins at the bottom. SetUp resets the roll and then gives it a box, whose height becomes
// the lead-in the roll travels before its top moves. Tests append entries, set a speed and step,
// or plant the roll's words to reach a state directly. The size has one spare word after the last
// entry, where a write beyond the room would show.
constexpr uint32_t kRollBytes = R::kEntries + R::kEntryBytes * R::kMaxEntries + 4;

class CreditsRollTest : public TextBench {
protected:
    void SetUp() override {
        TextBench::SetUp();
        // All glyphs are 10 wide, so the fonts differ just in line height: 20, 40 and 600. An
        // entry's font therefore gives its height, and 600 makes a bottom distance that outlasts
        // the whole lead-in.
        install(1, 20, {{' ', 1, 10}, {'A', 26, 10}});    // texture record base
        install(2, 40, {{' ', 1, 10}, {'A', 26, 10}});    // + 0x100
        install(3, 600, {{' ', 1, 10}, {'A', 26, 10}});   // + 0x200
        wr8(text::kWordWrap, 1);
        roll_ = heap(kRollBytes);
        scissor_ = std::make_unique<FakeFn>(0x000E1300, 0);
        scissor_->args(4);
        unclip_ = std::make_unique<FakeFn>(0x000E1340, 0);
        // The reset comes before the box, as in the tests that call both: it sets the counters and
        // the box then supplies the lead-in.
        GuestCall(0x0003F660).ecx(roll_).run();
        box(30, 20, 200, 480);
    }
    void box(int32_t left, int32_t top, int32_t width, int32_t height) {
        const uint32_t position = heap(8), size = heap(8);
        wr32(position, static_cast<uint32_t>(left));
        wr32(position + 4, static_cast<uint32_t>(top));
        wr32(size, static_cast<uint32_t>(width));
        wr32(size + 4, static_cast<uint32_t>(height));
        GuestCall(0x0003F680).ecx(roll_).args({position, size}).pops(8).run();
    }
    void speed(float s) { GuestCall(0x0003F6B0).ecx(roll_).args({std::bit_cast<uint32_t>(s)}).pops(4).run(); }
    // An empty string is passed as a null text pointer, which makes an entry without text that
    // still takes up one line height.
    void append(const std::u16string& text, uint32_t font, uint32_t colour = 0xFF00FF00) {
        GuestCall(0x0003F760).ecx(roll_).args({text.empty() ? 0 : wstr(text), colour, font}).pops(12).run();
    }
    uint32_t measure(uint32_t n) {
        return GuestCall(0x0003F6C0).ecx(roll_).args({R::entry(roll_, n)}).pops(4).result(Result::Eax).run().eax;
    }
    // The argument is 1/60 as float bits; with it one step moves the roll by exactly its speed in
    // pixels. The result is just the low byte: 1 while entries are visible, 0 once the window is
    // empty.
    uint8_t step() { return GuestCall(0x0003F9A0).ecx(roll_).args({0x3C888889}).pops(4).result(Result::Al).run().eax & 0xFF; }
    float f(uint32_t field) const { return rdf(roll_ + field); }
    int32_t i(uint32_t field) const { return static_cast<int32_t>(rd32(roll_ + field)); }
    uint32_t roll_ = 0;
    std::unique_ptr<FakeFn> scissor_, unclip_;
};

TEST_F(CreditsRollTest, SetUpWords) {
    // Junk goes in first, so that a word the reset skips can be told from one it sets to zero.
    for (uint32_t field : {R::kCount, R::kTopOffset, R::kWindow, R::kFirstVisible, R::kStarted, R::kBottomLeft})
        wr32(roll_ + field, 0x7777);
    GuestCall(0x0003F660).ecx(roll_).run();
    EXPECT_EQ(i(R::kCount), 0);
    EXPECT_EQ(f(R::kTopOffset), 0.0f);
    EXPECT_EQ(i(R::kWindow), 1);
    EXPECT_EQ(i(R::kFirstVisible), 0);
    EXPECT_EQ(i(R::kStarted), 1);
    EXPECT_EQ(i(R::kBottomLeft), 0x7777) << "left as it was";
    box(-5, 7, 300, -40);
    EXPECT_EQ(i(R::kLeft), -5);
    EXPECT_EQ(i(R::kTop), 7);
    EXPECT_EQ(i(R::kWidth), 300);
    EXPECT_EQ(i(R::kHeight), -40);
    // The height is kept twice, as a signed integer and as the float lead-in, and a negative one
    // goes through unchanged.
    EXPECT_EQ(f(R::kLeadIn), -40.0f);
    speed(2.5f);
    EXPECT_EQ(f(R::kSpeed), 2.5f);
    EXPECT_EQ(f(R::kSpeedSet), 2.5f);
}

TEST_F(CreditsRollTest, MeasuringLaysTheEntryOut) {
    append(u"AB", 1);
    append(u"AAAAAAAAAA BBBBBBBBBB CCCCCCCCCC", 2);  // 110, 110 and 100 pixels wide: three lines in 200
    append(u"", 1);
    // Font 3 is used by none of the entries, so finding it again after each measurement shows that
    // the routine restores the selection.
    wr32(text::kCurrentFont, 3);
    struct Case {
        uint32_t n, height;
        int32_t lines;
    } cases[] = {{0, 20, 1}, {1, 120, 3}, {2, 20, 0}};
    for (const Case& c : cases) {
        // Cleared so that a line count left by the previous case cannot pass for this one.
        wr32(TextBox::kAddress + TextBox::kLineCount, 0);
        EXPECT_EQ(measure(c.n), c.height) << c.n;
        EXPECT_EQ(rd32(text::kCurrentFont), 3u) << "the current font put back";
        EXPECT_EQ(box_word(TextBox::kLineCount), c.lines);
        EXPECT_EQ(box_word(TextBox::kLeft), 30);
        EXPECT_EQ(box_word(TextBox::kTop), 20);
        EXPECT_EQ(box_word(TextBox::kWidth), 200);
        // The text box is given three lines of the entry's own font: 60 for font 1, 120 for font
        // 2. The null text lays out no lines but still measures 20, hence the divisor of 1.
        EXPECT_EQ(box_word(TextBox::kHeight), 3 * static_cast<int32_t>(c.height / (c.lines > 1 ? c.lines : 1)));
    }
    EXPECT_TRUE(quads.empty());
}

// The distance takes the height of the second entry, 20 from font 1, not the 40 of the first.
// Later appends leave it to the scroll.
TEST_F(CreditsRollTest, SecondAppendSetsTheBottomDistance) {
    wrf(roll_ + R::kBottomLeft, 7.0f);
    append(u"A", 2);
    EXPECT_EQ(f(R::kBottomLeft), 7.0f) << "the first append leaves it";
    append(u"A", 1);
    EXPECT_EQ(f(R::kBottomLeft), 20.0f);
    append(u"A", 2);
    EXPECT_EQ(f(R::kBottomLeft), 20.0f);
    EXPECT_EQ(i(R::kCount), 3);
    const uint32_t e = R::entry(roll_, 2);
    EXPECT_EQ(rd32(e + text::CreditsEntry::kFont), 2u);
    EXPECT_EQ(rd32(e + text::CreditsEntry::kColour), 0xFF00FF00u);
}

TEST_F(CreditsRollTest, AppendStopsAtTheRoomOfTheScreen) {
    const uint32_t after = R::entry(roll_, R::kMaxEntries);
    wr32(after, 0x5EED);
    // Planting the count at 1023 leaves room for one append without making the other 1023.
    wr32(roll_ + R::kCount, R::kMaxEntries - 1);
    append(u"A", 1);
    EXPECT_EQ(i(R::kCount), 1024);
    testing::internal::CaptureStderr();
    append(u"B", 1);
    append(u"C", 1);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(i(R::kCount), 1024);
    EXPECT_EQ(rd32(after), 0x5EEDu);
    EXPECT_EQ(rd32(after + 4), 0u);
    const size_t at = log.find("[TEXT] credits roll full");
    EXPECT_NE(at, std::string::npos) << log;
    EXPECT_EQ(at, log.rfind("[TEXT] credits roll full")) << "once";
}

TEST_F(CreditsRollTest, LeadInThenTheTopScrolls) {
    append(u"A", 3);
    append(u"A", 3);  // bottom distance 600
    speed(2.0f);
    // 480 of lead-in at 2 a step is 240 steps. The step that brings it to exactly 0 does not move
    // the top; the next one does. The bottom distance runs down from the first step, independent
    // of the lead-in.
    for (int n = 1; n <= 240; n++) {
        EXPECT_EQ(step(), 1);
        EXPECT_EQ(f(R::kBottomLeft), 600.0f - 2.0f * n);
    }
    EXPECT_EQ(f(R::kLeadIn), 0.0f);
    EXPECT_EQ(f(R::kTopOffset), 0.0f);
    step();
    EXPECT_EQ(f(R::kTopOffset), 2.0f);
    EXPECT_EQ(f(R::kLeadIn), 0.0f);
    EXPECT_EQ(f(R::kBottomLeft), 600.0f - 482.0f);
}

// A step of 2 against a lead-in of 1 leaves -1, and the 1 pixel too many goes to the top at once.
// From then on the lead-in is left alone and the top takes the full 2.
TEST_F(CreditsRollTest, LeadInOvershootScrollsTheTopInTheSameStep) {
    append(u"A", 3);
    append(u"A", 3);
    wrf(roll_ + R::kLeadIn, 1.0f);
    speed(2.0f);
    step();
    EXPECT_EQ(f(R::kLeadIn), -1.0f);
    EXPECT_EQ(f(R::kTopOffset), 1.0f);
    step();
    EXPECT_EQ(f(R::kLeadIn), -1.0f) << "not clamped";
    EXPECT_EQ(f(R::kTopOffset), 3.0f);
}

TEST_F(CreditsRollTest, AnEntryScrolledOutCarriesTheRestOver) {
    append(u"A", 1);  // 20
    append(u"A", 2);  // 40
    wrf(roll_ + R::kLeadIn, 0.0f);
    // The top reaches 25, passes entry 0's 20 and keeps 5. The bottom falls from 40 to 15 without
    // running out, so no entry joins while one leaves.
    speed(25.0f);
    EXPECT_EQ(step(), 0) << "the window shrank to nothing: entry 1 had not joined yet";
    EXPECT_EQ(i(R::kFirstVisible), 1);
    EXPECT_EQ(i(R::kWindow), 0);
    EXPECT_EQ(f(R::kTopOffset), 5.0f);
    EXPECT_EQ(f(R::kBottomLeft), 15.0f);
}

// When the bottom distance falls to 0 or less, the height of the last entry in the window is
// added, and the window grows by one unless it already reaches the last entry. At speed 10 the
// heights 20, 20 and 40 give refills at steps 2, 4, 6 and 10.
TEST_F(CreditsRollTest, WindowGrowsFromTheBottomUntilTheLastEntry) {
    append(u"A", 1);
    append(u"A", 1);  // bottom 20
    append(u"A", 2);
    // A lead-in longer than the whole test keeps the top still, so no entry leaves the window.
    wrf(roll_ + R::kLeadIn, 1000.0f);
    speed(10.0f);
    step();
    EXPECT_EQ(i(R::kWindow), 1);
    step();  // the bottom runs out: refilled from entry 0, the window grows
    EXPECT_EQ(i(R::kWindow), 2);
    EXPECT_EQ(f(R::kBottomLeft), 20.0f);
    step();
    step();
    EXPECT_EQ(i(R::kWindow), 3) << "entry 1's height refilled it";
    EXPECT_EQ(f(R::kBottomLeft), 20.0f);
    for (int n = 0; n < 2; n++) step();  // refilled from entry 2 (40), then it stays at 3
    EXPECT_EQ(i(R::kWindow), 3);
    EXPECT_EQ(f(R::kBottomLeft), 40.0f);
    for (int n = 0; n < 4; n++) step();
    EXPECT_EQ(i(R::kWindow), 3);
    EXPECT_EQ(f(R::kBottomLeft), 40.0f) << "refilled from the last entry again";
}

TEST_F(CreditsRollTest, OneEntryNeverGrowsTheWindow) {
    wrf(roll_ + R::kBottomLeft, 7.0f);
    append(u"A", 1);
    EXPECT_EQ(f(R::kBottomLeft), 7.0f);
    wrf(roll_ + R::kLeadIn, 1000.0f);
    speed(5.0f);
    for (int n = 0; n < 10; n++) step();
    EXPECT_EQ(i(R::kWindow), 1);
    EXPECT_EQ(f(R::kBottomLeft), 17.0f) << "2, then -3 refilled to 20 less 3, every fourth step";
}

TEST_F(CreditsRollTest, ScrollsStayInsideTheRoom) {
    append(u"A", 1);
    append(u"A", 1);
    const uint32_t after = R::entry(roll_, R::kMaxEntries);
    wr32(after + text::CreditsEntry::kFont, 9);  // an entry 1024 would select font 9
    // The two advances are called directly with indexes outside the room. The top would measure
    // entry 1024; the bottom, with first 0 and window 0, would measure 0 + 0 - 1 = -1.
    wr32(roll_ + R::kFirstVisible, R::kMaxEntries);
    testing::internal::CaptureStderr();
    GuestCall(0x0003F8B0).ecx(roll_).args({std::bit_cast<uint32_t>(5.0f)}).pops(4).run();
    wr32(roll_ + R::kFirstVisible, 0);
    wr32(roll_ + R::kWindow, 0);
    wrf(roll_ + R::kBottomLeft, 1.0f);
    GuestCall(0x0003F930).ecx(roll_).args({std::bit_cast<uint32_t>(5.0f)}).pops(4).run();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[TEXT] credits roll entry 1024 outside its room"), std::string::npos) << log;
    EXPECT_EQ(f(R::kTopOffset), 0.0f) << "nothing scrolled";
    // The 5 is subtracted before the index is checked, so the distance goes to -4 and is not
    // refilled.
    EXPECT_EQ(f(R::kBottomLeft), -4.0f) << "entry -1 (the roll's own words) not measured";
    EXPECT_EQ(i(R::kWindow), 0);
    EXPECT_NE(rd32(text::kCurrentFont), 9u);
    // The last entry of the room is measured.
    wr32(roll_ + R::kFirstVisible, R::kMaxEntries - 1);
    wr32(R::entry(roll_, R::kMaxEntries - 1) + text::CreditsEntry::kFont, 2);
    GuestCall(0x0003F8B0).ecx(roll_).args({std::bit_cast<uint32_t>(5.0f)}).pops(4).run();
    EXPECT_EQ(f(R::kTopOffset), 5.0f);
}

TEST_F(CreditsRollTest, EntriesOfNoHeightEndTheScroll) {
    // An entry of height 0 uses up none of the 3 pixels, so neither advance could finish by
    // itself. The top stops at the end of the room, the bottom after its refill limit.
    install(4, 0, {{'A', 26, 10}});  // line height 0: every entry measures 0
    for (int n = 0; n < 3; n++) append(u"A", 4);
    speed(3.0f);
    wrf(roll_ + R::kLeadIn, 0.0f);
    testing::internal::CaptureStderr();
    EXPECT_EQ(step(), 0);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(i(R::kFirstVisible), static_cast<int32_t>(R::kMaxEntries)) << "each pass takes one entry out";
    EXPECT_NE(log.find("[TEXT] credits roll: bottom advance stopped after 4096 refills"), std::string::npos) << log;
}

TEST_F(CreditsRollTest, DrawsTheWindowInItsClippedBox) {
    append(u"AB", 1, 0x11111111);
    append(u"", 2, 0x22222222);
    append(u"A", 2, 0x33333333);
    wr32(roll_ + R::kWindow, 3);
    wrf(roll_ + R::kLeadIn, 100.75f);
    wrf(roll_ + R::kTopOffset, 0.5f);
    wr8(text::kWordWrap, 0);
    wr32(TextBox::kAddress + TextBox::kAlignX, 7);
    wr32(TextBox::kAddress + TextBox::kAlignY, 7);
    wr32(text::kCurrentFont, 3);
    GuestCall(0x0003F7A3).ecx(roll_).run();
    EXPECT_EQ(rd8(text::kWordWrap), 1);
    EXPECT_EQ(box_word(TextBox::kAlignX), 0);
    ASSERT_EQ(scissor_->calls.size(), 1u);
    // The clip takes edges, not a size: 30 + 200 = 230 and 20 + 480 = 500.
    EXPECT_EQ(scissor_->calls[0].args, (std::vector<uint32_t>{30, 20, 230, 500}));
    EXPECT_EQ(unclip_->calls.size(), 1u);
    // y = trunc(100.75 + 20 - 0.5) = 120; entry 0 (20 high, AB centred in 200),
    // entry 1 (40, no text), entry 2 at 120 + 20 + 40.
    ASSERT_EQ(quads.size(), 3u);
    EXPECT_EQ(quads[0].x0, 30 + 90);
    EXPECT_EQ(quads[0].y0, 120);
    EXPECT_EQ(quads[0].colour0, 0x11111111u);
    EXPECT_EQ(quads[2].x0, 30 + 95);
    EXPECT_EQ(quads[2].y0, 180);
    EXPECT_EQ(quads[2].y1, 220);
    EXPECT_EQ(quads[2].colour0, 0x33333333u);
    ASSERT_EQ(begin_->calls.size(), 3u);
    // The entry without text still selects font 2's texture and has its own begin and end.
    EXPECT_EQ(begin_->calls[1].arg(0), kTextureRecordBase + 0x100);
    EXPECT_EQ(end_->calls.size(), 3u);
    EXPECT_EQ(flush_->calls.size(), 2u) << "the entry without text is not flushed";
    EXPECT_EQ(rd32(text::kCurrentFont), 2u) << "the last entry's font stays selected";
}

TEST_F(CreditsRollTest, DrawTruncatesTowardZero) {
    append(u"A", 1);
    wrf(roll_ + R::kLeadIn, -30.75f);
    GuestCall(0x0003F7B0).ecx(roll_).run();
    ASSERT_EQ(quads.size(), 1u);
    // Rounding down would give -11.
    EXPECT_EQ(quads[0].y0, -10) << "-30.75 + 20 = -10.75";
}

}  // namespace
