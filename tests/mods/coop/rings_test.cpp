// The rating rings: when they are on, what each ring's picture holds for a
// meter below, between and above the bands and for the Perfect state, the
// redraws (exactly when the band, a fill step or a pulse step changes),
// player 2's ring waiting for his mirrored record, the overlay hook, and the
// test switch and probes.
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "coop_test.h"
#include "mods/coop/coop_level.h"
#include "mods/coop/coop_state.h"
#include "mods/coop/coop_step.h"
#include "mods/coop_hud/overlay.h"
#include "mods/coop/pictures.h"
#include "mods/coop_hud/meters.h"
#include "mods/menus/pointer_overlay.h"
#include "mods/mods_calls.h"
#include "picture_reader.h"
#include "ring_geometry.h"
#include "runtime/guest_memory.h"
#include "runtime/hook_word.h"
#include "support/log_lines.h"

namespace VAVODO_TEST_FILE {
using namespace vavodo_test;

// The bands planted away from the game's own values.
constexpr float kGood = 1.5f, kExcellent = 2.75f, kPerfect = 4.0f;
// These colours hold red in the low byte, while the words of a drawn picture hold it in bits 16 to
// 23, so a comparison with a pixel goes through filled_word first.
constexpr uint32_t kBelowGood = 0xFF383994, kAboveGood = 0xFF5175A7, kAboveExcellent = 0xFFC1C5B9,
                   kPerfectColour = 0xFF3E6E66;
// kHudFlag is one byte, and a nonzero value counts as a HUD that is set up. kScreen is a word;
// with 6 in it the age of the last HUD drawing decides whether the rings show.
constexpr uint32_t kHudFlag = 0x004A559D, kScreen = 0x004AD050;
// The test switch, the probes and the "t" of the log lines count from this stamp, so with the
// clock at 50000 a line reads t 9999.
constexpr uint32_t kTakeOver = 40001;
// A pixel of the ring's middle just right of the top: filled by any fill
// above a few thousandths.
constexpr int kTopX = 64, kTopY = 10;

// Plants the conditions under which both rings are on, so that a test changes just the one it is
// about. Pictures are checked against geometry worked out separately in double precision, and the
// coop_ring_ver counters tell a redraw from a picture that was kept.
class CoopRings : public CoopTest {
protected:
    void SetUp() override {
        CoopTest::SetUp();
        set_coop_mode(3);
        set_players(2);
        set_switch("MK_COOP_RING", "1");
        wrf(0x00171084, kGood);
        wrf(0x00175320, kExcellent);
        wrf(0x00175324, kPerfect);
        wr8(kHudFlag, 0x5A);
        wr32(kScreen, 6);
        // On screen 6 a stamp more than 300 ms old turns the rings off, so it has to start level
        // with the clock.
        mk_hud_drawn_ms = now();
        coop_first_char = guest_ram(0x1000);  // the difference probe reads 4096 bytes
        take_by_hand(0, plant_character(character_plan{}));
        coop_rec_addr = guest_ram(0x400);
        coop_p2_t0 = kTakeOver;
        coop_p2rec_ok = 1;
    }
    // Player 1's record address is a plain variable that a test can zero. Player 2's belongs to
    // the mirrored copy, which the rings use once coop_p2rec_ok is set.
    static uint32_t record(int p) { return p == 0 ? coop_rec_addr : coop_p2rec_va(); }
    // Time left above zero selects the Perfect state, and the meter then no longer decides fill or
    // colour. The default zeros also end a Perfect state that was set earlier in the same test.
    static void set_record(int p, float meter, float left = 0, float duration = 0) {
        wrf(record(p) + 0x04, meter);
        wrf(record(p) + 0x5C, left);
        wrf(record(p) + 0x60, duration);
    }
    // Advances the clock with the HUD drawn, as in play.
    static void later(uint64_t ms) {
        // The clock and the HUD stamp move together here; a test of a HUD that has gone stale
        // moves now() alone.
        now() += ms;
        mk_hud_drawn_ms = now();
    }
    static PictureShot ring(int p) { return take_picture(coop_ring_px[p]); }
    // Every pixel of ring p as the double-precision geometry says, where it
    // can decide; and it decides nearly all of them.
    static testing::AssertionResult looks(int p, const RingLook& look) {
        const PictureShot shot = ring(p);
        int undecided = 0;
        testing::AssertionResult ok = words_match(
            shot, {0, 0, 127, 127},
            [&](int x, int y, uint32_t w) {
                // An empty result means that the pixel lies too near an edge for double precision
                // to say what single precision gives. Such a pixel is counted and passes with
                // whatever word it has.
                const std::optional<uint32_t> e = ring_word(look, x, y);
                undecided += !e;
                return !e || *e == w;
            },
            "the ring's words");
        if (!ok) return ok;
        // Without this limit a geometry that decided nothing would pass every picture. 200 of the
        // 128 x 128 = 16384 pixels is a little over one in a hundred.
        if (undecided > 200) return testing::AssertionFailure() << undecided << " pixels undecided";
        return testing::AssertionSuccess();
    }
    // A clock from `from` on whose pulse and brightened Perfect channels lie
    // clear of whole numbers (so single precision decides as double does).
    static uint32_t clear_clock(uint32_t from) {
        // The search has no upper bound and relies on a clear clock turning up soon. A pulse step
        // is a fortieth, so a pulse whose fortyfold lies within 0.05 of a whole number is passed
        // over.
        for (uint32_t c = from;; c++) {
            const double pulse = ring_pulse(c);
            if (near_integer(pulse * 40, 0.05)) continue;
            bool clear = true;
            // Takes the three low bytes of the colour in turn and leaves out the top one, which is
            // not brightened.
            for (int i = 0; i < 3; i++) clear = clear && lit_channel(kPerfectColour >> (8 * i) & 0xFF, pulse);
            if (clear) return c;
        }
    }
    static uint32_t filled_word(uint32_t colour) {
        // Swaps the outer two colour bytes and sets the top byte to 0xF0, the value of a filled
        // pixel. For example 0xFF5175A7 becomes 0xF0A77551.
        return 0xF0000000u | (colour & 0xFF) << 16 | (colour & 0xFF00) | (colour >> 16 & 0xFF);
    }
};

// An empty ring is still a picture: the first frame draws it, turns the ring on and counts version
// 1. The track word 0x90181818 does not depend on the band.
TEST_F(CoopRings, AMeterOfNoneDrawsTheWholeRingAsTrack) {
    set_record(0, 0.0f);
    set_record(1, 0.0f);
    coop_ring_frame();
    for (int p = 0; p < 2; p++) {
        EXPECT_TRUE(looks(p, {0.0, kBelowGood, 0}));
        EXPECT_EQ(ring(p).at(kTopX, kTopY), 0x90181818u);
        EXPECT_EQ(count_words(ring(p), {0, 0, 127, 127}, filled_word(kBelowGood)), 0);
        EXPECT_EQ(coop_ring_on[p].load(), 1u);
        EXPECT_EQ(coop_ring_ver[p], 1u);
    }
    // Setting the low bit keeps the stamp from ever being zero, at the cost of being one ahead of
    // an even clock: 50000 gives 50001.
    EXPECT_EQ(coop_ring_t.load(), static_cast<uint32_t>(now()) | 1);
}

// Pixels between the two radii may hold anything here, since looks() covers them. The radii are
// widened by 0.01 so that a pixel right on an edge is not held to be transparent.
TEST_F(CoopRings, TheCentreAndTheCornersStayTransparent) {
    set_record(0, kPerfect);
    coop_ring_frame();
    const PictureShot shot = ring(0);
    EXPECT_TRUE(words_match(
        shot, {0, 0, 127, 127},
        [](int x, int y, uint32_t w) {
            const double r = ring_point(x, y).r;
            return (r > 45.35 && r < 63.01) || w == 0;
        },
        "transparent inside 45.36 and beyond 63"));
    EXPECT_EQ(shot.at(63, 63), 0u);
    EXPECT_EQ(shot.at(0, 0), 0u);
    EXPECT_EQ(shot.at(127, 127), 0u);
}

// The fill over the Perfect band, the colour of the band reached (the band
// tests are strict).
struct BandCase {
    float meter;
    // The meter divided by the Perfect band and held to 0 to 1: 1.75 / 4 gives 0.4375, 9 gives 1
    // and -2 gives 0.
    double fill;
    uint32_t colour;
};

TEST_F(CoopRings, TheMeterFillsTheRingInTheColourOfTheBandReached) {
    // A meter equal to a band keeps the colour below it, so 1.5 still looks like 0.5. Even 4.0 and
    // 9.0 stay in the colour above Excellent, because the Perfect colour comes from the time left
    // and not from the meter.
    const BandCase cases[] = {
        {0.5f, 0.125, kBelowGood},         {kGood, kGood / 4.0, kBelowGood},
        {1.75f, 0.4375, kAboveGood},       {kExcellent, kExcellent / 4.0, kAboveGood},
        {3.0f, 0.75, kAboveExcellent},     {kPerfect, 1.0, kAboveExcellent},
        {9.0f, 1.0, kAboveExcellent},      {-2.0f, 0.0, kBelowGood},
    };
    for (const BandCase& c : cases) {
        SCOPED_TRACE(c.meter);
        set_record(0, c.meter);
        later(16);
        coop_ring_frame();
        EXPECT_TRUE(looks(0, {c.fill, c.colour, 0}));
        // With a fill of zero the pixel beside the top is track, so the filled word can be
        // expected only above zero.
        if (c.fill > 0) {
            EXPECT_EQ(ring(0).at(kTopX, kTopY), filled_word(c.colour));
        }
    }
    // Below Good the band's red is its colour's low byte.
    EXPECT_EQ(filled_word(kBelowGood), 0xF0943938u);
}

// The fill is a division by the Perfect band, so a band of zero needs its own answer: no fill,
// rather than an infinity held to a full ring.
TEST_F(CoopRings, APerfectBandOfNoneGivesAnEmptyRing) {
    wrf(0x00175324, 0.0f);
    set_record(0, 3.0f);
    coop_ring_frame();
    EXPECT_TRUE(looks(0, {0.0, kAboveExcellent, 0}));
}

TEST_F(CoopRings, ThePerfectStateShowsTheTimeLeftShrinkingTowardsTheTop) {
    // The brightened colour depends on the clock. It is moved to a clear moment and then left
    // standing, so one pulse value serves for all the pictures below.
    now() = clear_clock(50000);
    const double pulse = ring_pulse(static_cast<uint32_t>(now()));
    set_record(0, 0.0f, 2.0f, 0.0f);  // a duration of none: full
    mk_hud_drawn_ms = now();
    coop_ring_frame();
    EXPECT_TRUE(looks(0, {1.0, kPerfectColour, pulse}));
    for (double fill : {0.75, 0.5, 0.25}) {
        SCOPED_TRACE(fill);
        // The meter stays at zero, so the fill can come only from time left over duration: 6 of 8
        // gives 0.75, 4 of 8 gives 0.5 and 2 of 8 gives 0.25.
        set_record(0, 0.0f, static_cast<float>(8.0 * fill), 8.0f);
        coop_ring_frame();
        EXPECT_TRUE(looks(0, {fill, kPerfectColour, pulse}));
        // Left of the top stays track, right of it stays filled.
        EXPECT_EQ(ring(0).at(63, kTopY) >> 24, 0x90u);
        // 0xF0 in the top byte marks a filled pixel and 0x90 a track pixel, whatever the pulse
        // does to the colour.
        EXPECT_EQ(ring(0).at(kTopX, kTopY) >> 24, 0xF0u);
    }
}

TEST_F(CoopRings, ARedrawExactlyWhenAFillStepChanges) {
    // Fill steps of 1/240: 10.5 and 10.9 share a step, 11.2 does not.
    set_record(0, kPerfect * 10.5f / 240);
    // The step is the whole part of fill times 240. The meter of 0.175 gives 10.5 and so step 10,
    // and the first frame always counts as a redraw.
    coop_ring_frame();
    ASSERT_EQ(coop_ring_ver[0], 1u);
    const uint32_t first = ring(0).version;
    later(16);
    set_record(0, kPerfect * 10.9f / 240);
    coop_ring_frame();
    EXPECT_EQ(coop_ring_ver[0], 1u);
    // The version kept with the picture must stand still along with the counter, since it tells a
    // reader of the picture that there are new pixels.
    EXPECT_EQ(ring(0).version, first);
    later(16);
    set_record(0, kPerfect * 11.2f / 240);
    coop_ring_frame();
    EXPECT_EQ(coop_ring_ver[0], 2u);
    EXPECT_EQ(ring(0).version, 2u);
    // The same step in another band is another picture.
    later(16);
    // Lowering Good to zero puts the unchanged meter of about 0.187 above it. The fill stays in
    // step 11 and the colour alone forces the redraw.
    wrf(0x00171084, 0.0f);
    coop_ring_frame();
    EXPECT_EQ(coop_ring_ver[0], 3u);
}

TEST_F(CoopRings, ARedrawExactlyWhenAPulseStepChanges) {
    now() = clear_clock(50000);
    set_record(0, 0.0f, 5.0f, 10.0f);
    mk_hud_drawn_ms = now();
    coop_ring_frame();
    ASSERT_EQ(coop_ring_ver[0], 1u);
    // Time left and duration stay at 5 of 10 throughout, so the fill step is fixed and a new
    // version can come only from the pulse.
    for (int i = 0; i < 800; i++) {
        const double was = ring_pulse(static_cast<uint32_t>(now())) * 40;
        later(1);
        const double is = ring_pulse(static_cast<uint32_t>(now())) * 40;
        const uint32_t ver = coop_ring_ver[0];
        coop_ring_frame();
        // The frame has already run when an undecided moment is skipped, so the counter read at
        // the next millisecond is still the right base.
        if (near_integer(was, 0.01) || near_integer(is, 0.01)) continue;  // too near a step to say
        const bool changed = static_cast<int>(was) != static_cast<int>(is);
        EXPECT_EQ(coop_ring_ver[0], ver + (changed ? 1 : 0)) << "at " << now();
    }
    // A pulse period passes through every step twice.
    EXPECT_GE(coop_ring_ver[0], 37u);
}

TEST_F(CoopRings, OnThePlayScreenTheRingsGoOffOnceTheHudIsGoneFor301Ms) {
    set_record(0, 1.0f);
    set_record(1, 1.0f);
    coop_ring_frame();
    // The clock moves without the HUD stamp: an age of 300 ms still counts as drawn, and 301 ms
    // does not.
    now() += 300;
    coop_ring_frame();
    EXPECT_EQ(coop_ring_on[0].load(), 1u);
    EXPECT_EQ(coop_ring_on[1].load(), 1u);
    const uint32_t kept = coop_ring_t.load();
    EXPECT_EQ(kept, static_cast<uint32_t>(now()) | 1);
    now() += 1;
    coop_ring_frame();
    EXPECT_EQ(coop_ring_on[0].load(), 0u);
    EXPECT_EQ(coop_ring_on[1].load(), 0u);
    EXPECT_EQ(coop_ring_t.load(), kept);
    // Another screen counts as visible.
    wr32(kScreen, 5);
    coop_ring_frame();
    EXPECT_EQ(coop_ring_on[0].load(), 1u);
}

// Each case starts from a state in which both rings were just seen on, so going off can be put
// down to the one condition applied. later() keeps the HUD fresh, which rules out the 300 ms limit
// as the cause.
TEST_F(CoopRings, EachConditionAloneTurnsBothRingsOff) {
    const uint32_t player2 = coop_p2, player1_record = coop_rec_addr;
    // Restores everything that the cases below change. A new case that touches another variable
    // has to be undone here as well, or it would leak into the cases after it.
    auto all_on = [&] {
        set_switch("MK_COOP_RING", "1");
        set_switch("MK_COOP_NORING", nullptr);
        set_coop_mode(3);
        coop_p2 = player2;
        coop_depth = 0;
        coop_rec_addr = player1_record;
        wr8(kHudFlag, 0x5A);
    };
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"MK_COOP_RING unset", [&] { set_switch("MK_COOP_RING", nullptr); }},
        {"MK_COOP_NORING", [&] { set_switch("MK_COOP_NORING", "1"); }},
        {"mode 1", [&] { set_coop_mode(1); }},
        {"mode 2", [&] { set_coop_mode(2); }},
        {"a character below 0x10000", [&] { coop_p2 = 0xFFFF; }},
        {"a context live", [&] { coop_depth = 0x01; }},
        {"no record", [&] { coop_rec_addr = 0; }},
        {"no HUD set up", [&] { wr8(kHudFlag, 0); }},
    };
    set_record(0, 1.0f);
    set_record(1, 1.0f);
    for (const auto& [what, apply] : cases) {
        SCOPED_TRACE(what);
        all_on();
        later(16);
        coop_ring_frame();
        ASSERT_EQ(coop_ring_on[0].load() + coop_ring_on[1].load(), 2u);
        apply();
        later(16);
        coop_ring_frame();
        EXPECT_EQ(coop_ring_on[0].load(), 0u);
        EXPECT_EQ(coop_ring_on[1].load(), 0u);
    }
    // The first character that counts, and every context bit but bit 0.
    all_on();
    coop_p2 = 0x10000;
    coop_depth = 0xFE;
    // Any nonzero byte counts as set up, 1 as well as the fixture's 0x5A.
    wr8(kHudFlag, 1);
    coop_ring_frame();
    EXPECT_EQ(coop_ring_on[0].load(), 1u);
}

