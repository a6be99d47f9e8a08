// The options screen's object and display: constructor, init, texts, enter
// by the previous screen (pictures, samples, fade colour, music), leave,
// draw, the refresh with its bars and marks, and the row cursor.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "answered_fakes.h"
#include "guest/app/menu_list.h"
#include "guest/screens/options_screen.h"
#include "runtime/env.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;
using screens::OptionsElements;
using screens::OptionsScreen;
using Call = screens_test::AnsweredFakes::Call;

namespace VAVODO_TEST_FILE {

// kEa is the object address the tests expect in ecx for the step call made while drawing and for
// both cursor calls. kOne is the bit pattern of 1.0f, needed because float arguments are recorded
// as raw words.
constexpr uint32_t kEa = 0x4A02F8, kOne = 0x3F800000;

// Elements are addressed by index throughout. The tests read their fields by byte offset: 8 for a
// bar's length, 0x20 for the colour, 0x24 for the shown byte, 0x34 for the text and 0xB8 for the
// picture.
uint32_t el(uint32_t k) { return OptionsElements::at(k); }
uint32_t bits(float f) { return vavodo_bits(f); }

// Base fixture: one screen object in guest memory plus the fakes that stand for the routines it
// calls. The derived fixtures add the fakes needed for entering and for the display.
class OptionsScreenTest : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        // The base SetUp has to run first, since the block comes from the guest heap.
        self_ = heap(OptionsScreen::kBytes);
    }
    // A fake answering on the x87 stack.
    void x87(uint32_t address, const double* value) {
        // The fake keeps the pointer, not the number, and pushes whatever the double holds when
        // the call happens. A test may therefore change the value later, but the double must
        // outlive every call.
        auto f = std::make_unique<FakeFn>(address, 0);
        f->body([value](const FakeCall&) { vavodo_fpush(*value); });
        x87_.push_back(std::move(f));
    }
    uint32_t self_ = 0;
    screens_test::AnsweredFakes fakes_;
    // The fakes are held here because each one has to stay alive after x87() returns, for as long
    // as guest code may call its address.
    std::vector<std::unique_ptr<FakeFn>> x87_;
};

TEST_F(OptionsScreenTest, ConstructorAndInit) {
    // The fill pattern separates fields the constructor writes from those it leaves alone: the
    // word at 0x14 must still hold 0x5A5A5A5A afterwards.
    for (uint32_t o = 0; o < OptionsScreen::kBytes; o += 4) wr32(self_ + o, 0x5A5A5A5A);
    EXPECT_EQ(GuestCall(0x0007A970).ecx(self_).pops(0).result(Result::Eax).run().eax, self_);
    EXPECT_EQ(rd32(self_), 0x173F50u);
    EXPECT_EQ(rd32(self_ + 4), 0u);
    EXPECT_EQ(rd32(self_ + 0x10), 0u);
    EXPECT_EQ(rd32(self_ + 0x2C + app::MenuList::kVisibleRows), 5u);
    EXPECT_EQ(rd32(self_ + 0x14), 0x5A5A5A5Au);

    fakes_.add(0xC88A0, 0, 4);
    // A non-zero value is planted so that the check for 0 below proves init clears this word
    // itself.
    wr32(self_ + 0x10, 2);
    GuestCall(0x0007A2F0).ecx(self_).pops(0).result(Result::None).run();
    // A log entry is the address, then ecx, then the stack arguments. The ecx value is copied from
    // the log itself, so this line checks the address and the four arguments but not ecx. The 45
    // agrees with the number of elements the draw test expects.
    EXPECT_EQ(fakes_.log, (std::vector<Call>{{0xC88A0, fakes_.log.at(0)[1], 0x1AD580, 0x4338B8, 45, 220}}));
    EXPECT_EQ(rd32(self_ + 0x10), 0u);
}

