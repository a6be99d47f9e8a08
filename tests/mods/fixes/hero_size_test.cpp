// The size plan applied in quarter steps, and the frame hook's size section.
#include <cmath>
#include <cstring>

#include "hero_hook_test.h"
#include "mods/fixes/hero_size.h"
#include "mods/heroes/heroes_switch.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Checks ts_apply on its own, then size_section, which takes a pending request and steps the scale
// through the same plan. HeroSize plants a guest block and a plan of three numbers, and hold()
// writes the block as it must look at a given scale. SizeSection adds the guest words and statics
// a change depends on; its tests raise a request, run the section once and read back the scale,
// the block and the published atomics. Where a change is refused, the block must keep its old
// numbers.
constexpr uint32_t kHeroByte = 0x004AB69D, kScreenId = 0x004AD050, kPlayer = 0x0043B15C;

// The plan keeps every base as the raw bits of a float, also for the 16-bit entries, so the value
// is copied bit for bit and not converted.
uint32_t bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

class HeroSize : public HeroHookTest {
protected:
    uint32_t block = 0;
    void SetUp() override {
        HeroHookTest::SetUp();
        // Comes after the base set-up, which maps the guest layout and resets the hero statics; a
        // plan planted earlier could be lost to that reset.
        block = guest_ram(0x1000);
        // A float of base 10 at +0x20, a 16-bit number of base 7 at +0x30
        // (7.5 at 0.75 rounds up to 8; 5.25 at 0.75 to 5).
        s_size_plan = {{0x20, 4, bits(10.0f)}, {0x30, 1, bits(7.0f)}, {0x32, 2, bits(-3.5f)}};
        hold(1.0f);
    }
    // Rounds as the plan's numbers are expected to be rounded, halves away from zero: -3.5 at full
    // size is held as -4, stored as 0xFFFC.
    void hold(float scale) {
        wrf(block + 0x20, 10.0f * scale);
        wr16(block + 0x30, static_cast<uint16_t>(std::lroundf(7.0f * scale)));
        wr16(block + 0x32, static_cast<uint16_t>(std::lroundf(-3.5f * scale)));
    }
    // The default length 0x34 ends exactly after the last entry, two bytes at 0x32.
    int apply(float from, float to, uint32_t length = 0x34) { return ts_apply(block, length, from, to); }
};

// The cases run in sequence on one block, so each `from` must be the `to` of the case before.
// Numbers come from the plan's base, not from the rounded value in the block: going from 0.5 to
// 1.0 the word returns from 4 to 7, where doubling it would give 8.
TEST_F(HeroSize, QuarterStepsRewriteEveryPlannedNumber) {
    struct Case {
        float from, to;
        int ok;
        float f;
        uint16_t w, neg;
    };
    const Case cases[] = {
        {1.0f, 0.75f, 1, 7.5f, 5, static_cast<uint16_t>(-3)},   // 5.25 -> 5; -2.625 -> -3
        {0.75f, 0.5f, 1, 5.0f, 4, static_cast<uint16_t>(-2)},   // 3.5 -> 4; -1.75 -> -2
        {0.5f, 0.5f, 1, 5.0f, 4, static_cast<uint16_t>(-2)},    // the floor: the same values again
        {0.5f, 1.0f, 1, 10.0f, 7, static_cast<uint16_t>(-4)},   // -3.5 -> -4, away from zero
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to);
        EXPECT_EQ(apply(c.from, c.to), c.ok);
        EXPECT_EQ(rdf(block + 0x20), c.f);
        EXPECT_EQ(rd16(block + 0x30), c.w);
        EXPECT_EQ(rd16(block + 0x32), c.neg);
    }
}

