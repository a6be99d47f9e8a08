// The main menu's draw and element colours by the state, through their
// permuted jump tables.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "guest/screens/main_menu.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;
using screens::MainMenuElements;
using screens::MainMenuScreen;

namespace VAVODO_TEST_FILE {

// Runs the main menu's draw routine at 0x78F50 and its colour routine at 0x79870, both of which
// choose a block from the state word at +0x10 through a jump table in the image. The fixtures
// plant each table in a different order, so the expected results follow the planted words and not
// a fixed meaning of the state numbers. Draw tests fake the element draw and compare the ecx
// values it receives. Colour tests fill the element fields with filler, run the routine once and
// read the fields back.
uint32_t a(uint32_t k) { return MainMenuElements::a(k); }
uint32_t b(uint32_t k) { return MainMenuElements::b(k); }

class MainMenuDraw : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        self_ = heap(MainMenuScreen::kBytes);
        // State 0 reaches the title's block, 1 the main list's, 2 the
        // difficulty choice's, 3 the confirm page's.
        ImagePlanter().words(0x7904C, {0x78FA0, 0x78FEC, 0x78FC9, 0x78F64});
        wr32(0x4B8BA0, 0x3D088889);
    }
    // The elements come back in call order, so comparing this list checks the drawing order as
    // well as the selection.
    std::vector<uint32_t> drawn(const FakeFn& draw) const {
        std::vector<uint32_t> out;
        for (const FakeCall& c : draw.calls) out.push_back(c.ecx);
        return out;
    }
    uint32_t self_ = 0;
};

