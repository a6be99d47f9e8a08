// The villager row: a loss at 8, at 1 and with none left (or a negative
// count); the lost segment's fade at alphas 25, 10 and 9; the row's width
// by the count; the flash's cross-fade. The countdown pie: its count and
// picture (1, 0, -1), the time left, the sweep (no full time, time out).
// The counter bar: the cutscene gate, the value held at the target, the
// level colours at each share, the blink's three phases and its shortest
// period. The indicator: each forced state (and those past 2), the forms a
// change of the target's kind or mark chooses, the pulse's alpha about its
// half. The progress line: number and alpha by the change timer, the line
// through the string routines, a long text cut at the item's buffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "guest/app/hud.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;
using app::Hud;
using app::MenuElement;

namespace VAVODO_TEST_FILE {

class HudCounters : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        ImagePlanter()
            .f32(0x170450, 2.5f)
            .f32(0x17B5FC, 3.0f)  // 7.5 pixels a villager
            .f32(Hud::kAlphaScale, 200.0f)
            .f32(Hud::kFlashTime, 4.0f)
            .f32(Hud::kHalf, 0.25f)
            .f32(Hud::kOne, 1.25f)
            .f32(Hud::kZero, -0.0625f);
        wrf(Hud::kFrameTime, 3.5f);
    }
    static uint32_t lost(uint32_t field) { return rd32(Hud::item(11, 1) + field); }
};

TEST_F(HudCounters, OneLost) {
    struct Case {
        uint32_t count;
        bool lost;
        int32_t x, w;
    } cases[] = {{8, true, 559 - 60, 60 - 52}, {1, true, 559 - 7, 7}, {0, false, 0, 0}, {0xFFFFFFFD, false, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        wr32(Hud::kVillagersLeft, c.count);
        wrf(Hud::kVillagerFlash, -1.0f);
        wr32(Hud::item(11, 1) + MenuElement::kX, 0x11);
        wr32(Hud::item(11, 1) + MenuElement::kW, 0x22);
        wr8(Hud::item(11, 1) + MenuElement::kOn, 0);
        wr32(Hud::item(11, 1) + MenuElement::kColour, 0x33);
        GuestCall(0x000CC9C0).pops(0).result(Result::Eax).run();
        EXPECT_EQ(rd32(Hud::kVillagersLeft), c.lost ? c.count - 1 : c.count);
        EXPECT_EQ(rdf(Hud::kVillagerFlash), c.lost ? 4.0f : -1.0f);
        EXPECT_EQ(static_cast<int32_t>(lost(MenuElement::kX)), c.lost ? c.x : 0x11);
        EXPECT_EQ(static_cast<int32_t>(lost(MenuElement::kW)), c.lost ? c.w : 0x22);
        EXPECT_EQ(rd8(Hud::item(11, 1) + MenuElement::kOn), c.lost ? 1 : 0);
        EXPECT_EQ(lost(MenuElement::kColour), c.lost ? 0xFFFFFFFFu : 0x33u);
    }
}

TEST_F(HudCounters, RowUpdate) {
    struct Case {
        uint8_t on, alpha, on_after, alpha_after;
        uint32_t count;
        int32_t width;
        float flash, flash_after;
        uint8_t normal, flashing;
    } cases[] = {
        {1, 25, 1, 15, 8, 60, 4.0f, 0.5f, 150, 100},
        {1, 10, 1, 0, 3, 22, -1.0f, -1.0f, 255, 0},
        {1, 9, 0, 9, 0, 0, 5.0f, 1.5f, 100, 150},
        {0, 25, 0, 25, 1, 7, -1.0f, -1.0f, 255, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int{c.alpha} << " " << c.count);
        wr8(Hud::item(11, 1) + MenuElement::kOn, c.on);
        wr8(Hud::item(11, 1) + MenuElement::kColour + 3, c.alpha);
        wr32(Hud::kVillagersLeft, c.count);
        wrf(Hud::kVillagerFlash, c.flash);
        GuestCall(0x000CE330).pops(0).result(Result::None).run();
        EXPECT_EQ(rd8(Hud::item(11, 1) + MenuElement::kOn), c.on_after);
        EXPECT_EQ(rd8(Hud::item(11, 1) + MenuElement::kColour + 3), c.alpha_after);
        EXPECT_EQ(static_cast<int32_t>(rd32(Hud::item(11, 2) + MenuElement::kW)), c.width);
        EXPECT_EQ(static_cast<int32_t>(rd32(Hud::item(11, 2) + MenuElement::kX)), 559 - c.width);
        EXPECT_EQ(rdf(Hud::kVillagerFlash), c.flash_after);
        for (uint32_t n : {3u, 4u}) EXPECT_EQ(rd8(Hud::item(11, n) + 0x23), c.normal) << n;
        for (uint32_t n : {5u, 6u}) EXPECT_EQ(rd8(Hud::item(11, n) + 0x23), c.flashing) << n;
    }
}

TEST_F(HudCounters, CountdownPie) {
    FakeFn number(0x000C91A0, 0);
    number.args(2);
    for (uint32_t n = 0; n < 114; n++) wr32(Hud::picture(n), 0xE000 + n);
    wr32(Hud::kFullPie, vavodo_bits(6.0f));
    wrf(Hud::kFrameTime, 0.5f);
    struct Case {
        uint32_t count, picture;
        float full, left, left_after, sweep;  // sweep -1: unchanged
    } cases[] = {
        {1, 0xE000 + 87, 8.0f, 4.5f, 4.0f, 3.0f},       // 6 x 4 / 8
        {0, 0xE000 + 88, 8.0f, 0.5f, 0.0f, 0.0f},
        {0xFFFFFFFF, 0xE000 + 88, 8.0f, 0.25f, -0.25f, -1.0f},  // below the zero
        {3, 0xE000 + 87, -0.0625f, 4.5f, 4.0f, -1.0f},  // full time at the zero
        {3, 0xE000 + 87, 2.0f, -0.0625f, -0.0625f, -0.1875f},  // time left at the zero: 6 x -0.0625 / 2
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.left);
        number.calls.clear();
        wr32(Hud::kCountdownCount, c.count);
        wrf(Hud::kCountdownFull, c.full);
        wrf(Hud::kCountdownLeft, c.left);
        wrf(Hud::item(13, 1) + MenuElement::kSweep, -1.0f);
        GuestCall(0x000CE770).pops(0).result(Result::None).run();
        ASSERT_EQ(number.calls.size(), 1u);
        EXPECT_EQ(number.calls[0].args, (std::vector<uint32_t>{Hud::item(13, 6) + MenuElement::kTextBuf, c.count}));
        EXPECT_EQ(rd32(Hud::item(13, 5) + MenuElement::kPicture), c.picture);
        EXPECT_EQ(rdf(Hud::kCountdownLeft), c.left_after);
        EXPECT_EQ(rdf(Hud::item(13, 1) + MenuElement::kSweep), c.sweep);
    }
}

