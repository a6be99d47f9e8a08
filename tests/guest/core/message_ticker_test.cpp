// The message ticker (ageing, unlinking onto the free list, the fade and
// the queued line) and the safe frame.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"
#include "runtime/vavodo.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Runs the guest's message ticker on lists built by hand in guest memory, then checks the links,
// the ages, the fade colour and the queued line. The fixture plants the timing constants and
// format strings and puts fakes over the reset, draw and queue routines. A test links messages,
// writes an age at +52, then runs either the ageing routine alone through age() or a whole frame
// through frame(), which ages first and then draws what is left. The safe frame test brings its
// own fakes and uses none of the ticker's lists.
constexpr uint32_t kTicker = 0x4B8C00, kFirst = 0x4B8C0C, kLast = 0x4B8C10, kFree = 0x4B8C14;
constexpr float kFadeIn = 0.75f, kHold = 2.25f, kLife = 3.5f, kOne = 1.25f, kScale = 200.5f;

class MessageTicker : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        ImagePlanter()
            .f32(0x17C11C, kFadeIn)
            .f32(0x17C120, kHold)
            .f32(0x17C124, kLife)
            .f32(0x18AC38, kOne)
            .f32(0x1711EC, kScale)
            .cstr(0x17C128, "{%c%s %d %d}")
            .cstr(0x17C140, "{%c%s %d %d %d}")
            .u32(0x4CEAC8, 1)
            .u32(0x4CAE70 + 5148, 14);
        reset_ = std::make_unique<FakeFn>(0x000E45C0, 0);
        draw_ = std::make_unique<FakeFn>(0x000E4270, 0);
        draw_->returns_eax(0x5151);
        queue_ = std::make_unique<FakeFn>(0x000E4600, 0);
        // Eight words cover the longer format: 32, 434, the format, the character, the text and
        // three numbers.
        queue_->args(8);
    }
    void TearDown() override {
        // Released by hand: as members they would otherwise live past the base TearDown, until the
        // fixture object is destroyed.
        reset_.reset();
        draw_.reset();
        queue_.reset();
        GuestCodeTest::TearDown();
    }
    // Messages linked first to last.
    std::vector<uint32_t> messages(size_t n) {
        std::vector<uint32_t> m;
        // Allocated in a pass of their own, since a message's next link needs the address of the
        // one after it.
        for (size_t i = 0; i < n; i++) m.push_back(heap(56));
        for (size_t i = 0; i < n; i++) {
            wr32(m[i], i ? m[i - 1] : 0);
            wr32(m[i] + 4, i + 1 < n ? m[i + 1] : 0);
        }
        // With n at 0 both ends become null, which is the empty ticker. The free list is left as
        // it was.
        wr32(kFirst, n ? m[0] : 0);
        wr32(kLast, n ? m[n - 1] : 0);
        return m;
    }
    // Runs the ageing step alone, with the ticker in ecx and the seconds passed as raw float bits
    // that the callee pops.
    static void age(float seconds) {
        GuestCall(0x000E38C0).ecx(kTicker).args({vavodo_bits(seconds)}).pops(4).result(Result::None).run();
    }
    // The frame takes no argument and reads the elapsed seconds from 0x4B8BA0, so they must be
    // written before the call.
    GuestCallResult frame(float seconds) {
        wrf(0x4B8BA0, seconds);
        return GuestCall(0x000E3940).pops(0).result(Result::Eax).run();
    }
    std::unique_ptr<FakeFn> reset_, draw_, queue_;
};

TEST_F(MessageTicker, AnEmptyTickerResetsAndDrawsNothing) {
    messages(0);
    frame(0.5f);
    EXPECT_TRUE(reset_->calls.empty());
    EXPECT_TRUE(draw_->calls.empty());
    EXPECT_TRUE(queue_->calls.empty());
}

TEST_F(MessageTicker, AMessageAgedExactlyItsLifeIsDroppedAndNotDrawn) {
    const auto m = messages(1);
    wrf(m[0] + 52, 3.0f);
    frame(0.5f);
    EXPECT_EQ(rd32(kFirst), 0u);
    EXPECT_EQ(rd32(kFree), m[0]);
    EXPECT_TRUE(draw_->calls.empty());
    // Paused game time: no ageing.
    const auto n = messages(1);
    wrf(n[0] + 52, 1.0f);
    frame(0.0f);
    EXPECT_EQ(rdf(n[0] + 52), 1.0f);
    EXPECT_EQ(draw_->calls.size(), 1u);
    // A NaN age stays.
    wrf(n[0] + 52, std::nanf(""));
    // Comparisons with NaN are false, so the message never counts as having reached its life,
    // however many seconds are added.
    age(10.0f);
    EXPECT_EQ(rd32(kFirst), n[0]);
}

