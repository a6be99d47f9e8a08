// The HUD components' show, hide and set-up by component over every
// component (the whole of every group compared against the expected
// pictures, places and on bytes), numbers outside 0..20, the script
// setters' stores and results, and the counter's target and value with its
// reached byte.
#include <gtest/gtest.h>

#include <cstdint>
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

// Checks the script-facing HUD routines by what they store and what they return in eax. The
// fixture fills every component's items with a byte pattern, and a snapshot of all groups and show
// flags is compared with the same snapshot after the expected writes are applied, so a stray store
// in them shows up as well. The later tests cover the single-word setters, the counter, the
// countdown, the progress number and the indicator's forced state. Each sets its words before the
// call, since earlier cases leave theirs behind.
constexpr float kFullPie = 5.25f, kStartFactor = -0.375f, kPulse = 0.8125f, kChangeTime = 2.625f;

uint32_t pic(uint32_t n) { return 0xA0000 + 0x10 * n; }

class HudItems : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        // Gives each picture slot a value of its own, so a wrong picture number in an item can be
        // recognised.
        for (uint32_t n = 0; n < Hud::kPictureCount; n++) wr32(Hud::picture(n), pic(n));
        // The pattern depends on both component and offset, so bytes written into the wrong group
        // or place rarely match what was there.
        for (uint32_t c = 0; c < Hud::kComponents; c++)
            for (uint32_t b = 0; b < Hud::kGroups[c].items * MenuElement::kBytes; b++)
                wr8(Hud::kGroups[c].live + b, static_cast<uint8_t>(0x5A ^ c ^ b));
        wr32(Hud::kFullPie, vavodo_bits(kFullPie));
        ImagePlanter()
            .f32(Hud::kStartAngleFactor, kStartFactor)
            .f32(Hud::kPulseStart, kPulse)
            .f32(Hud::kProgressChangeTime, kChangeTime);
    }
    static uint32_t eax(uint32_t address, std::initializer_list<uint32_t> args) {
        return GuestCall(address).args(args).pops(0).result(Result::Eax).run().eax;
    }
    static void call(uint32_t address, std::initializer_list<uint32_t> args) {
        GuestCall(address).args(args).pops(0).result(Result::None).run();
    }
    static std::vector<uint8_t> groups_and_flags() {
        std::vector<uint8_t> bytes;
        for (uint32_t c = 0; c < Hud::kComponents; c++)
            for (uint32_t b = 0; b < Hud::kGroups[c].items * MenuElement::kBytes; b++)
                bytes.push_back(rd8(Hud::kGroups[c].live + b));
        // One byte more than there are flags, so that a store just past the last flag changes the
        // snapshot.
        for (uint32_t c = 0; c < Hud::kComponents + 1; c++) bytes.push_back(rd8(Hud::kShowFlags + c));
        return bytes;
    }
};

// The items the set-up writes, as (item, field, value) with byte fields
// marked by width 1.
struct Write {
    uint32_t item, field, value, width;
};

std::vector<Write> pictures(std::initializer_list<std::pair<uint32_t, uint32_t>> item_pic) {
    std::vector<Write> w;
    for (auto [item, p] : item_pic) w.push_back({item, MenuElement::kPicture, pic(p), 4});
    return w;
}

// The shared layout of the gauge components: a frame in item 0, picture 7 in items 1 and 2 at the
// same x, then count consecutive pictures from item 3 on. For component 14, items 3 to 6 take
// pictures 70 to 73.
std::vector<Write> gauge(uint32_t frame, uint32_t right, uint32_t first, uint32_t count) {
    std::vector<Write> w = pictures({{0, frame}, {1, 7}, {2, 7}});
    w.push_back({1, MenuElement::kX, right, 4});
    w.push_back({2, MenuElement::kX, right, 4});
    for (uint32_t k = 0; k < count; k++) w.push_back({3 + k, MenuElement::kPicture, pic(first + k), 4});
    return w;
}