TEST_F(OptionsScreenTest, TextsAndPictures) {
    FakeFn text(0x0003FA60, 4);
    // The answer carries the text id it was asked for, so the word stored in an element shows
    // which text it received: id 47 gives 0x1002F in element 27.
    text.body([](const FakeCall& c) {
        EXPECT_EQ(c.ecx, 0x3A7B44u);
        g_eax = 0x10000 + c.arg(0);
    });
    for (uint32_t k = 0; k < 8; k++) wr32(OptionsElements::picture(k), 0xC000 + k);
    GuestCall(0x0007A320).ecx(self_).pops(0).result(Result::None).run();
    // Pairs of element index and text id. Elements 36 and 38 share text 8, and 37 and 39 share
    // text 9.
    const uint32_t ids[][2] = {{27, 47}, {28, 50}, {29, 51}, {30, 48}, {31, 49}, {32, 38}, {33, 42}, {34, 43},
                               {35, 44}, {36, 8},  {37, 9},  {38, 8},  {39, 9},  {40, 39}, {41, 40}, {42, 41}, {44, 2}};
    for (const auto& t : ids) EXPECT_EQ(rd32(el(t[0]) + 0x34), 0x10000 + t[1]) << t[0];
    EXPECT_EQ(rd32(el(0) + 0xB8), 0xC000u);
    // One picture slot may serve several elements: 3 and 4 both take slot 1.
    EXPECT_EQ(rd32(el(3) + 0xB8), 0xC001u);
    EXPECT_EQ(rd32(el(4) + 0xB8), 0xC001u);
    EXPECT_EQ(rd32(el(43) + 0xB8), 0xC006u);
    // One call per element, 17 in all; the shared texts 8 and 9 are asked for again and not
    // reused.
    EXPECT_EQ(text.calls.size(), 17u);
    std::vector<uint32_t> order;
    for (const FakeCall& c : text.calls) order.push_back(c.arg(0));
    // The texts are fetched row by row, a label followed by its choices, and not by element index.
    // For example 51 is the label of element 29, and 42, 43, 44 are the choices in elements 33 to
    // 35.
    EXPECT_EQ(order, (std::vector<uint32_t>{47, 50, 51, 42, 43, 44, 48, 8, 9, 49, 8, 9, 38, 39, 40, 41, 2}));
}

// Fixture for the enter routine. Everything it calls is faked, including the screen's own text
// routine 0x7A320 and refresh 0x7A9C0, so the log shows the order and arguments of the set-up
// alone.
class OptionsEnter : public OptionsScreenTest {
protected:
    void SetUp() override {
        OptionsScreenTest::SetUp();
        // These words come back in the checks: 0x2468 as the first argument of 0xD3C00, 0x3E4CCCCD
        // (0.2f) in the object at 0x18, and 0x51 and 0x52 as arguments of the two sample starts.
        ImagePlanter().u32(0x1AFC2C, 0x2468).u32(0x173F20, 0x3E4CCCCD).u32(0x1AFC30, 0x51).u32(0x1AFC34, 0x52);
        const struct {
            // pops is the number of stack bytes the routine itself removes, args the number of
            // words to record. 0x3EBE0 removes its three words (12 bytes), while 0xE6CC0 leaves
            // its two to the caller.
            uint32_t address, pops, args;
        } list[] = {{0xE94F0, 0, 1}, {0xE9030, 0, 0}, {0xE9040, 0, 0}, {0xE6CC0, 0, 2}, {0xE6DC0, 0, 0},
                    {0xD3C00, 0, 2}, {0xD3B50, 0, 2},
                    {0xE6DE0, 0, 0}, {0x7A320, 0, 0}, {0xC9240, 4, 1}, {0x3EBE0, 12, 3}, {0x7A9C0, 0, 0},
                    {0xE32A0, 0, 0}, {0xC36E0, 0, 1}, {0xC33A0, 0, 1}, {0xC36B0, 0, 7}, {0xE7940, 0, 0},
                    {0xC32F0, 0, 2}, {0xC3610, 0, 0}};
        for (const auto& f : list) fakes_.add(f.address, f.pops, f.args);
        // The two answers differ so that the order test can tell which one is passed directly and
        // which one by address.
        fakes_.answers[0xE9030] = [](const FakeCall&) { return 0x61u; };
        fakes_.answers[0xE9040] = [](const FakeCall&) { return 0x62u; };
        // The list is handed over by pointer, so a test can fill assets_ after SetUp and before
        // entering.
        fakes_.package_list(&assets_);
        // The handle is derived from the sample number, which shows that each handle lands in its
        // own global: 2750 at 0x435F64 and 2751 at 0x435F68.
        fakes_.answers[0xC36B0] = [](const FakeCall& c) { return 0x7000 + c.arg(0); };
        x87(0xC3130, &effects_);
        fakes_.picture_loader(heap(16), heap(0x40));
    }
    void enter(uint32_t previous) {
        // The log is emptied so that repeated entries in one test are judged separately. Answers
        // set before the call still apply.
        fakes_.clear();
        GuestCall(0x0007AAF0).ecx(self_).args({previous}).pops(4).result(Result::None).run();
    }
    // Picks the logged calls to the given addresses, keeping their order. Unless keep_ecx is set,
    // ecx is zeroed, so expected lists can write 0 where the object doesn't matter.
    std::vector<Call> of(std::set<uint32_t> marks, bool keep_ecx = false) const {
        std::vector<Call> out;
        for (Call c : fakes_.log)
            if (marks.count(c[0])) {
                if (!keep_ecx) c[1] = 0;
                out.push_back(c);
            }
        return out;
    }
    double effects_ = 0.75;
    std::vector<std::vector<uint32_t>> assets_;
};