TEST_F(HeroSize, AnyChangedOrOutsideEntryOrABadScaleRefusesAll) {
    struct Case {
        const char* what;
        float to;
        uint32_t length;
        void (*spoil)(uint32_t block);
    };
    // 10.000001f is the next float above 10, so the smallest change counts. With length 0x33 only
    // the last entry sticks out, by one byte, yet the first two must stay unwritten too. NaN is
    // its own case because it compares false with both bounds.
    const Case cases[] = {
        {"a float changed", 0.75f, 0x34, [](uint32_t b) { wrf(b + 0x20, 10.000001f); }},
        {"a word changed", 0.75f, 0x34, [](uint32_t b) { wr16(b + 0x30, 6); }},
        {"an entry past the block", 0.75f, 0x33, nullptr},
        {"above full size", 1.25f, 0x34, nullptr},
        {"below half size", 0.4999f, 0x34, nullptr},
        {"not a number", std::nanf(""), 0x34, nullptr},
        {"infinite", -INFINITY, 0x34, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        hold(1.0f);
        if (c.spoil) c.spoil(block);
        // Read after the spoiling, as the refused call must leave even the changed number alone.
        const uint16_t word = rd16(block + 0x30);
        const float f = rdf(block + 0x20);
        EXPECT_EQ(apply(1.0f, c.to, c.length), 0);
        EXPECT_EQ(rd16(block + 0x30), word);
        EXPECT_EQ(rdf(block + 0x20), f);
        EXPECT_EQ(rd16(block + 0x32), static_cast<uint16_t>(-4));
    }
}

TEST_F(HeroSize, AnEmptyPlanSucceeds) {
    s_size_plan.clear();
    EXPECT_EQ(apply(1.0f, 0.5f), 1);
    // The scale is checked even when there is nothing to write.
    EXPECT_EQ(apply(1.0f, 1.25f), 0);
}

class SizeSection : public HeroSize {
protected:
    void SetUp() override {
        HeroSize::SetUp();
        allow();
    }
    // Every condition of a change holds, the block at full size.
    void allow() {
        hold(1.0f);
        s_size_scale = 1.0f;
        s_on = 1;
        set_in_scene(false);
        wr8(kHeroByte, 4);
        s_guest = 5;
        s_skins[5].key = "vaxarath";
        s_size_guest = 5;
        wr32(kScreenId, 6);
        wr32(kPlayer, 0x80100000);
        wr32(block, 9);
        wr32(block + 4, 0x3000);
        // Matches the word just written at block + 4.
        s_size_tab = 0x3000;
        s_size_len = 0x34;
        s_size_base = block;
        wr32(0x001CB8B4, 2);
    }
};

// Three requests down give 0.75, 0.5 and 0.5 again; the third is taken without going lower. One
// request up then leads back to 0.75.
TEST_F(SizeSection, RequestsStepTheScaleAndStopAtHalf) {
    LogLines log;
    for (int k = 0; k < 3; k++) {
        s_size_request.store(-1);
        size_section();
    }
    EXPECT_EQ(s_size_scale, 0.5f);
    EXPECT_EQ(rdf(block + 0x20), 5.0f);
    EXPECT_EQ(s_size_enabled.load(), 1);
    EXPECT_EQ(s_size_port.load(), 2);
    EXPECT_EQ(s_size_request.load(), 0);
    EXPECT_TRUE(log.has("[SIZE] vaxarath: 75% (colision original)\n"));
    EXPECT_TRUE(log.has("[SIZE] vaxarath: 50% (colision original)\n"));
    s_size_request.store(1);
    size_section();
    EXPECT_EQ(s_size_scale, 0.75f);
}

TEST_F(SizeSection, NotAllowedRequestsAreTakenAndDropped) {
    struct Case {
        const char* what;
        void (*spoil)();
    };
    const Case cases[] = {
        {"a cutscene", [] { set_in_scene(true); }},
        {"screen 8", [] { wr32(kScreenId, 8); }},
        {"no plan", [] { s_size_base = 0; }},
        {"another skin's plan", [] { s_size_guest = 4; }},
        {"hero 3", [] { wr8(kHeroByte, 3); }},
        {"player beyond the low window", [] { wr32(kPlayer, 0x83FFF000); }},
        {"heroes off", [] { s_on = 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Undoes the spoiling of the previous case, so that one condition alone fails each time.
        allow();
        c.spoil();
        s_size_request.store(-1);
        size_section();
        EXPECT_EQ(s_size_scale, 1.0f);
        EXPECT_EQ(rdf(block + 0x20), 10.0f);
        EXPECT_EQ(s_size_request.load(), 0);
        EXPECT_EQ(s_size_enabled.load(), 0);
    }
}

// The word holds 6 where base 7 at full size demands 7. The step is refused and the plan's base
// address is zeroed, which also switches resizing off.
TEST_F(SizeSection, AChangedBlockDropsThePlan) {
    wr16(block + 0x30, 6);
    s_size_request.store(-1);
    LogLines log;
    size_section();
    EXPECT_EQ(s_size_base, 0u);
    EXPECT_EQ(s_size_enabled.load(), 0);
    EXPECT_TRUE(log.has("[SIZE] cambio cancelado: datos modificados\n"));
    EXPECT_EQ(rdf(block + 0x20), 10.0f);
}

// No request is stored here: the port is published on every run of the section.
TEST_F(SizeSection, APortOfFourOrMoreIsPublishedAsZero) {
    for (const uint32_t port : {3u, 4u}) {
        wr32(0x001CB8B4, port);
        size_section();
        EXPECT_EQ(s_size_port.load(), port == 3 ? 3 : 0);
    }
}

}  // namespace
