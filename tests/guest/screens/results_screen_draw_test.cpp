// The results screen's draw: the step table's cases (start, counting,
// headers, rank, closing texts, nothing, a word naming no case), the tick
// amount, the step bounds, the bars' clip copy and the closing animations.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "guest/screens/results_screen.h"
#include "logged_fakes.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;
using screens::ResultsScreen;
using screens::TallySteps;

namespace VAVODO_TEST_FILE {

using Events = std::vector<std::string>;

constexpr uint32_t kElements = 0x426B18;
// Elements are 220 bytes apart, and the byte at +0x24 says whether one is shown.
uint32_t element(uint32_t n) { return kElements + 220 * n; }
uint32_t on(uint32_t n) { return rd8(element(n) + 0x24); }

// The cases in code order; the table plants them permuted.
enum Case : uint32_t {
    kStart = 0x72392, kFirst = 0x724ED, kHeader2 = 0x7261A, kSecond = 0x726FD, kHeader3 = 0x727F3, kThird = 0x728AA,
    kHeader4 = 0x729F1, kFourth = 0x72AA8, kRank = 0x72C92, kClosing = 0x72D76, kNothing = 0x72E01,
};
// Step s (1..14) takes entry s - 1.
constexpr uint32_t kTable[14] = {kRank, kNothing, kFourth, kStart, kHeader3, kClosing, kFirst,
                                 kHeader2, kThird, kNothing, kSecond, kHeader4, kNothing, kNothing};
// Tests ask for a step by its case, so they hold whatever the order of the table: kStart sits at
// index 3 and gives step 4. For kNothing, which appears four times, it gives the first, step 2,
// and 0 means the case isn't in the table.
uint32_t step_of(uint32_t c) {
    for (uint32_t s = 1; s <= 14; s++)
        if (kTable[s - 1] == c) return s;
    return 0;
}

// Names an element by the address of its part at +0x38, the form the number and append calls
// receive: kElements + 220 * 30 + 0x38 becomes "e30". Other addresses are printed as decimal
// numbers.
std::string element_name(uint32_t address) {
    if (address >= kElements && (address - kElements) % 220 == 0x38) return "e" + std::to_string((address - kElements) / 220);
    return std::to_string(address);
}

class ResultsDraw : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        self_ = heap(ResultsScreen::kBytes);
        hero_ = heap(840);
        ImagePlanter().f32(0x173C34, 0.4f).u32(0x173C30, 0x41A80000);  // tick rate: k = 2.5; zoom time 21.0
        for (uint32_t i = 0; i < 14; i++) ImagePlanter().u32(0x72E84 + 4 * i, kTable[i]);
        // Steps 0 and 15 would pick up these words if the bounds check failed, and the start case
        // would then leave visible events.
        ImagePlanter().u32(0x72E80, kStart).u32(0x72EBC, kStart);  // the words around the table
        ImagePlanter().u32(0x1B1684, 50).u32(0x1B16A4, 51).u32(0x1B16C4, 52).u32(0x1B16E4, 53).u32(0x1B1704, 54);
        wr32(self_ + 0x3D4, 7);
        // The division is on integers, so 7 / 2 is 3 and the tick is 2.5 * 3 = 7.5.
        wr32(self_ + 0x3CC, 2);  // a = 2.5 * (7 / 2) = 7.5
        // A non-zero largest target keeps the draw from copying the bars' clip words, except where
        // a test sets it to 0.
        wr32(self_ + 0x404, 1);
        fakes_.add(0xCB130, [](const FakeCall& c) { return "flag " + std::to_string(c.arg(0)) + " " + std::to_string(c.arg(1)); }, 8);
        fakes_.add(0xCB4C0, [](const FakeCall& c) { return "menu text " + std::to_string(c.arg(0)); }, 4);
        // The fourth argument is compared as float bits: 0xBF800000 is -1.0 and is logged as L,
        // 0x3F800000 is 1.0 and is logged as R. The returned 0x5150 is the handle the counting
        // case has to keep.
        fakes_.add(0xC3640, [](const FakeCall& c) {
            g_eax = 0x5150;
            return "sound " + std::to_string(c.arg(0)) + (c.arg(3) == 0xBF800000 ? " L" : c.arg(3) == 0x3F800000 ? " R" : "");
        });
        fakes_.add(0xC36E0, [](const FakeCall& c) { return "stop " + std::to_string(c.arg(0)); });
        fakes_.add(0xC91A0, [](const FakeCall& c) {
            return "number " + element_name(c.arg(0)) + " " + std::to_string(static_cast<int32_t>(c.arg(1)));
        });
        fakes_.add(0xC9150, [](const FakeCall& c) { return "append " + element_name(c.arg(0)) + " " + std::to_string(c.arg(1)); });
        // Answers 0x7000 plus the text id, so "append e10 28677" in the counting test means text
        // 5, as 28677 is 0x7005.
        fakes_.add(0x3FA60, [](const FakeCall& c) {
            EXPECT_EQ(c.ecx, 0x3A7B44u);
            g_eax = 0x7000 + c.arg(0);
            return "";
        }, 4);
        fakes_.add(0xD2310, [](const FakeCall&) { g_eax = 3; return ""; });
        // The argument arrives as a raw 32-bit word, so its bits are copied into a float. A plain
        // conversion would turn the bit pattern into a huge number.
        fakes_.add(0xD25D0, [](const FakeCall& c) {
            float a;
            const uint32_t bits = c.arg(1);
            std::memcpy(&a, &bits, 4);
            return "experience " + std::to_string(c.arg(0)) + " " + std::to_string(a);
        });
        fakes_.add(0x98EE0, [this](const FakeCall&) { g_eax = hero_; return ""; });
        fakes_.add(0xD2920, [this](const FakeCall&) { g_eax = rating_; return ""; });
        fakes_.add(0x71630, [this](const FakeCall& c) { EXPECT_EQ(c.ecx, self_); return "bars"; });
        fakes_.add(0x721C0, [this](const FakeCall& c) { EXPECT_EQ(c.ecx, self_); return "gauge"; });
        fakes_.add(0x71E70, [this](const FakeCall& c) { EXPECT_EQ(c.ecx, self_); return "panel"; });
    }
    // Runs one frame at the given step and returns only that frame's events. The step word is
    // written each time, so a step advanced by an earlier draw doesn't carry over, while the done
    // bytes and counters do.
    Events draw(uint32_t step) {
        wr32(self_ + 0x414, step);
        fakes_.events.clear();
        GuestCall(0x00072320).ecx(self_).pops(0).result(Result::None).run();
        return fakes_.events;
    }
    // Each step has a byte at +8 of its entry that is set once its one-time work has run. Clearing
    // it makes the step start over.
    uint32_t done(uint32_t step) const { return rd8(TallySteps::at(step) + 8); }
    void set_done(uint32_t step) { wr8(TallySteps::at(step) + 8, 1); }

    uint32_t self_ = 0, hero_ = 0, rating_ = 0;
    screens_test::EventFakes fakes_;
};