TEST_F(OptionsEnter, ByThePreviousScreen) {
    const Call black = {0x3EBE0, 0, 0, 0, 0}, white = {0x3EBE0, 0, 255, 255, 255};
    const std::vector<Call> menu_music = {{0xC32F0, 0, 0, 1}, {0xC3610, 0}};
    const std::vector<Call> play_music = {{0xC32F0, 0, 1, 0}, {0xC3610, 0}};
    // The volume arrives as a double on the x87 stack and is passed on as a 32-bit float, hence
    // the comparison by bits.
    const uint32_t v = bits(0.75f);
    const std::vector<Call> samples = {{0xC33A0, 0, 0},
                                       {0xC36B0, 0, 2750, v, 0, 0x51, kOne, 1, 0},
                                       {0xC36B0, 0, 2751, v, 0, 0x52, kOne, 1, 0}};
    // Screens 4 and 1 give the white fade and the menu music. Screen 6 gives the in-game flag, the
    // black fade, the play music and the two samples. The others tested, 0, 5 and 7, give a black
    // fade and neither music nor samples.
    const struct {
        uint32_t previous;
        uint8_t in_game;
        Call colour;
        std::vector<Call> music;
        bool samples;
    } cases[] = {{4, 0, white, menu_music, false}, {1, 0, white, menu_music, false}, {6, 1, black, play_music, true},
                 {0, 0, black, {}, false},         {5, 0, black, {}, false},         {7, 0, black, {}, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.previous);
        // One handle is set and the other is zero, which shows that a zero handle is not passed to
        // the stop routine.
        wr32(0x435F64, 0x111), wr32(0x435F68, 0);
        // The fill starts at 4 to spare the first word, which the constructor sets. Everything
        // after it is dirtied so that the zeros checked below must have been written on entry.
        for (uint32_t o = 4; o < OptionsScreen::kBytes; o += 4) wr32(self_ + o, 0x5A5A5A5A);
        enter(c.previous);
        EXPECT_EQ(rd8(self_ + 0x28), c.in_game);
        EXPECT_EQ(of({0x3EBE0}), std::vector<Call>{c.colour});
        // The fade call works on the part of the object at 0x10. As that call is faked, the values
        // checked at 0x10, 0x14 and 0x18 do not come from it.
        EXPECT_EQ(of({0x3EBE0}, true).at(0)[1], self_ + 0x10);
        EXPECT_EQ(of({0xC32F0, 0xC3610}), c.music);
        EXPECT_EQ(of({0xC36E0}), (std::vector<Call>{{0xC36E0, 0, 0x111}}));  // only the running one
        EXPECT_EQ(of({0xC33A0, 0xC36B0}), c.samples ? samples : std::vector<Call>{});
        // Without new samples both globals must end at zero, or a later leave would stop a handle
        // that is no longer running.
        EXPECT_EQ(rd32(0x435F64), c.samples ? 0x7000u + 2750 : 0u);
        EXPECT_EQ(rd32(0x435F68), c.samples ? 0x7000u + 2751 : 0u);
        EXPECT_EQ(rd32(self_ + 4), 0u);
        EXPECT_EQ(rd32(self_ + 0x20), 0u);
        EXPECT_EQ(rd32(self_ + 0x24), 0u);
        EXPECT_EQ(rd8(self_ + 0x204), 0u);
        EXPECT_EQ(rd32(self_ + 0x10), 1u);
        EXPECT_EQ(rd32(self_ + 0x14), 0u);
        EXPECT_EQ(rd32(self_ + 0x18), 0x3E4CCCCDu);
        EXPECT_EQ(rd32(self_ + 8), c.previous) << "cancel returns where the options were entered from";
    }
}