std::vector<Write> expected_writes(uint32_t component) {
    switch (component) {
    case 10: {
        std::vector<Write> w = pictures({{0, 94}, {1, 7}, {2, 95}});
        // Items 3 to 10 are the eight counter marks. They share one picture and start switched
        // off.
        for (uint32_t n = 3; n <= 10; n++) {
            w.push_back({n, MenuElement::kPicture, pic(96), 4});
            w.push_back({n, MenuElement::kOn, 0, 1});
        }
        return w;
    }
    case 11: {
        std::vector<Write> w = pictures({{0, 80}, {1, 7}, {2, 7}, {3, 81}, {4, 82}, {5, 83}, {6, 84}});
        w.push_back({1, MenuElement::kOn, 0, 1});
        return w;
    }
    case 12: return pictures({{0, 92}, {1, 91}, {2, 93}});
    case 13: {
        std::vector<Write> w = pictures({{0, 86}, {2, 85}, {3, 89}, {4, 90}});
        w.push_back({0, MenuElement::kOn, 1, 1});
        w.push_back({2, MenuElement::kOn, 1, 1});
        // The pie in item 1 gets no picture, only angles: a sweep of 5.25 and a start angle of
        // 5.25 x -0.375 = -1.96875.
        w.push_back({1, MenuElement::kSweep, vavodo_bits(kFullPie), 4});
        w.push_back({1, MenuElement::kStartAngle, vavodo_bits(kFullPie * kStartFactor), 4});
        return w;
    }
    case 14: return gauge(74, 556, 70, 4);
    case 15: return gauge(79, 556, 75, 4);
    case 16: return gauge(69, 507, 63, 6);
    case 17: return gauge(101, 556, 97, 4);
    case 19: return gauge(106, 553, 102, 4);
    case 20: return gauge(113, 464, 107, 6);
    // The remaining components, 0 to 9 and 18, have no item writes; their set-up only raises the
    // show flag.
    default: return {};
    }
}

// Every group and flag as they were, with the component's flag set and its
// expected writes applied.
std::vector<uint8_t> after_set_up(std::vector<uint8_t> bytes, uint32_t component) {
    // The snapshot holds the groups one after another, so a component's first byte lies after the
    // items of all lower components. The flags follow the last group.
    uint32_t at = 0;
    for (uint32_t c = 0; c < component; c++) at += Hud::kGroups[c].items * MenuElement::kBytes;
    // Values are laid down low byte first, as guest memory holds them. A width of 1 changes only
    // the on byte and leaves its neighbours to the comparison.
    for (const Write& w : expected_writes(component))
        for (uint32_t k = 0; k < w.width; k++)
            bytes[at + w.item * MenuElement::kBytes + w.field + k] = static_cast<uint8_t>(w.value >> (8 * k));
    uint32_t flags = 0;
    for (uint32_t c = 0; c < Hud::kComponents; c++) flags += Hud::kGroups[c].items * MenuElement::kBytes;
    bytes[flags + component] = 1;
    return bytes;
}

TEST_F(HudItems, SetUpByComponentWritesOnlyItsItems) {
    for (uint32_t c = 0; c < Hud::kComponents; c++) {
        SCOPED_TRACE(c);
        // Taken anew for each component, because the set-ups of the lower ones stay in memory.
        const std::vector<uint8_t> before = groups_and_flags();
        // The result is the component minus 10, wrapping below that: component 0 gives 0xFFFFFFF6.
        EXPECT_EQ(eax(0x000CC450, {c}), c - 10);
        const std::vector<uint8_t> once = groups_and_flags();
        EXPECT_EQ(once, after_set_up(before, c));
        EXPECT_EQ(eax(0x000CC450, {c}), c - 10);  // twice gives the same items
        EXPECT_EQ(groups_and_flags(), once);
    }
}

TEST_F(HudItems, ComponentNumbersOutsideTheTables) {
    struct Case {
        uint32_t component;
        bool refused;
    } cases[] = {{0xFFFFFFFF, true}, {20, false}, {21, true}};
    // Output is gathered over all calls, because later refusals may print nothing. The line looked
    // for at the end names -1, the first component refused.
    std::string logged;  // the first refusal logs, once
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int32_t>(c.component));
        for (uint32_t entry : {0x000CC450u, 0x000CC820u, 0x000CC830u}) {
            SCOPED_TRACE(entry);
            // Component 21's flag would fall on this byte. The snapshot includes it, so a store
            // there fails the comparison.
            wr8(Hud::kShowFlags + 21, 0x77);  // the byte after the flags
            const std::vector<uint8_t> before = groups_and_flags();
            testing::internal::CaptureStderr();
            if (entry == 0x000CC450u) {
                // A refused number still returns what an accepted one would: -1 gives 0xFFFFFFF5
                // here.
                EXPECT_EQ(eax(entry, {c.component}), c.component - 10);
            } else if (entry == 0x000CC820u) {
                EXPECT_EQ(eax(entry, {c.component}), c.component);
            } else {
                call(entry, {c.component, 1});
            }
            const std::string err = testing::internal::GetCapturedStderr();
            if (c.refused) {
                EXPECT_EQ(groups_and_flags(), before);
                logged += err;
            } else {
                EXPECT_EQ(err.find("outside 0-20"), std::string::npos) << err;
                // The entries run in order on the same flag: set-up raises it, hide (0xCC820)
                // clears it and show with 1 raises it again.
                EXPECT_EQ(rd8(Hud::kShowFlags + 20), entry == 0x000CC820u ? 0 : 1);
            }
        }
    }
    EXPECT_NE(logged.find("[HUD] component -1 outside 0-20"), std::string::npos) << logged;
}

