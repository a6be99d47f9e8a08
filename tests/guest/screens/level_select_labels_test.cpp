// The level-select hero labels: the text by level and progress, the
// counter, the projected position through the render view's two matrices
// (the real matrix routines), the fade byte and its second colour.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "guest/screens/level_select.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;
using screens::LevelSelectScreen;

namespace VAVODO_TEST_FILE {

// Runs the guest routine at 0x75430 against faked callees and checks what it hands to the draw
// call at 0xC8940. SetUp plants the image constants and the matrices, and the fakes answer from
// fixture fields (beaten_, open_, last_count_, items_) that a test sets before run(). The draw
// fake copies the element's fields at the moment of the call, so drawn_ holds label and counter in
// turn for each figure. run() empties the logs but keeps the answers, so a loop over cases must
// set them anew.
struct Drawn {
    uint32_t element, text, colour, x, y, second_on, second;
};

class LevelSelectLabels : public GuestCodeTest {
public:
    void SetUp() override {
        GuestCodeTest::SetUp();
        self_ = heap(LevelSelectScreen::kBytes);
        ImagePlanter()
            .f32(0x173E5C, 1.5f)
            .f32(0x18AC38, 0.25f)
            .f32(0x1705F8, 3.0f)
            .f32(0x173E54, 240.0f)
            .f32(0x173E58, 2.0f)
            .f32(0x173E60, 401.0f);
        for (uint32_t i = 0; i < 4; i++) wr32(0x1A40F4 + 8 * i, 4 - i);  // figure i is hero 4 - i
        // The render view: its first matrix the identity, its second w = 2.
        const uint32_t view = heap(0x700, 16);
        wr32(0x49F444, view);
        for (uint32_t k = 0; k < 16; k++) {
            wrf(view + 0x670 + 4 * k, k % 5 == 0 ? 1.0f : 0.0f);
            wrf(view + 0x5B0 + 4 * k, k == 15 ? 2.0f : k % 5 == 0 ? 1.0f : 0.0f);
        }
        // Each fake lives in fakes_ until the fixture ends. pops is the number of argument bytes
        // the callee takes off the stack itself: 4 per argument for some, 0 where the caller
        // cleans up.
        auto make = [this](uint32_t address, uint32_t pops, uint32_t args) {
            fakes_[address] = std::make_unique<FakeFn>(address, pops);
            fakes_[address]->args(args);
            return fakes_[address].get();
        };
        make(0x73960, 0, 0)->body([this](const FakeCall&) { g_eax = last_count_ ? 1 : 0; });
        // The answer is in the low byte alone; the noise above it makes a test of the whole
        // register read "beaten" even when the bit is 0.
        make(0xD2420, 0, 2)->body([this](const FakeCall& c) {
            g_eax = 0x12121200u | (beaten_.count({c.arg(0), c.arg(1)}) ? 1u : 0u);
        });
        make(0x739A0, 0, 1)->body([this](const FakeCall& c) { g_eax = c.arg(0) == open_ ? 1u : 0u; });
        make(0x3FA60, 4, 1)->body([](const FakeCall& c) { g_eax = 0x02F00000 + c.arg(0); });
        make(0xD2610, 0, 1)->body([](const FakeCall& c) { g_eax = 10 * c.arg(0); });
        make(0xC91A0, 0, 2)->body([this](const FakeCall& c) { counted_[c.arg(0)] = c.arg(1); });
        // This vector plus the next fake's (20, 0, 1) gives the anchor. Figure 2: 102 + 20 = 122,
        // halved by w to 61, and 1.5 x 61.25 - 3 = 88.875 truncates to 88.
        make(0xCA670, 8, 2)->body([](const FakeCall& c) {
            wrf(c.arg(0), 100.0f + static_cast<float>(c.arg(1))), wrf(c.arg(0) + 4, 40.0f), wrf(c.arg(0) + 8, 7.0f);
        });
        make(0xCAA50, 8, 2)->body([](const FakeCall& c) {
            wrf(c.arg(0), 20.0f), wrf(c.arg(0) + 4, 0.0f), wrf(c.arg(0) + 8, 1.0f);
        });
        // The value is returned on the x87 stack, not in eax; at() throws for an index beyond the
        // four items_.
        make(0xCA460, 4, 1)->body([this](const FakeCall& c) { vavodo_fpush(items_.at(c.arg(0))); });
        make(0xC8940, 0, 0)->body([this](const FakeCall& c) {
            const uint32_t e = c.ecx;
            drawn_.push_back({e, rd32(e + 0x34), rd32(e + 0x20), rd32(e + 8), rd32(e + 0xC), rd8(e + 0x30), rd32(e + 0xC0)});
        });
    }
    void run(int32_t level) {
        wr32(self_ + 0x14, static_cast<uint32_t>(level));
        drawn_.clear(), counted_.clear();
        // A non-zero mark, so a buffer that reads 0 afterwards was emptied by the routine and not
        // just left alone.
        for (uint32_t i = 0; i < 4; i++) wr16(0x42DE28 + 220 * i + 0x38, 0x7777);
        GuestCall(0x00075430).ecx(self_).pops(0).result(Result::None).run();
    }
    uint32_t self_ = 0, open_ = 7;
    bool last_count_ = false;
    std::set<std::pair<uint32_t, uint32_t>> beaten_;
    std::vector<double> items_ = {0.5, 0.5015, 1.0, 0.0};
    std::vector<Drawn> drawn_;
    std::map<uint32_t, uint32_t> counted_;
    std::map<uint32_t, std::unique_ptr<FakeFn>> fakes_;
};

TEST_F(LevelSelectLabels, PositionFadeAndSecondColour) {
    run(5);
    ASSERT_EQ(drawn_.size(), 6u);  // three figures, label and counter each
    // Anchor (120 + i, 40, 8), w 2: x = trunc(1.5 (0.25 + (120 + i) / 2) - 3), y = trunc(242 - 40).
    const uint32_t xs[] = {87, 88, 88};
    // Fades: trunc(0.5 x 401) = 200 (off), trunc(0.5015 x 401) = 201 (on), 401 & 0xFF = 145 (off).
    const uint32_t fades[] = {200, 201, 145};
    for (uint32_t i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        const Drawn& l = drawn_[2 * i];
        const Drawn& n = drawn_[2 * i + 1];
        EXPECT_EQ(l.element, 0x42DAB8 + 220 * i);
        EXPECT_EQ(n.element, 0x42DE28 + 220 * i);
        EXPECT_EQ(l.x, xs[i]);
        EXPECT_EQ(l.y, 202u);
        EXPECT_EQ(n.x, xs[i]);
        EXPECT_EQ(n.y, 222u);
        // The shift binds before the or: fade 200 gives 0xC8FFFFFF, and the second colour for fade
        // 201 is 0xC9808080.
        EXPECT_EQ(l.colour, fades[i] << 24 | 0xFFFFFF);
        EXPECT_EQ(n.colour, l.colour);
        EXPECT_EQ(l.second_on, fades[i] > 200 ? 1u : 0u);
        EXPECT_EQ(n.second_on, l.second_on);
        if (fades[i] > 200) { EXPECT_EQ(l.second, fades[i] << 24 | 0x808080); }
    }
}

TEST_F(LevelSelectLabels, TextByLevelAndProgress) {
    // Text 80 stands for a level above open_ (7), with 14 exempt; 81 for a level the figure's own
    // hero has beaten; 700 for the text with a counter. In the fifth case hero 3's entry for level
    // 11 turns hero 4's 81 into 700.
    const struct {
        const char* name;
        int32_t level;
        std::set<std::pair<uint32_t, uint32_t>> beaten;  // (level, hero)
        bool four;
        std::vector<uint32_t> texts;                     // per figure
    } cases[] = {
        {"beyond the highest place", 9, {}, false, {80, 80, 80}},
        {"level 14 beyond it", 14, {}, false, {700, 700, 700}},
        {"level 14 beaten", 14, {{14, 4}}, false, {700, 700, 700}},
        {"beaten by hero 4 and hero 2", 5, {{5, 4}, {5, 2}}, false, {81, 700, 81}},
        {"beaten, the last level too", 5, {{5, 4}, {11, 3}}, false, {700, 700, 700}},
        {"the highest place itself", 7, {{7, 3}}, false, {700, 81, 700}},
        {"four figures", 5, {{13, 1}, {5, 1}}, true, {700, 700, 700, 81}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        beaten_ = c.beaten;
        last_count_ = c.four;
        if (c.four) beaten_.insert({11, 9});  // the last-level test is faked apart
        run(c.level);
        ASSERT_EQ(drawn_.size(), 2 * c.texts.size());
        for (uint32_t i = 0; i < c.texts.size(); i++) {
            EXPECT_EQ(drawn_[2 * i].text, 0x02F00000 + c.texts[i]) << i;
            const uint32_t buffer = 0x42DE28 + 220 * i + 0x38;
            if (c.texts[i] == 700) {
                // The fake at 0xD2610 returns ten times its argument, so figure 0's 11 means it
                // was asked for 1 and one was added to its answer.
                EXPECT_EQ(counted_.at(buffer), 10 * (i + 1) + 1) << i;
            } else {
                EXPECT_EQ(counted_.count(buffer), 0u) << i;
                EXPECT_EQ(rd16(buffer), 0u) << i;
            }
        }
    }
}

}  // namespace