TEST_F(MessageTicker, UnlinkingAtHeadMiddleAndTailOntoTheFreeList) {
    struct Case {
        const char* name;
        bool previous, next;
    } cases[] = {{"head", false, true}, {"middle", true, true}, {"tail", true, false}, {"only", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t p = heap(56), n = heap(56), m = heap(56), spare = heap(56);
        wr32(m, c.previous ? p : 0);
        wr32(m + 4, c.next ? n : 0);
        wr32(p + 4, m);
        wr32(n, m);
        // kFirst names m even when p stands before it, so the walk starts at m and p matters only
        // as a link to patch.
        wr32(kFirst, m);
        wr32(kLast, c.next ? n : m);
        wr32(kFree, spare);
        // The age is already at the limit, so a step of 0 seconds is enough to drop the message.
        wrf(m + 52, kLife);
        age(0.0f);
        if (c.previous) {
            EXPECT_EQ(rd32(p + 4), c.next ? n : 0u);
            if (c.next) EXPECT_EQ(rd32(n), p);
            else EXPECT_EQ(rd32(kLast), p);
        } else if (c.next) {
            EXPECT_EQ(rd32(kFirst), n);
            EXPECT_EQ(rd32(n), 0u);
        } else {
            EXPECT_EQ(rd32(kFirst), 0u);
            EXPECT_EQ(rd32(kLast), 0u);
        }
        EXPECT_EQ(rd32(m), 0u);
        // The free list is pushed at its head and reuses the next link: kFree leads to m, and m
        // leads to spare.
        EXPECT_EQ(rd32(m + 4), spare);
        EXPECT_EQ(rd32(kFree), m);
    }
}

TEST_F(MessageTicker, FadeAtTheEdgesAndTheTwoFormats) {
    struct Case {
        float age;
        // The fraction before scaling. At age 0.375 it is 1.25 - 0.375 / 0.75 = 0.75; at age 3.0
        // it is 0.5 / 1.25 = 0.4.
        double v;
    } cases[] = {
        {0.0f, kOne - (double(kFadeIn) - 0.0) / kFadeIn},
        {0.375f, kOne - (double(kFadeIn) - 0.375) / kFadeIn},
        {kFadeIn, kOne},
        {2.0f, kOne},
        {kHold, (double(kLife) - kHold) / (double(kLife) - kHold)},
        {3.0f, (double(kLife) - 3.0) / (double(kLife) - kHold)},
    };
    const auto m = messages(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.age);
        wrf(m[0] + 52, c.age);
        queue_->calls.clear();
        EXPECT_EQ(frame(0.0f).eax, 0x5151u) << "the overlay draw's result";
        // Truncated, not rounded: 1.25 * 200.5 = 250.625 gives 250, and 0.4 * 200.5 = 80.2 gives
        // 80.
        const uint32_t alpha = static_cast<uint32_t>(std::trunc(c.v * double(kScale)));
        // The colour slot is indexed by the character '0', the same 48 that the queued line
        // receives for its %c.
        EXPECT_EQ(rd32(0x4CEA50 + 4 * '0'), (alpha << 24) | 0x808080u);
    }
    EXPECT_EQ(reset_->calls.size(), 6u);
    wr32(m[0] + 44, 22);
    wr32(m[0] + 48, 33);
    queue_->calls.clear();
    frame(0.0f);
    auto a = queue_->calls[0].args;
    // The short format uses seven words, so the eighth captured word is no part of the call and is
    // not compared.
    EXPECT_EQ(std::vector<uint32_t>(a.begin(), a.begin() + 7),
              (std::vector<uint32_t>{32, 448 - 14, 0x17C128, 48, m[0] + 8, 22, 33}));
    // A nonzero word at +40 selects the longer format and becomes its last number.
    wr32(m[0] + 40, 11);
    queue_->calls.clear();
    frame(0.0f);
    EXPECT_EQ(queue_->calls[0].args, (std::vector<uint32_t>{32, 448 - 14, 0x17C140, 48, m[0] + 8, 22, 33, 11}));
}

TEST_F(MessageTicker, SafeFrameTransposesPublishesOnceAndDrawsWithTheToggle) {
    FakeFn reset(0x000E1DE0, 0), texture(0x00117AD0, 8), publish(0x000E4E00, 0), line(0x000E1780, 0);
    publish.args(2);
    line.args(5);
    const uint32_t matrix = heap(64);
    for (uint32_t i = 0; i < 16; i++) wrf(matrix + 4 * i, float(i) + 0.5f);
    ImagePlanter().u8(0x1C359C, 1).cstr(0x17C198, "Safe frame");
    wr8(0x4D4574, 0);
    GuestCall(0x000E46F0).args({0x1234, matrix}).pops(0).result(Result::None).run();
    // Element (r, c) comes from (c, r) of the source: row 0, column 1 expects source word 4, which
    // holds 4.5.
    for (uint32_t r = 0; r < 4; r++)
        for (uint32_t c = 0; c < 4; c++) EXPECT_EQ(rdf(0x4D45A0 + 16 * r + 4 * c), float(4 * c + r) + 0.5f);
    EXPECT_EQ(reset.calls.size(), 1u);
    ASSERT_EQ(texture.calls.size(), 1u);
    EXPECT_EQ(texture.calls[0].args, (std::vector<uint32_t>{0, 0}));
    ASSERT_EQ(publish.calls.size(), 1u);
    EXPECT_EQ(publish.calls[0].args, (std::vector<uint32_t>{0x17C198, 0x4D4574}));
    // The first call clears this byte, which is what keeps the second call from publishing again.
    EXPECT_EQ(rd8(0x1C359C), 0u);
    EXPECT_TRUE(line.calls.empty());
    wr8(0x4D4574, 1);
    GuestCall(0x000E46F0).args({0, matrix}).pops(0).result(Result::None).run();
    EXPECT_EQ(publish.calls.size(), 1u) << "published once";
    ASSERT_EQ(line.calls.size(), 4u);
    // Four edges, each starting where the one before ended, the last closing at (48, 36).
    const std::vector<std::vector<uint32_t>> want = {{48, 36, 592, 36, 0xFFFFFFFF},
                                                     {592, 36, 592, 444, 0xFFFFFFFF},
                                                     {592, 444, 48, 444, 0xFFFFFFFF},
                                                     {48, 444, 48, 36, 0xFFFFFFFF}};
    for (size_t k = 0; k < 4; k++) EXPECT_EQ(line.calls[k].args, want[k]) << k;
}

}  // namespace