TEST_F(MainMenuDraw, ElementsByTheStatesBlock) {
    std::vector<uint32_t> group_a;
    for (uint32_t k = 0; k < 8; k++) group_a.push_back(a(k));
    // The main list draws all eight elements of the first group and then four of the second,
    // twelve in total; b(4) is not among them.
    std::vector<uint32_t> both = group_a;
    for (uint32_t k = 0; k < 4; k++) both.push_back(b(k));
    const struct {
        const char* name;
        uint32_t state;
        uint8_t list;
        std::vector<uint32_t> elements;
        // The list needs both its byte at +0x1F4 and a state that supports it: the title case sets
        // the byte and still expects no list call.
        bool stepped, listed;
    } cases[] = {
        {"title", 0, 1, {a(1), a(4)}, true, false},
        {"main list", 1, 0, both, true, false},
        {"main list with the list", 1, 1, both, true, true},
        {"difficulty", 2, 0, group_a, true, false},
        {"difficulty with the list", 2, 1, group_a, true, true},
        {"state 4", 4, 1, {}, false, false},
        {"state -1", 0xFFFFFFFF, 1, {}, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeFn draw(0x000C8940, 0), step(0x000CB490, 4), list(0x000C9B60, 0);
        wr32(self_ + 0x10, c.state);
        wr8(self_ + 0x1F4, c.list);
        GuestCall(0x00078F50).ecx(self_).pops(0).result(Result::None).run();
        EXPECT_EQ(drawn(draw), c.elements);
        ASSERT_EQ(step.calls.size(), c.stepped ? 1u : 0u);
        if (c.stepped) {
            EXPECT_EQ(step.calls[0].ecx, 0x4A02F8u);
            EXPECT_EQ(step.calls[0].arg(0), 0x3D088889u);
            // The step must follow the last element draw. Each stepped case draws at least one
            // element, so the 0 is only a guard for back() on an empty list.
            EXPECT_LT(draw.calls.empty() ? 0 : draw.calls.back().seq, step.calls[0].seq);
        }
        ASSERT_EQ(list.calls.size(), c.listed ? 1u : 0u);
        if (c.listed) { EXPECT_EQ(list.calls[0].ecx, self_ + 0x1C); }
        // The main-list entries' draws come back to the address the menu hooks know.
        for (const FakeCall& d : draw.calls)
            if (d.ecx >= b(0)) EXPECT_EQ(d.ra, 0x00079017u);
            else EXPECT_NE(d.ra, 0x00079017u);
    }
}

TEST_F(MainMenuDraw, ConfirmPageDrawsThePictureOnlyForTweakValueTwo) {
    const uint32_t value = heap(4);
    // A recognisable word that the routine must copy to +0xB8 of the picture when it draws it.
    wr32(0x4AB2D8, 0xC0DE);
    const struct {
        const char* name;
        uint32_t address, v;
        bool drawn;
    } cases[] = {{"value 2", value, 2, true}, {"value 1", value, 1, false}, {"value 3", value, 3, false},
                 {"no tweak", 0, 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeFn draw(0x000C8940, 0), tweak(0x000E3AF0, 0);
        // The fake answers with the address of the value, not the value itself; the "no tweak"
        // case answers 0 and must end without a draw.
        tweak.args(1).returns_eax(c.address);
        wr32(value, c.v);
        wr32(a(0) + 0xB8, 0x1111);
        wr32(self_ + 0x10, 3);
        GuestCall(0x00078F50).ecx(self_).pops(0).result(Result::None).run();
        EXPECT_EQ(drawn(draw), c.drawn ? std::vector<uint32_t>{a(0)} : std::vector<uint32_t>{});
        EXPECT_EQ(rd32(a(0) + 0xB8), c.drawn ? 0xC0DEu : 0x1111u);
        // A value of 2 is accepted on the first lookup. Anything else, a zero address included,
        // leads to a second lookup with the same argument, hence two calls.
        ASSERT_EQ(tweak.calls.size(), c.drawn ? 1u : 2u);
        for (const FakeCall& t : tweak.calls) EXPECT_EQ(t.arg(0), 0x173EE4u);
    }
}

TEST_F(MainMenuDraw, UnknownBlockIsJumpedTo) {
    FakeFn elsewhere(0x00079040, 0), draw(0x000C8940, 0);
    // Only word 0 is changed, and state 0 selects it, so the jump leaves for the fake before any
    // element is drawn.
    ImagePlanter().words(0x7904C, {0x79040, 0x78FEC, 0x78FC9, 0x78F64});
    wr32(self_ + 0x10, 0);
    GuestCall(0x00078F50).ecx(self_).pops(0).result(Result::None).run();
    ASSERT_EQ(elsewhere.calls.size(), 1u);
    EXPECT_EQ(elsewhere.calls[0].ecx, self_);
    EXPECT_TRUE(draw.calls.empty());
}

class MainMenuColours : public MainMenuDraw {
protected:
    void SetUp() override {
        MainMenuDraw::SetUp();
        // State 0 reaches the difficulty's block, 1 the confirm page's, 2 the
        // main list's, 3 the title's.
        ImagePlanter().words(0x79988, {0x79926, 0x79883, 0x798CF, 0x798A6});
    }
    // Resets all thirteen elements before the call, so cases do not depend on each other's
    // results. The filler 0x77 is neither 0 nor 1, which keeps an untouched visibility byte apart
    // from a hidden or shown one.
    void run(uint32_t state, uint32_t item, uint32_t difficulty) {
        for (uint32_t k = 0; k < 8; k++) wr8(a(k) + 0x24, 0x77), wr32(a(k) + 0x20, 0x12345678);
        for (uint32_t k = 0; k < 5; k++) wr8(b(k) + 0x24, 0x77), wr32(b(k) + 0x20, 0x12345678);
        wr32(self_ + 0x10, state);
        wr32(self_ + 0x14, item);
        wr32(self_ + 0x18, difficulty);
        GuestCall(0x00079870).ecx(self_).pops(0).result(Result::None).run();
    }
    std::vector<uint32_t> shown() const {
        std::vector<uint32_t> out;
        for (uint32_t k = 0; k < 8; k++) out.push_back(rd8(a(k) + 0x24));
        return out;
    }
    // Steps 220 bytes from the first element, so the range asked for must lie in consecutive
    // elements, as a(5) to a(7) and b(0) to b(4) are taken to do.
    std::vector<uint32_t> colours(uint32_t first, uint32_t count) const {
        std::vector<uint32_t> out;
        for (uint32_t k = 0; k < count; k++) out.push_back(rd32(first + 220 * k + 0x20));
        return out;
    }
};

// The first two must equal the filler that run() writes, since they mark fields expected to stay
// untouched. The third is the colour of an entry that is not selected, the fourth that of the
// selected one.
constexpr uint32_t kX = 0x77, kC = 0x12345678, kE = 0xFF28364E, kH = 0xFF9FD2F0;

TEST_F(MainMenuColours, VisibilityAndHighlightByTheStatesBlock) {
    const struct {
        const char* name;
        // Each list case gives the index it should not use a misleading value. With item 0 and
        // difficulty 1, reading the difficulty would highlight entry 1 instead of entry 0. Item 4
        // lies past the four coloured entries, so none is highlighted and b(4) keeps its filler.
        uint32_t state, item, difficulty;
        std::vector<uint32_t> shown, a_colours, b_colours;
        bool pulsed;
    } cases[] = {
        {"confirm page", 1, 0, 0, {1, 0, kX, kX, 0, 0, 0, 0}, {kC, kC, kC}, {kC, kC, kC, kC, kC}, false},
        {"title", 3, 0, 0, {0, 1, kX, kX, 1, 0, 0, 0}, {kC, kC, kC}, {kC, kC, kC, kC, kC}, true},
        {"main list, entry 0", 2, 0, 1, {1, 0, kX, kX, 0, 0, 0, 0}, {kC, kC, kC}, {kH, kE, kE, kE, kC}, false},
        {"main list, entry 3", 2, 3, 1, {1, 0, kX, kX, 0, 0, 0, 0}, {kC, kC, kC}, {kE, kE, kE, kH, kC}, false},
        {"main list, entry 4", 2, 4, 1, {1, 0, kX, kX, 0, 0, 0, 0}, {kC, kC, kC}, {kE, kE, kE, kE, kC}, false},
        {"difficulty 0", 0, 2, 0, {0, 1, kX, kX, 0, 1, 1, 1}, {kH, kE, kE}, {kC, kC, kC, kC, kC}, false},
        {"difficulty 2", 0, 2, 2, {0, 1, kX, kX, 0, 1, 1, 1}, {kE, kE, kH}, {kC, kC, kC, kC, kC}, false},
        {"state 4", 4, 0, 0, {kX, kX, kX, kX, kX, kX, kX, kX}, {kC, kC, kC}, {kC, kC, kC, kC, kC}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeFn pulse(0x00079060, 0);
        run(c.state, c.item, c.difficulty);
        EXPECT_EQ(shown(), c.shown);
        // Difficulty d highlights a(5 + d), so difficulty 2 puts the highlight on a(7), the last
        // of the three colours read here.
        EXPECT_EQ(colours(a(5), 3), c.a_colours);
        EXPECT_EQ(colours(b(0), 5), c.b_colours);
        ASSERT_EQ(pulse.calls.size(), c.pulsed ? 1u : 0u);
        if (c.pulsed) { EXPECT_EQ(pulse.calls[0].ecx, self_); }
    }
}

TEST_F(MainMenuColours, UnknownBlockIsJumpedTo) {
    FakeFn elsewhere(0x00079990, 0);
    // State 1 selects word 1, the only one replaced. The untouched visibility bytes show that
    // nothing was shown or hidden before the jump.
    ImagePlanter().words(0x79988, {0x79926, 0x79990, 0x798CF, 0x798A6});
    run(1, 0, 0);
    ASSERT_EQ(elsewhere.calls.size(), 1u);
    EXPECT_EQ(elsewhere.calls[0].ecx, self_);
    EXPECT_EQ(shown(), (std::vector<uint32_t>{kX, kX, kX, kX, kX, kX, kX, kX}));
}

}  // namespace