// These three run at the end of every draw that stays in the function, whether or not the step did
// anything, so a step with nothing to do logs just this list.
const Events kAnimations = {"bars", "gauge", "panel"};

Events then(Events a) {
    a.insert(a.end(), kAnimations.begin(), kAnimations.end());
    return a;
}

TEST_F(ResultsDraw, StartOfTheTallyShowsTheFirstCategoryOnce) {
    const uint32_t s = step_of(kStart);
    wrf(self_ + 0x3F0, 2.75f);
    wrf(self_ + 0x3D0, -3.5f);
    // Both numbers are cut toward zero: 2.75 shows as 2, and -3.5 as -3 where rounding down would
    // give -4.
    EXPECT_EQ(draw(s), then({"flag 53 1", "flag 54 1", "sound 2717 L", "sound 2718 R", "number e30 2", "number e42 -3"}));
    for (uint32_t n : {22u, 26u, 30u, 14u, 18u, 39u, 40u, 42u}) EXPECT_EQ(on(n), 1u) << n;
    for (uint32_t n : {13u, 21u, 25u, 29u, 41u, 43u}) EXPECT_EQ(on(n), 0u) << n;
    EXPECT_EQ(rdf(self_ + 0x418), 21.0f);
    EXPECT_EQ(done(s), 1u);
    EXPECT_EQ(rd32(self_ + 0x414), s);
    // Zeroed so that the second draw would be caught if it set the zoom time again. The done byte
    // is what holds it back.
    wr32(self_ + 0x418, 0);
    EXPECT_EQ(draw(s), kAnimations);
    EXPECT_EQ(rd32(self_ + 0x418), 0u);
}