TEST_F(CoopRings, PlayerTwosRingWaitsForHisMirroredRecord) {
    coop_p2rec_ok = 0;
    set_record(0, 1.0f);
    coop_ring_frame();
    EXPECT_EQ(coop_ring_on[0].load(), 1u);
    EXPECT_EQ(coop_ring_on[1].load(), 0u);
    // Not even an empty picture is drawn while the record is missing, so nothing stale can be
    // shown when the ring comes on.
    EXPECT_FALSE(ring(1).taken);
    coop_p2rec_ok = 1;
    set_record(1, 3.0f);
    coop_ring_frame();
    EXPECT_EQ(coop_ring_on[1].load(), 1u);
    EXPECT_TRUE(looks(1, {0.75, kAboveExcellent, 0}));
}

TEST_F(CoopRings, ANewLevelHidesTheRingsAndKeepsTheirPictures) {
    set_record(0, 1.0f);
    set_record(1, 0.0f);
    coop_ring_frame();
    // The level reset drops the character and the record, so both are remembered here and put back
    // below as a take-over in the new level would do.
    const uint32_t player2 = coop_p2, player1_record = coop_rec_addr;
    coop_level_reset();
    EXPECT_EQ(coop_ring_on[0].load(), 0u);
    EXPECT_EQ(coop_ring_on[1].load(), 0u);
    EXPECT_TRUE(ring(0).taken);
    // The same rings in the new level are not drawn again.
    take_by_hand(0, player2);
    coop_rec_addr = player1_record;
    coop_p2rec_ok = 1;
    set_record(1, 0.0f);
    later(16);
    coop_ring_frame();
    EXPECT_EQ(coop_ring_on[0].load() + coop_ring_on[1].load(), 2u);
    // The kept picture still matches band, fill step and pulse step, so the version stays at 1
    // although the ring went off and on again.
    EXPECT_EQ(coop_ring_ver[0], 1u);
    EXPECT_EQ(coop_ring_ver[1], 1u);
}

