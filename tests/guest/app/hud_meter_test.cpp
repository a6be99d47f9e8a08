// The meter dial. The mark: its glow above, at and below the zero (and not
// a number), the place on the rim for a plain, a reversed and an unknown
// sweep direction and for negative coordinates, the entry in the middle.
// The Perfect glow: the sound at the maximum, hidden at and below the zero,
// the first rise, the rising and the falling stretch on each side of the
// turn. The meter update: the sweep by the scale's and the meter's bounds,
// the glow restarted on a strict rise only, the mark then the Perfect glow.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "guest/app/hud.h"
#include "runtime/vavodo.h"
#include "support/entry_probe.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;
using app::Hud;
using app::MenuElement;

namespace VAVODO_TEST_FILE {

constexpr uint32_t kDial = Hud::item(1, 5), kMark = Hud::item(1, 6);
constexpr uint32_t kGlows[3] = {Hud::item(1, 7), Hud::item(1, 8), Hud::item(1, 9)};
const float kNaN = std::numeric_limits<float>::quiet_NaN();

class HudMeter : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        ImagePlanter()
            .f32(Hud::kZero, -0.0625f)
            .f32(Hud::kOne, 1.25f)
            .f32(Hud::kAlphaScale, 200.0f)
            .f32(0x17B574, 2.0f)   // the mark's glow time
            .f32(0x170334, -1.5f)  // reversal
            .f32(0x1711FC, 4.0f)   // the mark's offset
            .f64(0x17B670, 0.5)    // sweep trim
            .f64(0x17B628, 3.0)    // pulse length
            .f32(0x174EFC, 1.0f)   // the pulse's turn
            .f32(0x17B620, 0.5f)
            .f32(0x17B618, 10.0f)
            .f32(0x17B61C, 100.0f);
        wrf(Hud::kFrameTime, 0.5f);
        wrf(Hud::kFullPie, 6.5f);
        record_ = heap(0x100, 4);
        hero_ = std::make_unique<FakeFn>(0x00098EE0, 0);
        hero_->returns_eax(record_);
    }
    static void dial(int32_t x, int32_t y, int32_t w, uint32_t h, float start, float sweep) {
        wr32(kDial + MenuElement::kX, static_cast<uint32_t>(x));
        wr32(kDial + MenuElement::kY, static_cast<uint32_t>(y));
        wr32(kDial + MenuElement::kW, static_cast<uint32_t>(w));
        wr32(kDial + MenuElement::kH, h);
        wrf(kDial + MenuElement::kStartAngle, start);
        wrf(kDial + MenuElement::kSweep, sweep);
    }
    static int32_t mark(uint32_t field) { return static_cast<int32_t>(rd32(kMark + field)); }
    static uint8_t alpha(uint32_t item) { return rd8(item + MenuElement::kColour + 3); }
    uint32_t record_ = 0;
    std::unique_ptr<FakeFn> hero_;
};

TEST_F(HudMeter, MarkGlow) {
    dial(0, 0, 8, 0, 0.0f, 0.0f);
    struct Case {
        float glow, after;
        uint8_t on, alpha;
    } cases[] = {
        {1.5f, 1.0f, 1, 100},       // 1.0 / 2.0 x 200
        {0.5f, 0.0f, 1, 0},         // still above the zero
        {0.4375f, -0.0625f, 0, 7},  // reaches the zero: off, alpha kept
        {-0.0625f, -0.0625f, 0, 7}, // at the zero: nothing runs down
        {-3.0f, -3.0f, 0, 7},
        {kNaN, kNaN, 0, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.glow);
        wrf(Hud::kMeterGlow, c.glow);
        wr8(kMark + MenuElement::kOn, 1);
        wr8(kMark + MenuElement::kColour + 3, 7);
        GuestCall(0x000CE250).pops(0).result(Result::None).run();
        const float after = rdf(Hud::kMeterGlow);
        if (std::isnan(c.after)) {
            EXPECT_TRUE(std::isnan(after));
        } else {
            EXPECT_EQ(after, c.after);
        }
        EXPECT_EQ(rd8(kMark + MenuElement::kOn), c.on);
        EXPECT_EQ(alpha(kMark), c.alpha);
    }
}