TEST_F(OptionsEnter, OrderOfTheSetUp) {
    // The pool's record is a word holding the second answer, passed by its
    // address (as a counter the allocations take from), not the answer.
    uint32_t record = 0, held = 0;
    fakes_.answers[0xE6CC0] = [&](const FakeCall& c) {
        if (c.arg(1) == 0) return 0u;
        record = c.arg(1);
        // The size test keeps a plain answer such as 0x62, passed by mistake, from being read as
        // an address. The word is read during the call because it need not last beyond it.
        if (record >= 0x10000) held = rd32(record);
        return 0u;
    };
    // Screen 5 starts no music or samples, which leaves just the common set-up in the log.
    enter(5);
    EXPECT_EQ(held, 0x62u);
    std::vector<uint32_t> order;
    for (const Call& c : fakes_.log) order.push_back(c[0]);
    // The two 0xE6CC0 calls enclose the package loading: the first sets the pool, the second
    // clears it with 0, 0. The texts routine 0x7A320 must follow the loading because it copies the
    // picture slots into the elements, and the refresh 0x7A9C0 comes after that.
    EXPECT_EQ(order, (std::vector<uint32_t>{0xE94F0, 0xE9030, 0xE9040, 0xE6CC0, 0xE6DC0, 0xD3C00, 0xD3A10, 0xE6CC0,
                                            0xE6DE0, 0x7A320, 0xC9240, 0x3EBE0, 0x7A9C0, 0xE32A0, 0xE7940}));
    EXPECT_EQ(of({0xE94F0, 0xE6CC0, 0xD3C00}), (std::vector<Call>{{0xE94F0, 0, 1},
                                                                  {0xE6CC0, 0, 0x61, record},
                                                                  {0xD3C00, 0, 0x2468, 2},
                                                                  {0xE6CC0, 0, 0, 0}}));
    // The texts and refresh routines get the screen itself, while 0xC9240 gets the list inside it
    // at 0x2C with 5, the same count the constructor stores as visible rows.
    EXPECT_EQ(of({0x7A320, 0x7A9C0, 0xC9240}, true),
              (std::vector<Call>{{0x7A320, self_}, {0xC9240, self_ + 0x2C, 5}, {0x7A9C0, self_}}));
}

TEST_F(OptionsEnter, PicturesIntoTheEightSlots) {
    // Stale values are planted because entry must also clear the slots that no entry fills.
    for (uint32_t k = 0; k < 8; k++) wr32(OptionsElements::picture(k), 0xEEEE);
    wr32(OptionsElements::picture(8), 0xABCD);  // the word after the slots
    // An entry is an id, a value and a kind. Kind 350 is a picture whose value selects the slot,
    // so ids 0x100 and 0x101 fill slots 2 and 7. Values 8 and 0xFFFFFFFF are loaded but fill no
    // slot, and kind 351 is skipped.
    assets_ = {{0x100, 2, 350}, {0x101, 7, 350}, {0x102, 8, 350}, {0x103, 3, 351}, {0x104, 0xFFFFFFFF, 350}};
    testing::internal::CaptureStderr();
    enter(4);
    const std::string log = testing::internal::GetCapturedStderr();
    for (uint32_t k = 0; k < 8; k++)
        EXPECT_EQ(rd32(OptionsElements::picture(k)), k == 2 ? 0xD100u : k == 7 ? 0xD101u : 0u) << k;
    EXPECT_EQ(rd32(OptionsElements::picture(8)), 0xABCDu);
    EXPECT_EQ(of({0x102C}).size(), 4u);  // the loader is asked for every picture entry
    // Five entries give six questions, as the last one ends the loop.
    EXPECT_EQ(of({0xD3A10}).size(), 6u);  // the count asked after each entry
    EXPECT_NE(log.find("[OPTIONS] picture value 8 beyond the 8 slots"), std::string::npos) << log;
}