TEST_F(CoopRings, TheOverlayHookIsInstalledWhenEmptyAndShowsBothRings) {
    set_record(0, 1.0f);
    set_record(1, 2.0f);
    xbox_overlay_fn other = [](xbox_overlay_item*, int) { return 0; };
    // A hook that someone else has set is left in place; the rings install theirs only into an
    // empty word.
    vavodo_hook_set(mk_ovl_extra, other);
    coop_ring_frame();
    EXPECT_EQ(vavodo_hook_get(mk_ovl_extra), other);
    vavodo_hook_set(mk_ovl_extra, static_cast<xbox_overlay_fn>(nullptr));
    coop_ring_frame();
    ASSERT_EQ(vavodo_hook_get(mk_ovl_extra), &coop_overlay);
    // An even clock makes the stamp now + 1, so its age comes out as -1, which as an unsigned
    // number would look very old. The overlay must still return both items.
    ASSERT_EQ(now() % 2, 0u);  // the stamp one past the clock is fresh
    xbox_overlay_item items[4] = {};
    ASSERT_EQ(coop_overlay(items, 4), 2);
    // The offset and the high bit differ per player, so the two rings cannot give the same change
    // value at small versions. Version 1 gives 9101 for player 1 and 109101 for player 2, before
    // the bit is set.
    EXPECT_EQ(items[0].change, (coop_ring_ver[0] + 9100) | 0x80000000u);
    EXPECT_EQ(items[1].change, (coop_ring_ver[1] + 109100) | 0x40000000u);
    // Items are placed by their left edge, hence centre minus the default radius of 25. The
    // centres mirror each other on a screen 640 wide: 81.9 + 558.1 = 640.
    const float left[2] = {81.9f - 25.0f, 558.1f - 25.0f};  // centres 81.9 and 558.1 without setting 27
    for (int p = 0; p < 2; p++) {
        EXPECT_EQ(items[p].x, left[p]);
        EXPECT_EQ(items[p].y, 373.0f);
        EXPECT_EQ(items[p].shown_w, 50.0f);
        EXPECT_EQ(items[p].shown_h, 50.0f);
        EXPECT_EQ(item_picture(items[p]).words, ring(p).words);
    }
}