TEST_F(HudMeter, MarkPlace) {
    wrf(Hud::kMeterGlow, -1.0f);
    struct Case {
        int32_t x, y, w;
        uint32_t h;
        int32_t mark_x, mark_y;
    } cases[] = {
        {100, 50, 28, 0, 110, 32},   // 0.75: 100 + 20 cos - 4, 50 - 20 sin - 4
        {100, 50, 28, 1, 115, 43},   // 0.5 - 1.5 x 0.25 = 0.125
        {100, 50, 28, 2, 110, 32},   // only 1 reverses
        {-20, -10, 28, 0, -9, -27},  // truncated toward zero
        {100, 50, 5, 0, 93, 48},     // a radius of -3
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << " " << c.w << " " << c.h);
        dial(c.x, c.y, c.w, c.h, 0.5f, 0.25f);
        GuestCall(0x000CE250).pops(0).result(Result::None).run();
        EXPECT_EQ(mark(MenuElement::kX), c.mark_x);
        EXPECT_EQ(mark(MenuElement::kY), c.mark_y);
    }
}

// Entered with the mark's x in eax, the angle and the dial's y on the x87
// stack and the radius in the caller's slot: the same mark as from the start.
TEST_F(HudMeter, MarkEntry) {
    wrf(Hud::kMeterGlow, 1.5f);
    dial(100, 50, 28, 0, 0.5f, 0.25f);
    const uint32_t top = g_esp;
    const auto call = [&](void (*fn)()) {
        g_esp = top;
        vavodo_push32(0x5107);      // the caller's slot
        vavodo_push32(0x00012345);  // return address
        fn();
    };
    const uint32_t depth = g_fp_top;
    EntryProbe probe(0x000CE2FE, 8);
    call(sub_000CE250);
    const vavodo_gpr_snapshot whole = vavodo_save_gprs();
    ASSERT_TRUE(probe.hit());
    EXPECT_EQ(probe.snapshot().gprs.eax, 110u);
    EXPECT_EQ(probe.stack(0), 0x00012345u);
    EXPECT_EQ(probe.stack(1), vavodo_bits(20.0f));
    EXPECT_EQ(probe.esp() + 8, top);
    EXPECT_EQ(whole.esp, top - 4);
    EXPECT_EQ(g_fp_top, depth);
    EXPECT_EQ(mark(MenuElement::kY), 32);
    EXPECT_EQ(alpha(kMark), 100);

    wr32(kMark + MenuElement::kX, 0);
    wr32(kMark + MenuElement::kY, 0);
    probe.restore();
    EXPECT_EQ(vavodo_st(0), static_cast<double>(0.5f) + static_cast<double>(0.25f));
    EXPECT_EQ(vavodo_st(1), 50.0);
    sub_000CE2FE();
    EXPECT_EQ(vavodo_save_gprs().esp, whole.esp);
    EXPECT_EQ(g_fp_top, depth);
    EXPECT_EQ(mark(MenuElement::kX), 110);
    EXPECT_EQ(mark(MenuElement::kY), 32);
    EXPECT_EQ(alpha(kMark), 100);  // the glow is not run again

    // Its own state: x 7, y 30 - 10 sin(0) - 4.
    probe.restore();
    g_eax = 7;
    vavodo_st(0) = 0.0;
    vavodo_st(1) = 30.0;
    wrf(probe.esp() + 4, 10.0f);
    sub_000CE2FE();
    EXPECT_EQ(mark(MenuElement::kX), 7);
    EXPECT_EQ(mark(MenuElement::kY), 26);
    EXPECT_EQ(g_fp_top, depth);
}

TEST_F(HudMeter, PerfectGlow) {
    FakeFn sound(0x000C3640, 0);
    sound.args(6);
    struct Case {
        float perfect, most;
        bool sound, shown;
        uint8_t glows, dial;
    } cases[] = {
        {-0.0625f, 5.0f, false, false, 9, 255},     // at the zero: hidden, the dial opaque
        {-0.0625f, -0.0625f, true, false, 9, 255},  // the sound at the maximum, whatever it is
        {kNaN, kNaN, false, false, 9, 255},
        {0.5f, 5.0f, false, true, 50, 50},          // first rise: 0.5 x 0.5 x 200
        {1.0f, 5.0f, false, true, 100, 100},        // at the turn: still the first rise
        {1.5f, 5.0f, false, true, 110, 0x77},       // falling: 10 + 100 x (1.25 - 0.5 x 0.5)
        {3.5f, 5.0f, false, true, 35, 0x77},        // 0.5 again: 10 + 0.25 x 100
        {4.0f, 5.0f, false, true, 60, 0x77},        // 1.0, at the turn: rising
        {5.0f, 5.0f, true, true, 85, 0x77},         // 2.0: 10 + 100 x (1.25 - 0.5)
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.perfect);
        sound.calls.clear();
        hero_->calls.clear();
        wrf(record_ + 0x5C, c.perfect);
        wrf(record_ + 0x60, c.most);
        wr8(kDial + MenuElement::kColour + 3, 0x77);
        for (uint32_t g : kGlows) {
            wr8(g + MenuElement::kOn, c.shown ? 0 : 1);
            wr8(g + MenuElement::kColour + 3, 9);
        }
        GuestCall(0x000CD420).pops(0).result(Result::None).run();
        EXPECT_EQ(hero_->calls.size(), 2u);
        ASSERT_EQ(sound.calls.size(), c.sound ? 1u : 0u);
        if (c.sound) {
            EXPECT_EQ(sound.calls[0].args,
                      (std::vector<uint32_t>{2737, vavodo_bits(1.0f), 0, 0, vavodo_bits(1.0f), 0}));
        }
        EXPECT_EQ(alpha(kDial), c.dial);
        for (uint32_t g : kGlows) {
            EXPECT_EQ(rd8(g + MenuElement::kOn), c.shown ? 1 : 0) << g;
            EXPECT_EQ(alpha(g), c.glows) << g;
        }
    }
}