TEST_F(ResultsDraw, CountingCasesAddTheTickUntilTheTarget) {
    const struct {
        Case c;
        uint32_t counter, target, number;
    } categories[] = {{kFirst, 0x3F0, 0x400, 30}, {kSecond, 0x3EC, 0x3FC, 29}, {kThird, 0x3E8, 0x3F8, 28}, {kFourth, 0x3E4, 0x3F4, 27}};
    // The count shown in e10 is this value rounded plus the word at +0x64: 101 + 20 = 121.
    wrf(hero_ + 0x90, 100.75f);  // rounded to 101, where truncation gives 100
    wr32(hero_ + 0x64, 20);
    for (const auto& cat : categories) {
        SCOPED_TRACE(cat.number);
        const uint32_t s = step_of(cat.c);
        const std::string n = "number e" + std::to_string(cat.number);
        wr32(self_ + cat.target, 10);
        // The first tick plays the counting sound and keeps its handle.
        wrf(self_ + cat.counter, 1.0f);
        wrf(self_ + 0x3D0, 20.0f);
        wr8(TallySteps::at(s) + 8, 0);
        // One tick of 7.5 takes the counter from 1.0 to 8.5, shown as 8, and the total from 20.0
        // to 27.5, shown as 27.
        EXPECT_EQ(draw(s), then({"sound 2719", "experience 3 7.500000", n + " 8", "number e10 121", "append e10 28677",
                                 "number e42 27"}));
        EXPECT_EQ(rdf(self_ + cat.counter), 8.5f);
        EXPECT_EQ(rdf(self_ + 0x3D0), 27.5f);
        EXPECT_EQ(rd32(self_ + 0x420), 0x5150u);
        EXPECT_EQ(done(s), 1u);
        // The last tick below the target: no sound, the counter passes it.
        wrf(self_ + cat.counter, 9.99f);
        // 9.99 is still below 10, so a full tick is added and the counter ends at 17.49, shown as
        // 17. It isn't held to the target, and the step advances only on a later draw that finds
        // the target already reached. The total goes on from the draw before, 27.5 to 35.
        EXPECT_EQ(draw(s), then({"experience 3 7.500000", n + " 17", "number e10 121", "append e10 28677", "number e42 35"}));
        EXPECT_EQ(rd32(self_ + 0x414), s);
        // At the target: the sound stops and the step moves on.
        wrf(self_ + cat.counter, 10.0f);
        // Differs from the 0x5150 the sound fake returns, so the stop must take its handle from
        // this word: 0x6161 is 24929.
        wr32(self_ + 0x420, 0x6161);
        EXPECT_EQ(draw(s), then({"stop 24929", "number e42 35"}));
        EXPECT_EQ(rd32(self_ + 0x414), s + 1);
        EXPECT_EQ(rdf(self_ + cat.counter), 10.0f);
    }
}

TEST_F(ResultsDraw, TickAmountByStateAndDivisor) {
    // The share is cut toward zero, so -7 / 2 is -3 and the tick -7.5, where rounding down would
    // give -10. A divisor of 0 or -1 gives no tick rather than a division, and so does any listed
    // state other than 0.
    const struct {
        const char* name;
        uint32_t state;
        int32_t dividend, divisor;
        const char* amount;
    } cases[] = {
        {"pages", 0, 7, 2, "7.500000"},
        {"a negative share rounds to zero", 0, -7, 2, "-7.500000"},
        {"divisor 1", 0, 7, 1, "17.500000"},
        {"divisor 0", 0, 7, 0, "0.000000"},
        {"divisor -1", 0, 7, -1, "0.000000"},
        {"prompt 64", 1, 7, 2, "0.000000"},
        {"prompt 293", 2, 7, 2, "0.000000"},
    };
    const uint32_t s = step_of(kFirst);
    // With the step already marked done the counting sound is left out, which makes the experience
    // call the first event and lets at(0) pick it. The target of 1000 stays far above the few
    // ticks added, so each row still counts.
    set_done(s);
    wr32(self_ + 0x400, 1000);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        wr32(self_ + 0x3B0, c.state);
        wr32(self_ + 0x3D4, static_cast<uint32_t>(c.dividend));
        wr32(self_ + 0x3CC, static_cast<uint32_t>(c.divisor));
        EXPECT_EQ(draw(s).at(0), std::string("experience 3 ") + c.amount);
    }
}

TEST_F(ResultsDraw, HeadersShowTheirCategoryAndTarget) {
    const struct {
        Case c;
        uint32_t category, entry, target;
    } headers[] = {{kHeader2, 1, 52, 0x3FC}, {kHeader3, 2, 51, 0x3F8}, {kHeader4, 3, 50, 0x3F4}};
    for (const auto& h : headers) {
        SCOPED_TRACE(h.category);
        const uint32_t s = step_of(h.c), c = h.category;
        wr32(self_ + h.target, 40 + c);
        EXPECT_EQ(draw(s), then({"flag " + std::to_string(h.entry) + " 1",
                                 "number e" + std::to_string(30 - c) + " " + std::to_string(40 + c)}));
        // Element numbers go down as the category goes up: category 1 shows 21, 25, 29, 13 and 17,
        // and hides 20, 24, 28, 12 and 16, which are the ones category 2 will show.
        for (uint32_t n : {22 - c, 26 - c, 30 - c, 14 - c, 18 - c}) EXPECT_EQ(on(n), 1u) << n;
        for (uint32_t n : {21 - c, 25 - c, 29 - c, 13 - c, 17 - c}) EXPECT_EQ(on(n), 0u) << n;
        EXPECT_EQ(done(s), 1u);
        EXPECT_EQ(draw(s), kAnimations);
    }
}