TEST_F(HudCounters, CounterBar) {
    FakeFn cutscene(0x00017580, 0), bar(0x000CBA90, 0);
    bar.args(5);
    ImagePlanter()
        .f64(0x17B648, 0.25)
        .f64(0x17B640, 0.75)
        .f32(0x17B654, -0.5f)
        .f32(0x17B650, 0.375f)
        .f32(0x17429C, 0.125f);
    wrf(Hud::kFrameTime, 0.25f);
    cutscene.returns_eax(0xFFFFFF01);  // a cutscene: nothing
    wr32(Hud::kCounterShown, 0x99);
    GuestCall(0x000CE110).pops(0).result(Result::None).run();
    EXPECT_EQ(rd32(Hud::kCounterShown), 0x99u);
    EXPECT_TRUE(bar.calls.empty());
    cutscene.returns_eax(0x100);
    struct Case {
        int32_t value, target;
        uint8_t reached;
        float timer, period, timer_after, period_after;
        uint32_t colour;
    } cases[] = {
        {25, 100, 0, 0, 0, 0, 0, 0xFFFF0000},   {26, 100, 0, 0, 0, 0, 0, 0xFF00FFFF},
        {75, 100, 0, 0, 0, 0, 0, 0xFF00FFFF},   {76, 100, 0, 0, 0, 0, 0, 0xFF2547DA},
        {150, 100, 1, 1.0f, 1.0f, 0.75f, 1.0f, 0xFF2547DA},     // held at the target; the colour phase
        {100, 100, 1, -0.25f, 1.0f, -0.5f, 1.0f, 0xFFFFFFFF},   // white phase
        {100, 100, 1, -0.5f, 1.0f, 0.625f, 0.625f, 0xFFFFFFFF}, // white ends: a shorter period
        {100, 100, 1, -0.5f, 0.25f, 0.05f, 0.05f, 0xFFFFFFFF},  // below the shortest: 0.05
        {100, 100, 1, -0.5f, 0.5f, 0.125f, 0.125f, 0xFFFFFFFF}, // at the shortest: kept
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " " << c.timer << " " << c.period);
        bar.calls.clear();
        wr32(Hud::kCounterValue, static_cast<uint32_t>(c.value));
        wr32(Hud::kCounterTarget, static_cast<uint32_t>(c.target));
        wr8(Hud::kCounterReached, c.reached);
        wrf(Hud::kCounterBlinkTimer, c.timer);
        wrf(Hud::kCounterBlinkPeriod, c.period);
        GuestCall(0x000CE110).pops(0).result(Result::None).run();
        const uint32_t shown = static_cast<uint32_t>(std::min(c.value, c.target));
        EXPECT_EQ(rd32(Hud::kCounterShown), shown);
        ASSERT_EQ(bar.calls.size(), 1u);
        EXPECT_EQ(bar.calls[0].args,
                  (std::vector<uint32_t>{shown, shown, static_cast<uint32_t>(c.target), 128, Hud::item(10, 1)}));
        EXPECT_EQ(rd32(Hud::item(10, 1) + MenuElement::kColour), c.colour);
        if (c.reached != 0) {
            EXPECT_EQ(rdf(Hud::kCounterBlinkTimer), c.timer_after);
            EXPECT_EQ(rdf(Hud::kCounterBlinkPeriod), c.period_after);
        }
    }
}