TEST_F(OptionsScreenTest, LeaveStopsTheSamples) {
    fakes_.add(0xC36E0, 0, 1);
    fakes_.add(0xEB060, 0, 0);
    fakes_.add(0xE7340, 0, 1);
    fakes_.add(0xE94F0, 0, 1);
    // The word at 4 holds the screen to go to. Screen 6 adds the call to 0xE7340, and 4 shows the
    // sequence without it.
    for (uint32_t next : {6u, 4u}) {
        SCOPED_TRACE(next);
        fakes_.clear();
        wr32(0x435F64, 0x21), wr32(0x435F68, 0x22);
        wr32(self_ + 4, next);
        GuestCall(0x0007A470).ecx(self_).pops(0).result(Result::None).run();
        // Both handles are stopped before anything else. The closing 0xE94F0 call passes
        // 0xFFFFFFFF, where entering passes 1.
        std::vector<Call> want = {{0xC36E0, 0, 0x21}, {0xC36E0, 0, 0x22}, {0xEB060, 0x6B4550}};
        if (next == 6) want.push_back({0xE7340, 0, 1});
        want.push_back({0xE94F0, 0, 0xFFFFFFFF});
        std::vector<Call> got = fakes_.log;
        for (Call& g : got)
            if (g[0] != 0xEB060) g[1] = 0;
        EXPECT_EQ(got, want);
        EXPECT_EQ(rd32(0x435F64), 0u);
        EXPECT_EQ(rd32(0x435F68), 0u);
    }
}

TEST_F(OptionsScreenTest, DrawByPageGameAndList) {
    // The game's own draw: the option pages drawn in its place are switched off.
    mk_setenv("MK_NOOPTPAGES", "1");
    mk_env_reset_for_tests();
    // The destructor restores the environment even when an ASSERT below returns early, so the
    // setting can't leak into other tests.
    struct PagesBack {
        ~PagesBack() {
            mk_setenv("MK_NOOPTPAGES", nullptr);
            mk_env_reset_for_tests();
        }
    } pages_back;
    wr32(0x4B8BA0, 0x3D088889);
    wr32(0x49F444, 0x4455);
    // The three conditions are independent: elements are drawn on page 0 alone, the room is
    // stepped when the in-game flag is clear, and the list is drawn when the byte at 0x204 is set.
    // The cases mix them so that none can stand in for another.
    const struct {
        uint32_t page;
        uint8_t in_game, list;
        size_t drawn;
        bool room, listed;
    } cases[] = {{0, 0, 0, 45, true, false}, {0, 1, 1, 45, false, true}, {1, 0, 1, 0, true, true}, {2, 1, 0, 0, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page * 100 + c.in_game * 10 + c.list);
        FakeFn draw(0x000C8940, 0), step(0x000CB490, 4), noop(0x000E47D0, 0), list(0x000C9B60, 0);
        // The argument count is given separately because this routine removes nothing from the
        // stack itself.
        noop.args(1);
        wr32(self_ + 0x20, c.page);
        wr8(self_ + 0x28, c.in_game);
        wr8(self_ + 0x204, c.list);
        GuestCall(0x0007A4D0).ecx(self_).pops(0).result(Result::None).run();
        // ASSERT and not EXPECT, because the loop below indexes the recorded calls.
        ASSERT_EQ(draw.calls.size(), c.drawn);
        // Elements must be drawn in index order, from 0 to 44.
        for (size_t k = 0; k < c.drawn; k++) EXPECT_EQ(draw.calls[k].ecx, el(static_cast<uint32_t>(k)));
        ASSERT_EQ(step.calls.size(), c.room ? 1u : 0u);
        ASSERT_EQ(noop.calls.size(), c.room ? 1u : 0u);
        if (c.room) {
            EXPECT_EQ(step.calls[0].ecx, kEa);
            EXPECT_EQ(step.calls[0].arg(0), 0x3D088889u);
            EXPECT_EQ(noop.calls[0].arg(0), 0x4455u);
        }
        ASSERT_EQ(list.calls.size(), c.listed ? 1u : 0u);
        if (c.listed) { EXPECT_EQ(list.calls[0].ecx, self_ + 0x2C); }
    }
}