TEST_F(CoopRings, RingsOffLeaveTheHookAlone) {
    set_switch("MK_COOP_RING", nullptr);
    coop_ring_frame();
    EXPECT_EQ(vavodo_hook_get(mk_ovl_extra), nullptr);
}

// Bands and placement wait for the HUD to be set up, and are then taken once. The first frame
// therefore leaves the radius at 25, and the later change to 40 has no effect.
TEST_F(CoopRings, TheBandsAreLoggedAndThePlacementReadOncePerSlot) {
    set_switch("MK_COOP_RINGR", "31.5");
    set_switch("MK_COOP_RINGY", "377");
    wr8(kHudFlag, 0);
    {
        LogLines log;
        coop_ring_frame();
        EXPECT_EQ(count_of(log.text(), "[COOPRING] rating bands"), 0u);
    }
    EXPECT_EQ(coop_ring_r.load(), 25.0f);
    wr8(kHudFlag, 1);
    LogLines log;
    coop_ring_frame();
    set_switch("MK_COOP_RINGR", "40");
    coop_ring_frame();
    // One decimal is printed, so the Excellent band of 2.75 appears as 2.8.
    EXPECT_EQ(count_of(log.text(), "[COOPRING] rating bands on +4: Good 1.5 Excellent 2.8 Perfect 4.0\n"), 1u);
    EXPECT_EQ(coop_ring_r.load(), 31.5f);
    EXPECT_EQ(coop_ring_y.load(), 377.0f);
}