constexpr uint32_t kTexts = 0x02F00000;  // string id n's text at kTexts + 0x100 n

uint32_t text_of(uint32_t id) { return kTexts + 0x100 * id; }

class HudIndicator : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        ImagePlanter()
            .f32(Hud::kPulseStart, 2.0f)
            .f32(Hud::kHalf, 0.25f)  // the pulse's half 0.5
            .f32(Hud::kAlphaScale, 200.0f)
            .f32(Hud::kOne, 1.25f)
            .f32(Hud::kZero, -0.0625f);
        wrf(Hud::kFrameTime, 0.125f);
        kind_fn_ = std::make_unique<FakeFn>(0x98860, 0);
        kind_fn_->body([this](const FakeCall&) { g_eax = static_cast<uint32_t>(kind_); });
        mark_fn_ = std::make_unique<FakeFn>(0x98890, 0);
        mark_fn_->body([this](const FakeCall&) { g_eax = static_cast<uint32_t>(mark_); });
        text_ = std::make_unique<FakeFn>(0x3FA60, 4);
        text_->args(1).body([](const FakeCall& c) {
            EXPECT_EQ(c.ecx, 0x3A7B44u);
            g_eax = text_of(c.arg(0));
        });
    }
    // Items 0..4 as sentinels: on 0x7F, texts 0xEEEE.
    void sentinels() {
        for (uint32_t n = 0; n < 5; n++) wr8(Hud::item(12, n) + MenuElement::kOn, 0x7F);
        for (uint32_t n : {3u, 4u}) wr32(Hud::item(12, n) + MenuElement::kText, 0xEEEE);
    }
    std::vector<uint32_t> on() const {
        std::vector<uint32_t> out;
        for (uint32_t n = 0; n < 5; n++) out.push_back(rd8(Hud::item(12, n) + MenuElement::kOn));
        return out;
    }
    std::vector<uint32_t> lines() const {
        std::vector<uint32_t> out;
        for (uint32_t n : {3u, 4u}) {
            const uint32_t t = rd32(Hud::item(12, n) + MenuElement::kText);
            out.push_back(t == 0xEEEE ? 0xEEEE : (t - kTexts) / 0x100);
        }
        return out;
    }
    void run() { GuestCall(0x000CE470).pops(0).result(Result::None).run(); }

    int32_t kind_ = 0, mark_ = 0;
    std::unique_ptr<FakeFn> kind_fn_, mark_fn_, text_;
};

using V = std::vector<uint32_t>;
const V kA = {1, 0, 0, 1, 1}, kB = {0, 1, 0, 1, 1}, kC = {0, 0, 1, 1, 1};
const V kLinesA = {464, 465}, kLinesB = {462, 0}, kLinesC = {460, 463}, kKept = {0xEEEE, 0xEEEE};
const V kSentinel = {0x7F, 0x7F, 0x7F, 0x7F, 0x7F};