TEST_F(HudItems, HideKeepsItemsAndShowResumes) {
    // The flag is stored as 1 whatever nonzero byte is passed, unlike the counter marks, which
    // keep the byte itself.
    call(0x000CC830, {10, 0x80});  // bit 7 of the low byte alone shows
    EXPECT_EQ(rd8(Hud::kShowFlags + 10), 1);
    // Turns all eight marks on and, with the counter value below, gives hiding something it could
    // lose.
    for (uint32_t n = 0; n < 8; n++) eax(0x000CC9A0, {n, 1});
    wr32(Hud::kCounterValue, 9);
    const std::vector<uint8_t> shown = groups_and_flags();
    EXPECT_EQ(eax(0x000CC820, {10}), 10u);
    EXPECT_EQ(rd8(Hud::kShowFlags + 10), 0);
    std::vector<uint8_t> hidden = shown;
    uint32_t flags = 0;
    for (uint32_t c = 0; c < Hud::kComponents; c++) flags += Hud::kGroups[c].items * MenuElement::kBytes;
    // Hiding may change this one byte and nothing else in the snapshot.
    hidden[flags + 10] = 0;
    EXPECT_EQ(groups_and_flags(), hidden);
    call(0x000CC830, {10, 0x100});  // low byte 0 hides
    EXPECT_EQ(groups_and_flags(), hidden);
    call(0x000CC830, {12, 0x01});
    call(0x000CC830, {10, 0x01});
    EXPECT_EQ(rd8(Hud::kShowFlags + 10), 1);
    EXPECT_EQ(rd8(Hud::kShowFlags + 12), 1);
    EXPECT_EQ(rd32(Hud::kCounterValue), 9u);
    // Showing again brings back the set-up state, so the marks turned on above are off, while the
    // counter value of 9 is kept.
    for (uint32_t n = 3; n <= 10; n++) EXPECT_EQ(rd8(Hud::item(10, n) + MenuElement::kOn), 0) << n;
}

TEST_F(HudItems, CounterMarks) {
    struct Case {
        uint32_t n, on;
        uint8_t stored;
    } cases[] = {{0, 1, 1}, {7, 0xFF, 0xFF}, {3, 0x100, 0}, {5, 0x1234, 0x34}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        // Mark n is item 3 + n of component 10, and items are 220 bytes apart. The 0x99 makes a
        // stored 0 visible.
        wr8(0x4A65C0 + 220 * c.n, 0x99);  // mark n's on byte
        // The result is the mark's byte offset, not the value stored: mark 7 returns 1540.
        EXPECT_EQ(eax(0x000CC9A0, {c.n, c.on}), 220 * c.n);
        EXPECT_EQ(rd8(Hud::item(10, 3 + c.n) + MenuElement::kOn), c.stored);
        // The byte after the on byte must still hold the fixture's pattern, which proves a
        // one-byte store: 0x1234 leaves 0x34 and does not spill 0x12 into it.
        EXPECT_EQ(rd8(Hud::item(10, 3 + c.n) + MenuElement::kOn + 1), static_cast<uint8_t>(0x5A ^ 10 ^ ((3 + c.n) * 220 + 0x25)));
    }
}

TEST_F(HudItems, ValueSetters) {
    struct Case {
        uint32_t address, word;
    } cases[] = {{0x000CC8F0, Hud::kScriptWordB}, {0x000CC920, Hud::kScriptWordC}, {0x000CC930, Hud::kCountdownCount}, {0x000CC940, Hud::kScriptWordE},
                 {0x000CC980, Hud::kCountdownFull}, {0x000CC990, Hud::kCountdownLeft}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        // Adding the routine's own address makes each value different, so a setter that stores to
        // another one's word is caught. Each setter also returns its argument.
        EXPECT_EQ(eax(c.address, {0xC0DE0000 + c.address}), 0xC0DE0000 + c.address);
        EXPECT_EQ(rd32(c.word), 0xC0DE0000 + c.address);
    }
    wr32(Hud::kCounterTarget, 0x4321);
    wr32(Hud::kCounterValue, 0x8765);
    EXPECT_EQ(eax(0x000CC900, {}), 0x4321u);
    EXPECT_EQ(eax(0x000CC910, {}), 0x8765u);
}