TEST_F(CoopRings, TheTestSwitchPushesEachMeterToPerfectOnceAtItsDelay) {
    set_switch("MK_COOP_TESTPERFECT", "1000,3000");
    // One millisecond short of player 1's delay, counted from the take-over and not from the start
    // of the test.
    now() = kTakeOver + 999;
    mk_hud_drawn_ms = now();
    LogLines log;
    coop_ring_frame();
    EXPECT_EQ(rdf(coop_rec_addr + 4), 0.0f);
    later(1);
    coop_ring_frame();
    EXPECT_EQ(rdf(coop_rec_addr + 4), 4.5f);
    float p2 = 0;
    // Player 2's meter is read from the co-op's own memory rather than guest memory, so it is
    // copied out as bytes.
    std::memcpy(&p2, coop_s2 + 1028, 4);
    EXPECT_EQ(p2, 0.0f);
    // Pulls the meter back down so that a second push would show as 4.5 again.
    wrf(coop_rec_addr + 4, 1.0f);
    later(2000);
    coop_ring_frame();
    std::memcpy(&p2, coop_s2 + 1028, 4);
    EXPECT_EQ(p2, 4.5f);
    EXPECT_EQ(rdf(coop_rec_addr + 4), 1.0f);  // once
    later(5000);
    coop_ring_frame();
    EXPECT_EQ(count_of(log.text(), "[COOPRING] test: player 1's meter set to 4.5\n"), 1u);
    EXPECT_EQ(count_of(log.text(), "[COOPRING] test: player 2's meter set to 4.5\n"), 1u);
}