TEST_F(HudIndicator, FormsByForcedStateOrByTheTargetsChange) {
    struct Case {
        const char* name;
        bool forced;
        uint32_t state;
        int32_t kind, last_kind, mark, last_mark;
        V on, lines;
        bool restarted;     // the pulse started again
        int32_t seen_kind, seen_mark;
    } cases[] = {
        {"forced 0", true, 0, 5, 2, 7, 7, kA, kLinesA, false, 2, 7},
        {"forced 1", true, 1, 2, 2, 45, 45, kB, kLinesB, false, 2, 45},
        {"forced 2", true, 2, 26, 3, 45, 1, kC, kLinesC, false, 3, 1},
        {"forced 3 keeps the items", true, 3, 26, 3, 45, 1, kSentinel, kKept, false, 3, 1},
        {"forced -1 keeps the items", true, 0xFFFFFFFF, 2, 0, 0, 0, kSentinel, kKept, false, 0, 0},
        {"kind 2", false, 0, 2, 26, 45, 45, kA, kLinesA, true, 2, 45},
        {"kind 26 marked 45", false, 0, 26, 2, 45, 45, kB, kLinesB, true, 26, 45},
        {"kind 26 marked 44", false, 0, 26, 2, 44, 45, kC, kLinesC, true, 26, 45},
        {"kind 1 hides", false, 0, 1, 2, 0, 0, {0, 0, 0, 0, 0}, kKept, true, 1, 0},
        {"kind 3 hides", false, 0, 3, 2, 0, 0, {0, 0, 0, 0, 0}, kKept, true, 3, 0},
        {"kind 25 hides", false, 0, 25, 26, 45, 0, {0, 0, 0, 0, 0}, kKept, true, 25, 0},
        {"kind 27 hides", false, 0, 27, 26, 45, 0, {0, 0, 0, 0, 0}, kKept, true, 27, 0},
        {"mark to 45 under kind 26", false, 0, 26, 26, 45, 44, kB, kLinesB, true, 26, 45},
        {"mark from 45 under kind 26", false, 0, 26, 26, 44, 45, kC, kLinesC, true, 26, 44},
        {"mark 43 to 44 under kind 26", false, 0, 26, 26, 44, 43, {0x7F, 0x7F, 0x7F, 1, 1}, kKept, true, 26, 44},
        {"mark changed under kind 2", false, 0, 2, 2, 45, 44, kSentinel, kKept, true, 2, 45},
        {"nothing changed", false, 0, 26, 26, 45, 45, kSentinel, kKept, false, 26, 45},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sentinels();
        wr8(Hud::kIndicatorForced, c.forced ? 0x40 : 0);
        wr32(Hud::kIndicatorState, c.state);
        wr32(Hud::kIndicatorSeenB, static_cast<uint32_t>(c.last_kind));
        wr32(Hud::kIndicatorSeenA, static_cast<uint32_t>(c.last_mark));
        wrf(Hud::kIndicatorPulse, 1.5f);
        kind_ = c.kind, mark_ = c.mark;
        run();
        EXPECT_EQ(on(), c.on);
        EXPECT_EQ(lines(), c.lines);
        EXPECT_EQ(rdf(Hud::kIndicatorPulse), c.restarted ? 1.875f : 1.375f);
        EXPECT_EQ(static_cast<int32_t>(rd32(Hud::kIndicatorSeenB)), c.seen_kind);
        EXPECT_EQ(static_cast<int32_t>(rd32(Hud::kIndicatorSeenA)), c.seen_mark);
    }
}

TEST_F(HudIndicator, PulseAlphaOnEveryItem) {
    // The half N = 0.25 x 2 = 0.5; the alpha scale 200.
    const struct {
        float before, after;
        uint8_t alpha;
    } cases[] = {
        {0.375f, 0.25f, 100},                                      // t / N x 200
        {1.125f, 1.0f, 50},                                        // (1.25 - (t - N) / N) x 200
        {0.625f, 0.5f, 250},                                       // on the half
        {0.0625f, -0.0625f, static_cast<uint8_t>(-25)},            // on the zero: kept
        {0.0f, 2.0f, static_cast<uint8_t>(-350)},                  // below it: started again
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        wr8(Hud::kIndicatorForced, 0);
        wrf(Hud::kIndicatorPulse, c.before);
        run();
        EXPECT_EQ(rdf(Hud::kIndicatorPulse), c.after);
        for (uint32_t n = 0; n < 5; n++) EXPECT_EQ(rd8(Hud::item(12, n) + MenuElement::kColour + 3), c.alpha) << n;
    }
}