TEST_F(HudMeter, MeterUpdate) {
    FakeFn mark_fn(0x000CE250, 0), perfect_fn(0x000CD420, 0);
    std::vector<char> order;
    mark_fn.body([&](const FakeCall&) { order.push_back('m'); });
    perfect_fn.body([&](const FakeCall&) { order.push_back('p'); });
    struct Case {
        float previous, meter, scale, sweep;  // sweep 9: kept
        bool rise;
    } cases[] = {
        {10.0f, 25.0f, 50.0f, 3.0f, true},    // 25 / 50 x (6.5 - 0.5)
        {25.0f, 25.0f, 50.0f, 3.0f, false},   // unchanged
        {25.0f, 24.5f, 50.0f, static_cast<float>(24.5 / 50.0 * 6.0), false},  // falling
        {25.0f, std::nextafter(25.0f, 30.0f), 50.0f, static_cast<float>(std::nextafter(25.0f, 30.0f) / 50.0 * 6.0),
         true},                               // the smallest rise
        {1.0f, 0.0f, 50.0f, 0.0f, false},     // empty
        {-1.0f, -0.0625f, 50.0f, static_cast<float>(-0.0625 / 50.0 * 6.0), true},  // at the zero: still drawn
        {-1.0f, -0.125f, 50.0f, 9.0f, true},  // below the zero: kept
        {1.0f, 2.0f, -0.0625f, 9.0f, true},   // no scale
        {1.0f, 2.0f, -0.03125f, -384.0f, true},
        {kNaN, 5.0f, 50.0f, static_cast<float>(5.0 / 50.0 * 6.0), false},     // no rise from a value that is not a number
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.previous << " " << c.meter << " " << c.scale);
        order.clear();
        hero_->calls.clear();
        wrf(Hud::kMeter, c.previous);
        wrf(Hud::kMeterPrevious, 77.0f);
        wrf(Hud::kMeterScale, c.scale);
        wrf(Hud::kMeterGlow, 0.75f);
        wrf(record_ + 0x04, c.meter);
        wrf(kDial + MenuElement::kSweep, 9.0f);
        wr8(kMark + MenuElement::kOn, 0);
        GuestCall(0x000CF910).pops(0).result(Result::None).run();
        EXPECT_EQ(hero_->calls.size(), 1u);
        EXPECT_EQ(std::bit_cast<uint32_t>(rdf(Hud::kMeterPrevious)), std::bit_cast<uint32_t>(c.previous));
        EXPECT_EQ(rdf(Hud::kMeter), c.meter);
        EXPECT_EQ(rdf(kDial + MenuElement::kSweep), c.sweep);
        EXPECT_EQ(rdf(Hud::kMeterGlow), c.rise ? 2.0f : 0.75f);
        EXPECT_EQ(rd8(kMark + MenuElement::kOn), c.rise ? 1 : 0);
        EXPECT_EQ(order, (std::vector<char>{'m', 'p'}));
    }
}

// With the real mark and Perfect glow: the mark's scratch word lies in the
// update's own slot, so the update returns to its caller.
TEST_F(HudMeter, MeterUpdateWhole) {
    FakeFn sound(0x000C3640, 0);
    dial(100, 50, 28, 0, 0.5f, 0.25f);
    wrf(Hud::kMeter, 10.0f);
    wrf(Hud::kMeterScale, 60.0f);
    wrf(record_ + 0x04, 2.5f);  // 2.5 / 60 x 6 = 0.25
    wrf(record_ + 0x5C, 0.5f);
    wrf(record_ + 0x60, 5.0f);
    GuestCall(0x000CF910).ra(0x00054321).pops(0).result(Result::None).run();
    EXPECT_EQ(mark(MenuElement::kX), 110);
    EXPECT_EQ(mark(MenuElement::kY), 32);
    EXPECT_EQ(alpha(kDial), 50);
    EXPECT_EQ(hero_->calls.size(), 3u);
    EXPECT_TRUE(sound.calls.empty());
}

}  // namespace