// A delay that passes while the rings are off is not lost: the push comes with the first frame on
// which they are on.
TEST_F(CoopRings, TheTestSwitchWithOneDelayActsForBothAndWaitsForTheRings) {
    set_switch("MK_COOP_TESTPERFECT", "500");
    now() = kTakeOver + 500;
    wr8(kHudFlag, 0);
    coop_ring_frame();
    EXPECT_EQ(rdf(coop_rec_addr + 4), 0.0f);
    wr8(kHudFlag, 1);
    mk_hud_drawn_ms = now();
    coop_ring_frame();
    float p2 = 0;
    std::memcpy(&p2, coop_s2 + 1028, 4);
    EXPECT_EQ(rdf(coop_rec_addr + 4), 4.5f);
    EXPECT_EQ(p2, 4.5f);
}

// Three lines come out: the first meter above zero, the same meter 1001 ms later (1000 is not
// enough), and the start of the Perfect state, which does not wait for the second to pass. Player
// 2's meter stays at zero, so he gets no line.
TEST_F(CoopRings, TheRingReportFollowsThePerfectStateAndAtMostOnceASecond) {
    set_switch("MK_COOP_RINGLOG", "1");
    LogLines log;
    set_record(0, 0.0f);
    coop_ring_frame();  // nothing to tell
    set_record(0, 2.0f);
    coop_ring_frame();  // the first with a meter
    later(1000);
    coop_ring_frame();
    later(1);
    coop_ring_frame();
    set_record(0, 0.0f, 3.0f, 6.0f);
    coop_ring_frame();  // the Perfect state came
    const std::string& text = log.text();
    EXPECT_EQ(count_of(text, "[COOPRING] P1 t "), 3u);
    EXPECT_EQ(count_of(text, "[COOPRING] P1 t 9999: meter 2.00 of 4.0, Perfect 0.00 of 0.00 -> ring 0.50 \n"), 1u);
    EXPECT_EQ(count_of(text, ": meter 0.00 of 4.0, Perfect 3.00 of 6.00 -> ring 0.50 PERFECT\n"), 1u);
    EXPECT_EQ(count_of(text, "[COOPRING] P2 t "), 0u);
}