// Fixture for the refresh and its helpers. It plants the layout constants and picture slots and
// fakes the settings, so that positions, bars and marks can be worked out by hand.
class OptionsDisplay : public OptionsScreenTest {
protected:
    void SetUp() override {
        OptionsScreenTest::SetUp();
        ImagePlanter().roles();  // 0x18AC50 = 3.375
        // The first two and 80 make the bar length, 10 + 1.5 * (80 * volume); 0.75 scales the
        // cursor of row 0.
        ImagePlanter().f32(0x173F44, 10.0f).f32(0x173F48, 1.5f).f32(0x1705A4, 80.0f).f32(0x173F4C, 0.75f);
        // 12.5 is the step for the cursor's height. Rows 1 to 5 start from 300, 250, 200, 150 and
        // 120 and subtract 1, 2, 3.375, 4 and 5 steps, so row 2 gives 250 - 25 = 225.
        ImagePlanter().f32(0x173F2C, 12.5f).f32(0x173F40, 300.0f).f32(0x173F3C, 250.0f).f32(0x173F38, 200.0f);
        ImagePlanter().f32(0x173F34, 150.0f).f32(0x173F30, 120.0f).f32(0x170444, 4.0f).f32(0x170448, 5.0f);
        // Slots 3 and 2 are the pair for the current row, 5 and 4 the pair for the other rows.
        for (uint32_t k = 2; k < 6; k++) wr32(OptionsElements::picture(k), 0xF000 + k);
        x87(0xC3130, &effects_);
        x87(0xC30E0, &music_);
        fakes_.add(0xC3590, 0, 0);
        fakes_.answers[0xC3590] = [this](const FakeCall&) { return mode_; };
        fakes_.add(0x1F870, 0, 1);
        fakes_.answers[0x1F870] = [this](const FakeCall& c) {
            EXPECT_EQ(c.arg(0), 0xFFFFFFFFu);
            // The upper 24 bits are filled with junk because just the low byte of the answer
            // counts; a test of the whole word would read "off" as "on". The difficulty below is
            // answered the same way.
            return 0x33333300u | vibration_;
        };
        fakes_.add(0xD2390, 0, 0);
        fakes_.answers[0xD2390] = [this](const FakeCall&) { return 0x44444400u | difficulty_; };
        fakes_.add(0xCB590, 12, 3);
        fakes_.add(0xCB720, 12, 3);
    }
    // Dirties the 20 mark elements so that a routine which writes nothing can be told from one
    // which writes 0.
    void marks_unset() {
        for (uint32_t k = 7; k <= 26; k++) wr8(el(k) + 0x24, 0x77), wr32(el(k) + 0xB8, 0x7777);
    }
    std::vector<uint32_t> shown(uint32_t first, uint32_t last) const {
        std::vector<uint32_t> out;
        for (uint32_t k = first; k <= last; k++) out.push_back(rd8(el(k) + 0x24));
        return out;
    }
    double effects_ = 0.5, music_ = 0.25;
    uint32_t mode_ = 1, vibration_ = 0, difficulty_ = 2;
};

