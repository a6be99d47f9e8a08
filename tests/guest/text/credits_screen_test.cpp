// The credits screen over the real roll, text box and fonts: constructor,
// the page built from the credits strings (control lines, the end line, a
// missing text, the page's room), enter, the update's scroll keys, back,
// the finish, and a planted credits set played to its end.
#include <gtest/gtest.h>

#include <bit>
#include <map>
#include <set>

#include "guest/text/credits_roll.h"
#include "guest/text/credits_screen.h"
#include "guest/text/screen_fade.h"
#include "guest/text/text_box.h"
#include "runtime/checked_calls.h"
#include "runtime/vavodo.h"
#include "support/unreached_entries.h"
#include "text_bench.h"

using text::CreditsRoll;
using text::CreditsScreen;

namespace VAVODO_TEST_FILE {
using namespace text_test;

using C = CreditsScreen;
using R = CreditsRoll;

// Drives the real credits screen through its life: enter loads and builds the page, each frame
// steps and draws the roll and reads the keys, leaving starts the fade out, and a frame that finds
// the fade at 0 finishes. The roll sits inside the screen object, so the tests read the built page
// straight from its entries. Input, sound and drawing are fakes looked up by address, and their
// answers come from the fixture's flags. The two speeds here are planted in the image, so tests
// compare with them and not with the game's own numbers.
constexpr float kFadeSpeed = 2.5f, kScrollSpeed = 24.0f;

// Null gives an empty string, and the limit of 64 units ends the read on a text without a
// terminator.
std::u16string text_of(uint32_t at) {
    std::u16string s;
    for (uint32_t k = 0; at != 0 && k < 64 && rd16(at + 2 * k) != 0; k++) s.push_back(static_cast<char16_t>(rd16(at + 2 * k)));
    return s;
}

class CreditsBench : public TextBench {
protected:
    static constexpr uint32_t kScreen = C::kObject;
    static constexpr uint32_t kRoll = C::kObject + C::kRoll;
    std::vector<std::unique_ptr<FakeFn>> fakes;
    std::map<uint32_t, FakeFn*> by;
    std::set<uint32_t> held, released;
    bool back = false, port = true;

    // The vector owns each fake and the map finds it by address. The fakes are held by pointer, so
    // the map's entries stay valid as the vector grows. The argument count tells how many stack
    // words to record.
    FakeFn& fake(uint32_t address, uint32_t args) {
        fakes.push_back(std::make_unique<FakeFn>(address, 0));
        fakes.back()->args(args);
        by[address] = fakes.back().get();
        return *fakes.back();
    }
    // Throws for an address that was never faked, so a mistyped one cannot read as zero calls.
    size_t calls(uint32_t a) { return by.at(a)->calls.size(); }