TEST_F(ResultsDraw, RankShowsTheRatingsText) {
    const uint32_t s = step_of(kRank);
    for (uint32_t rating : {0u, 1u, 2u, 3u, 4u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(rating);
        rating_ = rating;
        // The step does its work once, so without clearing the done byte only the first rating
        // would be tried.
        wr8(TallySteps::at(s) + 8, 0);
        wr8(element(41) + 0x24, 0);
        wr8(element(43) + 0x24, 0);
        wr32(element(43) + 0x34, 0xABCD);
        EXPECT_EQ(draw(s), then({"sound 2717 L", "sound 2718 R"}));
        EXPECT_EQ(on(41), 1u);
        EXPECT_EQ(on(43), 1u);
        EXPECT_EQ(rd8(0x429030), 1u);  // the pages and prompts open
        // The texts for ratings 0 to 3 are 450 to 453. From 4 up the element keeps its old text,
        // and 0xFFFFFFFF belongs there too, so the limit is an unsigned one. The element is shown
        // and the sounds play either way.
        EXPECT_EQ(rd32(element(43) + 0x34), rating < 4 ? 0x7000 + 450 + rating : 0xABCDu);
        EXPECT_EQ(done(s), 1u);
    }
    // The last pass left the step done, so a hidden element has to stay hidden on the next draw.
    wr8(element(43) + 0x24, 0);
    EXPECT_EQ(draw(s), kAnimations);
    EXPECT_EQ(on(43), 0u);
}

TEST_F(ResultsDraw, ClosingTextsAndTheEmptySteps) {
    const uint32_t s = step_of(kClosing);
    EXPECT_EQ(draw(s), then({"menu text 28", "menu text 29"}));
    EXPECT_EQ(done(s), 1u);
    EXPECT_EQ(draw(s), kAnimations);
    // These are the four steps whose table entry is kNothing. They run no work and, unlike the
    // closing step, never set their done byte.
    for (uint32_t step : {2u, 10u, 13u, 14u}) {
        SCOPED_TRACE(step);
        EXPECT_EQ(draw(step), kAnimations);
        EXPECT_EQ(done(step), 0u);
    }
}

// Steps 0 and 15 read no table word (the words around it name the start).
TEST_F(ResultsDraw, StepsOutsideTheTableRunNoCase) {
    for (uint32_t step : {0u, 15u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(step);
        EXPECT_EQ(draw(step), kAnimations);
    }
    // Element 30 is one the start case switches on, so it being off shows that the words around
    // the table weren't followed.
    EXPECT_EQ(on(30), 0u);
}

TEST_F(ResultsDraw, UnknownCaseIsJumpedTo) {
    FakeFn elsewhere(0x00072400, 0);
    // Step 1 normally leads to the rank case. Its entry now names an address that no case in the
    // list uses, where a fake is waiting.
    ImagePlanter().u32(0x72E84, 0x72400);
    draw(1);
    ASSERT_EQ(elsewhere.calls.size(), 1u);
    EXPECT_EQ(elsewhere.calls[0].ecx, self_);
    // Control left the draw through the jump, so not even the closing animations ran.
    EXPECT_TRUE(fakes_.events.empty());
}

// With no largest target the bars' clip tops drop onto their bottoms.
TEST_F(ResultsDraw, BarClipsFollowTheirBottomsWithoutALargestTarget) {
    // Only exactly 0 triggers the copy: 1 and -1 both leave the tops alone, so the test isn't for
    // zero or less.
    for (int32_t largest : {0, 1, -1}) {
        SCOPED_TRACE(largest);
        // Elements 10 and 19 lie just outside the copied range of 11 to 18 and catch a loop that
        // runs one too far. With largest 0, element 11 goes from 111 to 211 while element 10 keeps
        // 110.
        for (uint32_t n = 10; n <= 19; n++) {
            wr32(element(n) + 0xCC, 100 + n);
            wr32(element(n) + 0xD0, 200 + n);
        }
        wr32(self_ + 0x404, static_cast<uint32_t>(largest));
        // Step 0 runs no case, so any change to these words comes from the clip copy alone.
        draw(0);
        for (uint32_t n = 10; n <= 19; n++) {
            const bool copied = largest == 0 && n >= 11 && n <= 18;
            EXPECT_EQ(rd32(element(n) + 0xCC), copied ? 200 + n : 100 + n) << n;
            EXPECT_EQ(rd32(element(n) + 0xD0), 200 + n) << n;
        }
    }
}

}  // namespace