class HudProgressLine : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        ImagePlanter()
            .f32(Hud::kProgressChangeTime, 2.0f)
            .f32(Hud::kHalf, 0.25f)  // the change's half 0.5
            .f32(Hud::kAlphaScale, 200.0f)
            .f32(Hud::kOne, 1.25f)
            .f32(Hud::kZero, -0.0625f)
            .cstr(0x173E3C, "-");
        wrf(Hud::kFrameTime, 0.125f);
        wr32(Hud::kProgressNumber, 7);
        wr32(Hud::kProgressPrevious, 3);
        text_ = std::make_unique<FakeFn>(0x3FA60, 4);
        text_->args(1).body([](const FakeCall& c) { g_eax = text_of(c.arg(0)); });
        number_ = std::make_unique<FakeFn>(0xC91A0, 0);
        number_->args(2).body([](const FakeCall& c) { put(c.arg(0), std::to_string(c.arg(1))); });
        put(text_of(120), "Wave");
        put(text_of(28), "of");
    }
    static void put(uint32_t at, const std::string& s) {
        for (size_t i = 0; i <= s.size(); i++) wr16(at + 2 * static_cast<uint32_t>(i), i < s.size() ? s[i] : 0);
    }
    static std::string line() {
        std::string out;
        const uint32_t buf = Hud::item(18, 0) + MenuElement::kTextBuf;
        for (uint32_t i = 0; i < 64 && rd16(buf + 2 * i) != 0; i++) out.push_back(static_cast<char>(rd16(buf + 2 * i)));
        return out;
    }
    void run() { GuestCall(0x000CF1B0).pops(0).result(Result::None).run(); }
    std::unique_ptr<FakeFn> text_, number_;
};

TEST_F(HudProgressLine, NumberAndAlphaByTheChangeTimer) {
    const struct {
        float before, after;
        uint8_t alpha;
        const char* text;
    } cases[] = {
        {-1.0f, -1.0f, 255, "Wave-7-of-20"},      // no change running
        {-0.0625f, -0.0625f, 255, "Wave-7-of-20"}, // on the zero
        {1.125f, 1.0f, 200, "Wave-3-of-20"},       // the old number fading out
        {0.625f, 0.5f, 0, "Wave-3-of-20"},         // on the half
        {0.5f, 0.375f, 100, "Wave-7-of-20"},       // the new one fading in
        {0.0625f, -0.0625f, 255, "Wave-7-of-20"},  // run down onto the zero
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        wrf(Hud::kProgressChangeTimer, c.before);
        run();
        EXPECT_EQ(rdf(Hud::kProgressChangeTimer), c.after);
        EXPECT_EQ(rd8(Hud::item(18, 0) + MenuElement::kColour + 3), c.alpha);
        EXPECT_EQ(line(), c.text);
    }
}

TEST_F(HudProgressLine, ALongTextIsCutAtTheItemsBuffer) {
    const uint32_t item = Hud::item(18, 0);
    wr32(item + MenuElement::kPicture, 0x5EED);
    wrf(Hud::kProgressChangeTimer, -1.0f);
    const struct {
        size_t units;
        std::string text;
        bool cut;
    } cases[] = {
        {55, std::string(55, 'x') + "-7-of-20", false},  // 63 units: fits
        {60, std::string(60, 'x') + "-7-", true},        // "of" no longer fits
        {62, std::string(62, 'x') + "-", true},
        {70, std::string(63, 'x'), true},
    };
    bool logged = false;  // the line comes once a process
    for (const auto& c : cases) {
        SCOPED_TRACE(c.units);
        put(text_of(120), std::string(c.units, 'x'));
        testing::internal::CaptureStderr();
        run();
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(line(), c.text);
        EXPECT_EQ(rd32(item + MenuElement::kPicture), 0x5EEDu);
        EXPECT_EQ(log.find("[HUD] progress line longer than 63 units: cut") != std::string::npos, c.cut && !logged)
            << log;
        logged = logged || c.cut;
    }
}

}  // namespace