    void SetUp() override {
        TextBench::SetUp();
        // The roll's own step per frame, in place of the fix that scales it by
        // the frame time (its tests are the fixes').
        vavodo_test_override_set(0x0003F9A0, sub_0003F9A0_gen);
        install(1, 20, {{' ', 1, 10}, {'A', 26, 10}});
        install(2, 40, {{' ', 1, 10}, {'A', 26, 10}});
        install(3, 60, {{' ', 1, 10}, {'A', 26, 10}});
        wr8(text::kWordWrap, 1);
        ImagePlanter().f32(C::kFadeSpeed, kFadeSpeed).f32(C::kScrollSpeed, kScrollSpeed).u32(C::kPackage, 0xC4);
        for (uint32_t k = 0; k < 5; k++) ImagePlanter().u32(0x0003ECB8 + 4 * k, 0x0003EC50);
        ImagePlanter().roles();
        for (uint32_t a : {0x0003FC60u, 0x000C3460u, 0x000E7940u, 0x000E32A0u, 0x000C3610u, 0x000C35E0u,
                           0x000E00E0u, 0x000E01E0u, 0x000E8B20u, 0x000E3540u, 0x000E0280u, 0x000E08D0u,
                           0x000E6AE0u, 0x000E1340u})
            fake(a, a == 0x0003FC60u ? 1 : 0);
        fake(0x000D3C00, 2);
        fake(0x000C3640, 6);
        fake(0x000E0370, 3);
        fake(0x000E7340, 1);
        fake(0x000E1670, 1);
        fake(0x000E1300, 4);
        fake(0x000E11B0, 5);
        fake(0x000E1660, 0).returns_eax(1);
        fake(0x000E8460, 0).returns_eax(0);
        fake(0x000E8360, 0).body([this](const FakeCall&) { g_eax = port ? 1 : 0; });
        fake(0x000E88B0, 2).body([this](const FakeCall& c) { g_eax = held.count(c.arg(1)) ? 1 : 0; });
        fake(0x000E8510, 2).body([this](const FakeCall& c) { g_eax = released.count(c.arg(1)) ? 1 : 0; });
        // A back press is reported once and then cleared, so it cannot act again on the next
        // frame.
        fake(0x000E8A20, 1).body([this](const FakeCall&) {
            g_eax = back ? 1 : 0;
            back = false;
        });
        wrf(0x004B8BA0, 0.25f);
        // Constructed last, once the fonts, constants and fakes are in place.
        GuestCall(0x00071200).ecx(kScreen).result(Result::Eax).run();
    }
    // The credits set: string ids from 1 on.
    void credits(const std::vector<std::u16string>& lines, std::set<uint32_t> missing = {}) {
        std::vector<StringSpec> specs;
        for (size_t k = 0; k < lines.size(); k++)
            if (!missing.count(static_cast<uint32_t>(k + 1))) specs.push_back({static_cast<uint32_t>(k + 1), lines[k]});
        wr32(text::kCreditsTexts, string_table(specs));
    }
    void build() { GuestCall(0x00070E70).ecx(kScreen).run(); }
    int32_t entries() { return static_cast<int32_t>(rd32(kRoll + R::kCount)); }
    uint32_t entry_word(uint32_t n, uint32_t field) { return rd32(R::entry(kRoll, n) + field); }
    // The low byte is the result: 0 while the screen runs, 1 once it has finished.
    uint8_t frame() { return GuestCall(0x00071080).ecx(kScreen).result(Result::Al).run().eax & 0xFF; }
    void fade_state(uint32_t s) { wr32(kScreen + C::kFade, s); }
    float roll_speed() { return rdf(kRoll + R::kSpeed); }
};

TEST_F(CreditsBench, ConstructorStampsTheCreditsScreen) {
    const uint32_t screen = heap(64);
    // Filled with ones so that the zeros checked below must have been written by the constructor.
    for (uint32_t k = 0; k < 16; k++) wr8(screen + k, 0xFF);
    EXPECT_EQ(GuestCall(0x00071200).ecx(screen).result(Result::Eax).run().eax, screen);
    EXPECT_EQ(rd32(screen), 0x00173C04u);
    EXPECT_EQ(rd32(screen + 4), 0u);
    EXPECT_EQ(rd32(screen + 8), 0u);
    EXPECT_EQ(rd8(screen + 12), 0u);
}

TEST_F(CreditsBench, PageOfControlLinesAndTexts) {
    // A control line changes the style of the lines after it and makes no entry. "3" picks font 1,
    // "4" the colour 0xFFD2D2D2 and "6" font 3; "5", "2" and "1" together bring back the starting
    // font and colour. "7" is no control line, so it appears as text. "9" is id 12 and ends the
    // page, so "AAA" is not read.
    credits({u"A", u"3", u"AA", u"4", u"7", u"6", u"A A", u"5", u"2", u"1", u"A", u"9", u"AAA"});
    build();
    struct Want {
        uint32_t font, colour;
        std::u16string text;
    } want[] = {
        {2, 0xFF4DDAF4, u"A"},  {1, 0xFF4DDAF4, u"AA"}, {1, 0xFFD2D2D2, u"7"},
        {3, 0xFFD2D2D2, u"A A"}, {2, 0xFF4DDAF4, u"A"},
    };
    ASSERT_EQ(entries(), 5);
    for (uint32_t n = 0; n < 5; n++) {
        EXPECT_EQ(entry_word(n, text::CreditsEntry::kFont), want[n].font) << n;
        EXPECT_EQ(entry_word(n, text::CreditsEntry::kColour), want[n].colour) << n;
        EXPECT_EQ(text_of(entry_word(n, text::CreditsEntry::kText)), want[n].text) << n;
    }
    EXPECT_EQ(rd32(kScreen + C::kNextLine), 12u) << "stopped at the end line";
    EXPECT_EQ(rd32(kRoll + R::kLeft), 72u);
    EXPECT_EQ(rd32(kRoll + R::kWidth), 496u);
    EXPECT_EQ(rd32(kRoll + R::kHeight), 480u);
    EXPECT_EQ(roll_speed(), kScrollSpeed);
}

TEST_F(CreditsBench, AMissingTextEndsThePage) {
    // Ids 4 and 5 exist, yet the page stops at the gap: two entries, and the id is logged.
    credits({u"A", u"AA", u"A", u"A", u"9"}, {3});
    testing::internal::CaptureStderr();
    build();
    const std::string out = testing::internal::GetCapturedStderr();
    EXPECT_EQ(entries(), 2);
    EXPECT_NE(out.find("[CREDITS] page ended early at id 3"), std::string::npos) << out;
}

TEST_F(CreditsBench, ThePageHoldsAtMost1024Lines) {
    // Id 1 is the control line and ids 2 to 1025 are the 1024 texts that fit, so id 1026 is the
    // first one refused. In the second half that same id is the end line, which needs no room.
    std::vector<std::u16string> lines(1030, u"A");
    lines[0] = u"4";  // a control line does not count
    credits(lines);
    testing::internal::CaptureStderr();
    build();
    const std::string out = testing::internal::GetCapturedStderr();
    EXPECT_EQ(entries(), 1024);
    EXPECT_NE(out.find("[CREDITS] page ended early at id 1026"), std::string::npos) << out;
    // Exactly 1024 lines and the end line: the end line ends the page.
    lines.resize(1025);
    lines.push_back(u"9");
    credits(lines);
    build();
    EXPECT_EQ(entries(), 1024);
    EXPECT_EQ(rd32(kScreen + C::kNextLine), 1026u);
}

TEST_F(CreditsBench, EnterLoadsBuildsAndFadesIn) {
    credits({u"A", u"9"});
    // The argument is the screen it was entered from; it is kept for choosing where to go on
    // leaving.
    GuestCall(0x00071010).ecx(kScreen).args({4}).pops(4).run();
    EXPECT_EQ(by[0x000D3C00]->calls[0].args, (std::vector<uint32_t>{0xC4, 3}));
    EXPECT_EQ(by[0x0003FC60]->calls[0].arg(0), 1u);
    EXPECT_EQ(entries(), 1);
    EXPECT_EQ(rd32(kScreen + C::kCameFrom), 4u);
    EXPECT_EQ(rd32(kScreen + 4), 0u);
    EXPECT_EQ(rd32(kScreen + C::kFade), 1u);
    EXPECT_EQ(rdf(kScreen + C::kFade + 4), 0.0f);
    EXPECT_EQ(rdf(kScreen + C::kFade + 8), kFadeSpeed);
    for (uint32_t a : {0x000C3460u, 0x000E7940u, 0x000E32A0u, 0x000C3610u}) EXPECT_EQ(calls(a), 1u) << std::hex << a;
}

TEST_F(CreditsBench, ScrollKeysAndBack) {
    credits({u"A", u"A", u"A", u"9"});
    build();
    struct Case {
        std::set<uint32_t> held, released;
        bool back;
        float speed;
        bool leaves;
    } cases[] = {
        {{2, 3}, {}, false, 1.0f, false},  // kind 2 first
        {{3}, {}, false, 8.0f, false},
        {{2}, {3}, false, 1.0f, false},    // 3 released while 2 is held: still 1.0
        {{}, {3}, false, kScrollSpeed, false},
        {{}, {2}, false, kScrollSpeed, false},
        {{}, {}, false, 5.5f, false},      // nothing: the speed stays
        {{}, {}, true, 5.5f, true},
    };
    // The roll is not rebuilt between rows. Together they scroll less than 100 pixels of a
    // 480-pixel lead-in, so the roll cannot end by itself and back alone can cause a leave.
    for (const Case& c : cases) {
        for (auto& fk : fakes) fk->calls.clear();
        fade_state(2);
        wr32(kScreen + 4, 0);
        // 5.5 is none of the speeds the keys set, so a row that leaves the speed alone can be told
        // from one that writes it.
        GuestCall(0x0003F6B0).ecx(kRoll).args({std::bit_cast<uint32_t>(5.5f)}).pops(4).run();
        held = c.held, released = c.released, back = c.back;
        EXPECT_EQ(frame(), 0u);
        EXPECT_EQ(roll_speed(), c.speed);
        EXPECT_EQ(calls(0x000C3640), c.leaves ? 1u : 0u);
        if (c.leaves) {
            EXPECT_EQ(by[0x000C3640]->calls[0].args,
                      (std::vector<uint32_t>{2705, std::bit_cast<uint32_t>(1.0f), 0, 0, std::bit_cast<uint32_t>(1.0f), 0}));
            EXPECT_EQ(rd32(kScreen + C::kFade), 3u);
        }
    }
}

TEST_F(CreditsBench, LeaveReturnsToFourOrTheTitle) {
    // Only 4 is returned to; the rest, 0 included, go to 1.
    for (int32_t from : {4, 1, 2, 5, 0}) {
        wr32(kScreen + C::kCameFrom, static_cast<uint32_t>(from));
        GuestCall(0x00070FE0).ecx(kScreen).run();
        EXPECT_EQ(rd32(kScreen + 4), from == 4 ? 4u : 1u) << from;
        EXPECT_EQ(rd32(kScreen + C::kFade), 3u);
        EXPECT_EQ(rdf(kScreen + C::kFade + 4), 0.5f);
    }
    EXPECT_EQ(calls(0x000C35E0), 5u);
    GuestCall(0x00070E50).ecx(kScreen).run();
    EXPECT_EQ(rd32(kScreen + C::kFade), 0u);
    GuestCall(0x00070E60).run();
    EXPECT_EQ(by[0x0003FC60]->calls.back().arg(0), 0u);
}

TEST_F(CreditsBench, WithoutAPortTheUpdateOnlyDraws) {
    credits({u"A", u"9"});
    build();
    // The fade state must stay at 2 as well: with no port the frame neither polls keys nor starts
    // a leave.
    port = false;
    fade_state(2);
    EXPECT_EQ(frame(), 0u);
    EXPECT_EQ(calls(0x000E3540), 0u);
    EXPECT_EQ(calls(0x000E88B0), 0u);
    EXPECT_EQ(rd32(kScreen + C::kFade), 2u);
    EXPECT_EQ(calls(0x000E1670), 2u);
    // Drawing switches this state to 0 and afterwards restores what the getter at 0x000E1660
    // returned, which is faked as 1.
    EXPECT_EQ(by[0x000E1670]->calls[0].arg(0), 0u);
    EXPECT_EQ(by[0x000E1670]->calls[1].arg(0), 1u) << "the saved state put back";
    EXPECT_EQ(calls(0x000E0280), 1u);
}

TEST_F(CreditsBench, FinishWhenTheFadeIsCovered) {
    // State 0 is what a completed fade out leaves behind, so the frame goes straight to the finish
    // and returns 1.
    fade_state(0);
    wr32(C::kFinishedWord, 9);
    EXPECT_EQ(frame(), 1u);
    for (uint32_t a : {0x000E0280u, 0x000E08D0u, 0x000E6AE0u, 0x000E7340u}) EXPECT_EQ(calls(a), 1u) << std::hex << a;
    EXPECT_EQ(by[0x000E7340]->calls[0].arg(0), 1u);
    EXPECT_EQ(rd32(C::kFinishedWord), 0u);
    EXPECT_EQ(calls(0x000E1670), 0u) << "no draw";
}

TEST_F(CreditsBench, TheRollStepIsCalledFromItsListedSite) {
    credits({u"A", u"9"});
    build();
    fade_state(2);
    // Replaces the roll's step for this test alone and answers 1, still running, so that the frame
    // carries on.
    FakeFn step(0x0003F9A0, 4);
    step.returns_eax(1);
    frame();
    ASSERT_EQ(step.calls.size(), 1u);
    // The return address ties the call to one place in the update; the same call made from
    // elsewhere would fail. The frame time arrives unscaled.
    EXPECT_EQ(step.calls[0].ra, 0x000710E1u);
    EXPECT_EQ(step.calls[0].ecx, kRoll);
    EXPECT_EQ(step.calls[0].arg(0), std::bit_cast<uint32_t>(0.25f));
}

TEST_F(CreditsBench, APlantedSetPlaysToItsEndAndLeaves) {
    // Three pages of 40-pixel lines in the 480-pixel box.
    std::vector<std::u16string> lines;
    for (int k = 0; k < 36; k++) lines.push_back(k % 12 == 0 ? u"AAA" : u"A");
    lines.push_back(u"9");
    credits(lines);
    GuestCall(0x00071010).ecx(kScreen).args({2}).pops(4).run();
    int n = 0;
    // Runs until the roll's end starts the fade out by itself, with no key pressed. The limit
    // turns a roll that never ends into a failure, not a hang.
    while (rd32(kScreen + C::kFade) != 3 && n < 1000) {
        EXPECT_EQ(frame(), 0u);
        n++;
    }
    ASSERT_LT(n, 1000);
    // 36 lines of 40 pixels at 24 a frame take 60 frames, even without the lead-in, so a page cut
    // short fails here.
    EXPECT_GT(n, 36 * 40 / 24) << "the page scrolled through";
    EXPECT_EQ(rd32(kScreen + 4), 1u);
    int more = 0;
    while (frame() == 0 && more < 100) more++;
    EXPECT_LT(more, 100);
    EXPECT_EQ(rd32(kScreen + C::kFade), 0u);
}

// The suffix matters: GoogleTest runs suites whose names end in DeathTest before the others.
class CreditsBenchDeathTest : public CreditsBench {};

// The address lies 0x51 bytes into the page builder at 0x00070E70, in the middle of the routine
// and not at its start.
TEST_F(CreditsBenchDeathTest, ThePageBuildsInnerEntryIsUnreached) { expect_unreached({0x00070EC1}); }

}  // namespace