TEST_F(CoopRings, TheGlowProbeListsTwelveHudItemsEvery1501Ms) {
    set_switch("MK_GLOWPROBE", "1");
    set_switch("MK_COOP_RING", nullptr);  // whether the rings are on or not
    // The items lie 220 bytes apart, and index 11 is the last of the twelve, so this also checks
    // the end of the walk.
    const uint32_t item = 0x004A3D80 + 11 * 220;
    wr8(item + 0x24, 7);
    wr32(item + 0x08, static_cast<uint32_t>(-3));
    wr32(item + 0x20, 0xAB12CD34);
    wr32(item + 0xB8, 0x80001000);
    wr32(item + 0x28, 0xFEEDF00D);
    LogLines log;
    coop_ring_frame();
    later(1500);
    coop_ring_frame();
    later(1);
    coop_ring_frame();
    const std::string& text = log.text();
    // Two listings of twelve: one at once and one after 1501 ms, with nothing at 1500.
    EXPECT_EQ(count_of(text, "[GLOW] t "), 24u);
    EXPECT_EQ(count_of(text, "[GLOW] t 9999 el 11 shown 7 xywh -3 0 0 0 col AB12CD34 tex 80001000 +18 0 +1C 0 "
                             "+28 FEEDF00D\n"),
              1u);
}