// Each choice has a pair of mark elements, and the chosen pair is shown while the others are
// hidden. A mode or difficulty of 3 matches no choice and must leave both the shown bytes and the
// pictures untouched.
TEST_F(OptionsDisplay, ChoiceMarksOfRowsTwoToFive) {
    const struct {
        const char* name;
        uint32_t routine, row, value, first, last;
        std::vector<uint32_t> shown;
    } cases[] = {
        {"mode 0", 0x7A700, 2, 0, 7, 12, {1, 1, 0, 0, 0, 0}},
        {"mode 1", 0x7A700, 0, 1, 7, 12, {0, 0, 1, 1, 0, 0}},
        {"mode 2", 0x7A700, 2, 2, 7, 12, {0, 0, 0, 0, 1, 1}},
        {"mode 3", 0x7A700, 2, 3, 7, 12, {0x77, 0x77, 0x77, 0x77, 0x77, 0x77}},
        {"switch set", 0x7A7C0, 3, 1, 13, 16, {1, 1, 0, 0}},
        {"switch clear", 0x7A7C0, 1, 0, 13, 16, {0, 0, 1, 1}},
        {"vibration on", 0x7A830, 4, 1, 17, 20, {1, 1, 0, 0}},
        {"vibration off", 0x7A830, 5, 0, 17, 20, {0, 0, 1, 1}},
        {"difficulty 0", 0x7A8B0, 5, 0, 21, 26, {1, 1, 0, 0, 0, 0}},
        {"difficulty 1", 0x7A8B0, 0, 1, 21, 26, {0, 0, 1, 1, 0, 0}},
        {"difficulty 2", 0x7A8B0, 5, 2, 21, 26, {0, 0, 0, 0, 1, 1}},
        {"difficulty 3", 0x7A8B0, 5, 3, 21, 26, {0x77, 0x77, 0x77, 0x77, 0x77, 0x77}},
    };
    const uint32_t rows[] = {0, 0, 2, 3, 4, 5};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        marks_unset();
        // The three settings get the same value, since each case runs one routine and checks that
        // routine's marks.
        mode_ = c.value, difficulty_ = c.value, vibration_ = c.value;
        // 0x40 has bit 0 clear, so it shows that any non-zero byte means set and not just 1.
        wr8(0x4ACF98, static_cast<uint8_t>(c.value ? 0x40 : 0));
        wr32(self_ + 0x24, c.row);
        GuestCall(c.routine).ecx(self_).pops(0).result(Result::None).run();
        EXPECT_EQ(shown(c.first, c.last), c.shown);
        const bool changed = c.shown[0] != 0x77;
        // Maps the routine to the row it draws, 2 to 5, and compares that with the selected row.
        const bool current = rows[c.routine == 0x7A700 ? 2 : c.routine == 0x7A7C0 ? 3 : c.routine == 0x7A830 ? 4 : 5] == c.row;
        for (uint32_t k = c.first; k <= c.last; k++) {
            const uint32_t first_of_pair = (k - c.first) % 2 == 0;
            // The pictures change on hidden pairs too. With "mode 0" on row 2, elements 7, 9 and
            // 11 take 0xF003 and 8, 10 and 12 take 0xF002, though only 7 and 8 are shown.
            const uint32_t want = !changed ? 0x7777 : 0xF000 + (current ? (first_of_pair ? 3 : 2) : (first_of_pair ? 5 : 4));
            EXPECT_EQ(rd32(el(k) + 0xB8), want) << k;
        }
    }
}

// The cursor's place depends on the row and on that row's current setting. The return screen
// decides who draws it: 0xCB590 with 30 for screen 4, 0xCB720 with 45 for screen 1, and neither
// for 0 and 6.
TEST_F(OptionsDisplay, CursorByRowAndReturnScreen) {
    const struct {
        uint32_t row, x, y;
    } cases[] = {
        {0, 204 + 30, 26 + 23},   // 234 - int(0.75 * (80 * 0.5))
        {1, 40 + 30, 287 + 23},   // int(10 + 1.5 * (80 * 0.25)); the runtime's conversion truncates 287.5
        {2, 341 + 30, 225 + 23},  // mode 1; 250 - 2 * 12.5
        {3, 223 + 30, 157 + 23},  // switch set; 200 - 3.375 * 12.5 = 157.8125
        {4, 341 + 30, 100 + 23},  // vibration off; 150 - 4 * 12.5
        {5, 467 + 30, 57 + 23},   // difficulty 2; 120 - 5 * 12.5 = 57.5
    };
    wr8(0x4ACF98, 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        for (uint32_t back_to : {4u, 1u, 0u, 6u}) {
            fakes_.clear();
            wr32(self_ + 0x24, c.row);
            wr32(self_ + 8, back_to);
            GuestCall(0x0007A540).ecx(self_).pops(0).result(Result::None).run();
            std::vector<Call> want;
            if (back_to == 4) want = {{0xCB590, kEa, 30, c.x, c.y}};
            if (back_to == 1) want = {{0xCB720, kEa, 45, c.x, c.y}};
            EXPECT_EQ(fakes_.calls_to(0xCB590).size() + fakes_.calls_to(0xCB720).size(), want.size());
            std::vector<Call> got = fakes_.calls_to(0xCB590);
            // Calls to both routines are joined before comparing, so a call to the wrong one fails
            // the check.
            for (const Call& g : fakes_.calls_to(0xCB720)) got.push_back(g);
            EXPECT_EQ(got, want) << back_to;
        }
    }
    fakes_.clear();
    // Row 6 lies past the last row, so nothing is drawn even with return screen 4.
    wr32(self_ + 0x24, 6);
    wr32(self_ + 8, 4);
    GuestCall(0x0007A540).ecx(self_).pops(0).result(Result::None).run();
    EXPECT_TRUE(fakes_.calls_to(0xCB590).empty());
}