TEST_F(HudItems, CounterTargetEmptiesTheBar) {
    const uint32_t bar = Hud::item(10, 1);
    {
        // The fake lives only in this block; once it goes out of scope, the calls further down
        // reach the real step routine.
        FakeFn step(0x000CBA90, 0);
        uint32_t width_at_step = 0xFFFF;
        step.args(5).body([&](const FakeCall&) {
            // Records the width at the moment of the call: the bar must already be 0 when the step
            // starts, not just after it.
            width_at_step = rd32(bar + MenuElement::kW);
            g_eax = 0x5151;
        });
        wr32(bar + MenuElement::kW, 77);
        // The target -7 is passed on without being clamped.
        const GuestCallResult r = GuestCall(0x000CC860).args({0xFFFFFFF9}).pops(0).result(Result::None).run();
        EXPECT_EQ(rd32(Hud::kCounterTarget), 0xFFFFFFF9u);
        ASSERT_EQ(step.calls.size(), 1u);
        EXPECT_EQ(step.calls[0].args, (std::vector<uint32_t>{0, 0, 0xFFFFFFF9, 128, bar}));
        EXPECT_EQ(width_at_step, 0u);
        EXPECT_EQ(r.eax, 0x5151u) << "the step's eax comes back";
    }
    // Through the real step: an empty value leaves the bar empty, whatever the target.
    for (uint32_t target : {12u, 0u}) {
        wr32(bar + MenuElement::kW, 77);
        call(0x000CC860, {target});
        EXPECT_EQ(rd32(Hud::kCounterTarget), target);
        EXPECT_EQ(rd32(bar + MenuElement::kW), 0u) << target;
    }
}