// With a moment of 2000 the snapshot is taken 300 ms before it, at 1700, and the comparison 1500
// ms after it, at 3500. The 1.0 written before the snapshot must not appear, so the old value
// reported is 2.0.
TEST_F(CoopRings, ThePerfectProbeComparesPlayerOnesCharacterAroundItsMoment) {
    set_switch("MK_PERFDIFF", "2000");
    const uint32_t c = coop_first_char;
    wrf(c + 0x10, 1.0f);
    now() = kTakeOver + 1699;
    {
        LogLines log;
        coop_ring_frame();  // too early for the snapshot
        wrf(c + 0x10, 2.0f);
        now() += 1;
        coop_ring_frame();  // snapshot
        wrf(c + 0x10, 3.0f);
        // The last word of the 4096 bytes. As a float 7 is far too small to show in three
        // decimals, so both numbers print as 0.000.
        wr32(c + 0xFFC, 7);
        now() = kTakeOver + 3499;
        coop_ring_frame();
        EXPECT_EQ(count_of(log.text(), "[PERFDIFF]"), 0u);
    }
    LogLines log;
    now() += 1;
    coop_ring_frame();
    now() += 5000;
    coop_ring_frame();  // once
    const std::string& text = log.text();
    EXPECT_EQ(count_of(text, "[PERFDIFF]"), 2u);
    EXPECT_EQ(count_of(text, "[PERFDIFF] +010 40000000 -> 40400000 (2.000 -> 3.000)\n"), 1u);
    EXPECT_EQ(count_of(text, "[PERFDIFF] +FFC 00000000 -> 00000007 (0.000 -> 0.000)\n"), 1u);
}

TEST_F(CoopRings, ThePerfectProbeStopsAt200Lines) {
    set_switch("MK_PERFDIFF", "100");  // below 300: the snapshot at once
    LogLines log;
    now() = kTakeOver;
    coop_ring_frame();
    // Gives 1024 changed words, far more than the limit, so the count of 200 below comes from the
    // limit and not from a lack of differences.
    for (uint32_t i = 0; i < 1024; i++) wr32(coop_first_char + 4 * i, i + 1);
    now() += 1600;
    coop_ring_frame();
    EXPECT_EQ(count_of(log.text(), "[PERFDIFF]"), 200u);
}

}  // namespace VAVODO_TEST_FILE