TEST_F(OptionsDisplay, RefreshLabelsBarsRowsAndCursor) {
    // The four mark routines and the cursor are faked, which leaves the refresh's own writes and
    // the order of its calls to check.
    FakeFn rows[] = {FakeFn(0x0007A700, 0), FakeFn(0x0007A7C0, 0), FakeFn(0x0007A830, 0), FakeFn(0x0007A8B0, 0),
                     FakeFn(0x0007A540, 0)};
    const struct {
        uint32_t page, row;
        uint8_t in_game;
    } cases[] = {{0, 0, 0}, {0, 1, 1}, {0, 5, 0}, {1, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page * 100 + c.row * 10 + c.in_game);
        for (FakeFn& f : rows) f.calls.clear();
        for (uint32_t k = 0; k < 45; k++) wr32(el(k) + 0x20, 0x12345678), wr32(el(k) + 8, 0x99), wr32(el(k) + 0xB8, 0x88);
        wr32(self_ + 0x20, c.page);
        wr32(self_ + 0x24, c.row);
        wr8(self_ + 0x28, c.in_game);
        GuestCall(0x0007A9C0).ecx(self_).pops(0).result(Result::None).run();
        // On another page the refresh must do nothing: no helper is called and the planted values
        // stay.
        if (c.page != 0) {
            for (FakeFn& f : rows) EXPECT_TRUE(f.calls.empty());
            EXPECT_EQ(rd32(el(27) + 0x20), 0x12345678u);
            EXPECT_EQ(rd32(el(1) + 8), 0x99u);
            continue;
        }
        // Elements 27 to 32 are the labels of rows 0 to 5, and the selected one gets its own
        // colour. Their neighbours 26 and 33 are checked below to catch a loop that runs too far.
        for (uint32_t k = 0; k < 6; k++)
            EXPECT_EQ(rd32(el(27 + k) + 0x20), k == c.row ? 0xFF77EAF8u : 0xFF9C978Cu) << k;
        EXPECT_EQ(rd32(el(26) + 0x20), 0x12345678u);
        EXPECT_EQ(rd32(el(33) + 0x20), 0x12345678u);
        // Bars: int(10 + 1.5 * (80 * v)): 70 for the effects' 0.5, 40 for the music's 0.25.
        EXPECT_EQ(rd32(el(1) + 8), 70u);
        EXPECT_EQ(rd32(el(5) + 8), 70u);
        EXPECT_EQ(rd32(el(2) + 8), 40u);
        EXPECT_EQ(rd32(el(6) + 8), 40u);
        // A bar is made of two elements, 1 and 5 for the effects on row 0, 2 and 6 for the music
        // on row 1. They follow the same picture rule as the marks.
        EXPECT_EQ(rd32(el(1) + 0xB8), c.row == 0 ? 0xF003u : 0xF005u);
        EXPECT_EQ(rd32(el(5) + 0xB8), c.row == 0 ? 0xF002u : 0xF004u);
        EXPECT_EQ(rd32(el(2) + 0xB8), c.row == 1 ? 0xF003u : 0xF005u);
        EXPECT_EQ(rd32(el(6) + 0xB8), c.row == 1 ? 0xF002u : 0xF004u);
        for (size_t k = 0; k < 4; k++) {
            ASSERT_EQ(rows[k].calls.size(), 1u) << k;
            EXPECT_EQ(rows[k].calls[0].ecx, self_);
        }
        // seq is compared across different fakes to prove that the mark routines run from row 2 to
        // row 5.
        EXPECT_LT(rows[0].calls[0].seq, rows[1].calls[0].seq);
        EXPECT_LT(rows[1].calls[0].seq, rows[2].calls[0].seq);
        EXPECT_LT(rows[2].calls[0].seq, rows[3].calls[0].seq);
        // With the in-game flag set, the refresh leaves the cursor out.
        EXPECT_EQ(rows[4].calls.size(), c.in_game ? 0u : 1u);
    }
}

}  // namespace