TEST_F(HudItems, CounterValueRaisesAndDropsTheReachedByte) {
    // The comparison is signed. A nonzero target that is met turns a reached byte of 0 into 1 and
    // sets period and timer to 1; a value below it turns a 1 back into 0 and clears the period but
    // not the timer. So 0x80000000 is below 5, and 0 is past a target of -2. With target 0 only
    // the value is stored.
    struct Case {
        const char* name;
        uint32_t target;
        uint8_t reached;
        uint32_t v;
        uint8_t reached_after;
        float period, timer;  // 0.375 and 0.625 before
    } cases[] = {
        {"no target", 0, 0, 9, 0, 0.375f, 0.625f},
        {"no target, reached kept", 0, 1, 0xFFFFFFFD, 1, 0.375f, 0.625f},
        {"at the target", 5, 0, 5, 1, 1.0f, 1.0f},
        {"one below", 5, 0, 4, 0, 0.375f, 0.625f},
        {"dropped below", 5, 1, 4, 0, 0.0f, 0.625f},
        {"still reached", 5, 1, 5, 1, 0.375f, 0.625f},
        {"a negative value is below", 5, 0, 0xFFFFFFFF, 0, 0.375f, 0.625f},
        {"the lowest value is below", 5, 1, 0x80000000, 0, 0.0f, 0.625f},
        {"a negative target is passed", 0xFFFFFFFE, 0, 0, 1, 1.0f, 1.0f},
        {"a byte of 2 is neither", 5, 2, 9, 2, 0.375f, 0.625f},
        {"a byte of 2 is not cleared", 5, 2, 1, 2, 0.375f, 0.625f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wr32(Hud::kCounterTarget, c.target);
        wr8(Hud::kCounterReached, c.reached);
        // A neighbour mark: the reached flag is a single byte, and a wider store would wipe out
        // the 0x6B.
        wr8(Hud::kCounterReached + 1, 0x6B);
        wrf(Hud::kCounterBlinkPeriod, 0.375f);
        wrf(Hud::kCounterBlinkTimer, 0.625f);
        call(0x000CC890, {c.v});
        EXPECT_EQ(rd32(Hud::kCounterValue), c.v);
        EXPECT_EQ(rd8(Hud::kCounterReached), c.reached_after);
        EXPECT_EQ(rd8(Hud::kCounterReached + 1), 0x6Bu);
        EXPECT_EQ(rdf(Hud::kCounterBlinkPeriod), c.period);
        EXPECT_EQ(rdf(Hud::kCounterBlinkTimer), c.timer);
        EXPECT_EQ(rd32(Hud::kCounterTarget), c.target);
    }
}

TEST_F(HudItems, SetterByComponent) {
    // Only components 2 and 13 store anything. Component 2 returns 0 and 13 returns the value
    // passed; the others return component - 13, so 1 gives 0xFFFFFFF4 and 14 gives 1.
    struct Case {
        uint32_t component, result;
        bool period, word;
    } cases[] = {{2, 0, true, false},         {13, 0x3F800001, false, true}, {1, 0xFFFFFFF4, false, false},
                 {3, 0xFFFFFFF6, false, false}, {12, 0xFFFFFFFF, false, false}, {14, 1, false, false},
                 {0, 0xFFFFFFF3, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.component);
        wr32(Hud::blink_period(0), 0x11);
        // The second period keeps its 0x12 in every case, since component 2 sets the first one
        // only.
        wr32(Hud::blink_period(1), 0x12);
        wr32(Hud::kScriptWordE, 0x22);
        // The argument goes through as raw bits: 0x3F800001 is the float just above 1.0, so a
        // rounded or converted value would not match.
        EXPECT_EQ(eax(0x000CC950, {c.component, 0x3F800001}), c.result);
        EXPECT_EQ(rd32(Hud::blink_period(0)), c.period ? 0x3F800001u : 0x11u);
        EXPECT_EQ(rd32(Hud::blink_period(1)), 0x12u);
        EXPECT_EQ(rd32(Hud::kScriptWordE), c.word ? 0x3F800001u : 0x22u);
    }
}

TEST_F(HudItems, CountdownStep) {
    // Counts down only while the signed value is above 0. Zero and negative counts, 0x80000000
    // among them, stay as they are and do not wrap. The new count is also the result.
    struct Case {
        uint32_t before, after;
    } cases[] = {{3, 2}, {1, 0}, {0, 0}, {0xFFFFFFFB, 0xFFFFFFFB}, {0x80000000, 0x80000000}, {0x7FFFFFFF, 0x7FFFFFFE}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        wr32(Hud::kCountdownCount, c.before);
        EXPECT_EQ(eax(0x000CCA40, {}), c.after);
        EXPECT_EQ(rd32(Hud::kCountdownCount), c.after);
    }
}

TEST_F(HudItems, ProgressNumber) {
    // The old number goes to the previous word on every call, even when the same number is set
    // again, but the change timer restarts only when the two differ.
    struct Case {
        uint32_t before, n;
        bool restarts;
    } cases[] = {{1, 1, false}, {1, 2, true}, {5, 0, true}, {0, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        wr32(Hud::kProgressNumber, c.before);
        // A value no case uses, so the check on the previous word cannot pass on what an earlier
        // case left.
        wr32(Hud::kProgressPrevious, 0xDEAD);
        wr32(Hud::kProgressChangeTimer, vavodo_bits(0.125f));
        call(0x000CCB00, {c.n});
        EXPECT_EQ(rd32(Hud::kProgressPrevious), c.before);
        EXPECT_EQ(rd32(Hud::kProgressNumber), c.n);
        EXPECT_EQ(rdf(Hud::kProgressChangeTimer), c.restarts ? kChangeTime : 0.125f);
    }
}

TEST_F(HudItems, IndicatorForcedOrAutomatic) {
    // The low byte of on is stored as it is: 0x80 stays 0x80, and 0x100 counts as off.
    struct Case {
        uint32_t v, on;
        uint8_t forced;
    } cases[] = {{2, 1, 1}, {3, 0x80, 0x80}, {1, 0x100, 0}, {0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.on);
        // When the indicator goes back to automatic, v is ignored and the 0x77 stays.
        wr32(Hud::kIndicatorState, 0x77);
        wr32(Hud::kIndicatorPulse, vavodo_bits(0.5f));
        for (uint32_t n = 0; n < 5; n++) wr8(Hud::item(12, n) + MenuElement::kOn, 1);
        call(0x000CC350, {c.v, c.on});
        EXPECT_EQ(rd8(Hud::kIndicatorForced), c.forced);
        EXPECT_EQ(rd32(Hud::kIndicatorState), c.forced ? c.v : 0x77u);
        // Forcing starts the pulse at its full time and leaves the items alone. Going back to
        // automatic sets the pulse to 0 and switches all five items off.
        EXPECT_EQ(rdf(Hud::kIndicatorPulse), c.forced ? kPulse : 0.0f);
        for (uint32_t n = 0; n < 5; n++) EXPECT_EQ(rd8(Hud::item(12, n) + MenuElement::kOn), c.forced ? 1 : 0) << n;
    }
}

}  // namespace
