// Player 2's gauge, meter, Perfect glow and popups on the right: the gauge
// copies mirrored and filled from his record, the ring and the meter pieces
// from his meter set, the glow lent through a slot of its own, the name and
// rating popups shown on his side while they are his (the game's hidden for
// the frame and given back by the post pass), and the frame dumps and probe
// lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "coop_hud_test.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop_hud/coop_hud.h"
#include "mods/coop_hud/hud_model.h"
#include "mods/coop_hud/hud_pass.h"
#include "mods/coop_hud/meters.h"
#include "mods/fixes/upgrade_names.h"
#include "runtime/guest_memory.h"
#include "support/fake_fn.h"
#include "support/log_lines.h"
#include "window/present_request.h"

namespace VAVODO_TEST_FILE {
using namespace vavodo_test;
using E = app::MenuElement;

constexpr float kFull = 120.0f;  // the gauge's height, planted (not the game's own)
// Byte offset within an item, used alike for the game's ring, the ring of player 2's meter set and
// his copy.
constexpr uint32_t kRingAngle = 0xD4;

// Player 2's items live in a block of copies: gauge items 0 to 5 go to block items 5 to 10, the
// rating popup's items 10 and 14 to 11 and 12, and the name in item 15 to 15. Meter pieces 1 to 4
// go to block items 16 to 19.
class P2Gauge : public CoopHudTest {
protected:
    void SetUp() override {
        CoopHudTest::SetUp();
        coop_el_block();
        wrf(app::Hud::kExperienceBarLength, kFull);
        // Taking the pending frame dump clears it, so a test starts with none and leaves none to
        // the next.
        char dropped[300];
        present_dump_take(dropped, sizeof dropped);
    }
    void TearDown() override {
        char dropped[300];
        present_dump_take(dropped, sizeof dropped);
        CoopHudTest::TearDown();
    }
    static uint32_t block(uint32_t i) { return coop_el(i); }
    static uint32_t gauge(uint32_t k) { return HudModel::gauge_item(k); }
    // Read as signed: a mirrored copy has a negative width, running left from its x.
    static int32_t x_of(uint32_t at) { return item_i32(at, E::kX); }
    static int32_t w_of(uint32_t at) { return item_i32(at, E::kW); }
    static uint8_t on(uint32_t at) { return rd8(at + E::kOn); }
    static void set_on(uint32_t at, uint8_t v) { wr8(at + E::kOn, v); }
    static void set_xw(uint32_t at, int32_t x, int32_t w) {
        wr32(at + E::kX, static_cast<uint32_t>(x));
        wr32(at + E::kW, static_cast<uint32_t>(w));
    }
    // His record copy at level 9 and above: the fill is points % 10000.
    uint32_t plant_record(int32_t points, int32_t level = 9, float extra = 0.0f, float perfect = 0.0f) {
        // The memory is taken once and kept, so planting again within a test overwrites the same
        // record.
        if (!coop_p2rec_mem_[0]) coop_p2rec_mem_[0] = guest_ram(kRecordBlockBytes);
        const uint32_t rec = coop_p2rec_mem_[0];
        wr32(rec + 0x6C, static_cast<uint32_t>(points));
        wr32(rec + 0x78, static_cast<uint32_t>(level));
        wrf(rec + 0x90, extra);
        wrf(rec + 0x5C, perfect);
        // Planting also marks the record as valid, so a case without a record must clear this
        // after the call.
        coop_p2rec_ok = 1;
        return rec;
    }
    // A UTF-16 text in guest RAM.
    uint32_t plant_text(const char* text) {
        // The 256 bytes hold 127 letters and a closing zero. Each letter goes through uint8_t, so
        // one above 0x7F is not sign-extended.
        const uint32_t at = guest_ram(256);
        for (uint32_t i = 0; text[i]; i++) wr16(at + 2 * i, static_cast<uint8_t>(text[i]));
        return at;
    }
    // Meter item j (0 the ring) of player 2's set.
    static void set_meter(uint32_t j, uint32_t offset, uint32_t v) {
        // His meter set is an array of the program itself and not guest memory, hence memcpy
        // instead of wr32.
        std::memcpy(coop_gm_p2a + HudModel::kItemBytes * j + offset, &v, 4);
    }
    static void set_meter_on(uint32_t j, uint8_t v) { coop_gm_p2a[HudModel::kItemBytes * j + E::kOn] = v; }
    // Texts the extra heroes patch for player 2's hero: hero 4's upgrade-name
    // places whose game text (kept when found) is `kept`; none for an empty list.
    static void upgrade_places(std::initializer_list<uint32_t> places, const char* kept = "Halvard's Dash") {
        // The table is emptied first, so places from an earlier case do not pile up; an empty list
        // just clears it.
        upgrade_names_reset();
        for (uint32_t at : places) {
            s_upn_at[s_upn_n] = at;
            s_upn_len[s_upn_n] = static_cast<uint32_t>(std::strlen(kept));
            // The kept text includes its closing zero, while the length stored above does not.
            s_upn_orig[s_upn_n].assign(kept, kept + std::strlen(kept) + 1);
            s_upn_now[s_upn_n] = s_upn_orig[s_upn_n];
            s_upn_n++;
        }
    }
    // The UTF-16 text at `at` (low bytes).
    static std::string text_of(uint32_t at) {
        std::string s;
        // Address 0 gives an empty string, and the count stops at 300 letters if no zero is found.
        for (uint32_t i = 0; at && i < 300 && rd16(at + 2 * i); i++) s.push_back(static_cast<char>(rd16(at + 2 * i)));
        return s;
    }
    static std::string dump_pending() { return present_dump_pending_for_tests(); }
    // One drawn frame's share of the pass: this step, then the post giving back.
    static void frame() {
        // The step hides the game's popups and borrows HUD lists; the post pass undoes both, so
        // the next frame starts from the game's own state.
        coop_hud_p2_gauge();
        mk_coop_hud_post();
    }
};

// --- the gauge ---------------------------------------------------------------------

TEST_F(P2Gauge, WithoutHisRecordTheGaugeIsMirroredButHiddenWithAnEmptyFill) {
    // A record that is not valid hides the copies, but they are still placed, sized and given
    // their pictures.
    coop_p2rec_ok = 0;
    coop_hud_p2_gauge();
    // Gauge items k at x 30 + 12k, 10 wide: 1, 2 and 5 by position, the rest mirrored.
    const int32_t x[6] = {610, 588, 576, 574, 562, 564}, w[6] = {-10, 10, 10, -10, -10, 10};
    for (uint32_t k = 0; k < 6; k++) {
        SCOPED_TRACE(k);
        // A copy mirrored by position keeps its width: item 1 at 42 goes to 640 - (42 + 10) = 588.
        // The others start at 640 - x with the width negated: item 0 goes to 610 with width -10.
        EXPECT_EQ(x_of(block(5 + k)), x[k]);
        EXPECT_EQ(w_of(block(5 + k)), w[k]);
        EXPECT_EQ(rd32(block(5 + k) + E::kPicture), rd32(gauge(k) + E::kPicture));
        EXPECT_EQ(on(block(5 + k)), 0);
    }
    // The fill stands on y 405 and grows upwards, so a height of 0 leaves its y at 405.
    EXPECT_EQ(item_i32(block(6), E::kY), 405);
    EXPECT_EQ(item_i32(block(6), E::kH), 0);
}

TEST_F(P2Gauge, HisFillComesFromHisRecordClampedToTheLevelsSpan) {
    struct Case {
        int32_t points, level;
        float extra;
        int32_t fill;
    };
    const Case cases[] = {
        {12500, 9, 0.9f, 30},   // 2500 of 10000; the float's fraction cut
        {19999, 12, 0.0f, 120}, // 9999: rounded up to the full height
        {10000, 9, 5.7f, 0},    // 5 points: 0.06 rounds to nothing
        {-2500, 9, 0.0f, 0},    // a negative remainder counts as none
        {2000, 3, 0.0f, 60},    // 1000 of 2000 into levels from 1000 to 3000
        {5000, 3, 0.0f, 120},   // past the next level: a full gauge
        {500, 3, 0.0f, 0},      // below the level's start: empty
    };
    // Below level 9 the span comes from the game: the first function answers where the level
    // starts, the second where the next one does. At 2000 points, (2000 - 1000) / (3000 - 1000) of
    // 120 is 60.
    FakeFn start(0x0009D6D0, 0), next(0x0009D6A0, 0);
    start.returns_eax(1000);
    next.returns_eax(3000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.points);
        plant_record(c.points, c.level, c.extra);
        coop_hud_p2_gauge();
        EXPECT_EQ(item_i32(block(6), E::kH), c.fill);
        // The bottom edge stays put: a fill of 30 has its top at 375.
        EXPECT_EQ(item_i32(block(6), E::kY), 405 - c.fill);
    }
}

TEST_F(P2Gauge, CopiesShowWithTheirSourcesExceptTheBarWhichNeverShows) {
    plant_record(12500);
    // Copy 3 follows its source and goes off, whereas copy 2, the bar, is off in any case.
    set_on(gauge(3), 0);
    coop_hud_p2_gauge();
    const uint8_t expected[6] = {1, 1, 0, 0, 1, 1};
    for (uint32_t k = 0; k < 6; k++) EXPECT_EQ(on(block(5 + k)), expected[k]) << k;
}

TEST_F(P2Gauge, TheRingKeepsItsOffsetFromTheMirroredAnchorAndTakesHisAngle) {
    struct Case {
        bool p1ring;
        int32_t meter_ok, w4;
        int32_t x;
        uint32_t angle;
    };
    const Case cases[] = {
        {false, 1, 10, 564, 0x40490FDBu},  // 90 - 2 * (78 + 5) + 640
        {false, 0, 10, 564, 0u},           // without his meter: no angle
        {false, 1, -7, 580, 0x40490FDBu},  // the half cut toward 0: -3
        {false, 1, 11, 564, 0x40490FDBu},
        {true, 1, 10, 540, 0x11111111u},   // mirrored like the rest, the game's angle
    };
    plant_record(12500);
    // The game's ring and his meter ring get different angles, so the copy shows which of the two
    // it took.
    wr32(gauge(5) + kRingAngle, 0x11111111u);
    set_meter(0, kRingAngle, 0x40490FDBu);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.w4 * 10 + c.meter_ok + 100 * c.p1ring);
        // The switch works by being set: even the value "0" turns it on.
        set_switch("MK_COOP_P1RING", c.p1ring ? "0" : nullptr);
        coop_p2_meter_ok = c.meter_ok;
        // The ring moves by 640 - 2 * (anchor x + half its width). With width -7 the half is -3,
        // so 90 - 2 * 75 + 640 = 580. With the switch on, the ring is mirrored by position
        // instead: 640 - (90 + 10) = 540.
        set_xw(gauge(4), 78, c.w4);
        coop_hud_p2_gauge();
        EXPECT_EQ(x_of(block(10)), c.x);
        EXPECT_EQ(rd32(block(10) + kRingAngle), c.angle);
    }
}

TEST_F(P2Gauge, HisMeterPiecesFollowTheRingAndShowOnlyWithEveryGateUp) {
    struct Case {
        const char* name;
        int32_t meter_ok;
        uint32_t rec_ok;
        uint8_t anchor;
        bool shown;
    };
    const Case cases[] = {
        {"all up", 1, 1, 1, true},
        {"no meter", 0, 1, 1, false},
        {"no record", 1, 0, 1, false},
        {"anchor hidden", 1, 1, 0, false},
    };
    for (uint32_t j = 1; j < 5; j++) {
        set_meter(j, E::kX, 100 + 10 * j);
        set_meter(j, E::kW, 8);
        set_meter(j, E::kColour, 0xFF000000u | j);
        // Piece 3 is off in his own set, so it must stay hidden even when the other conditions are
        // met.
        set_meter_on(j, j == 3 ? 0 : 1);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        plant_record(12500);
        // These come after plant_record, which has just marked the record as valid.
        coop_p2rec_ok = c.rec_ok;
        coop_p2_meter_ok = c.meter_ok;
        set_on(gauge(4), c.anchor);
        coop_hud_p2_gauge();
        // Piece 16 moves with the ring (564 - 90); 17 to 19 are mirrored.
        EXPECT_EQ(x_of(block(16)), 110 + 474);
        EXPECT_EQ(w_of(block(16)), 8);
        for (uint32_t j = 2; j < 5; j++) {
            // The places, widths and colours are expected in every case; a closed gate changes
            // nothing but the on flag.
            EXPECT_EQ(x_of(block(15 + j)), 640 - (100 + 10 * static_cast<int32_t>(j))) << j;
            EXPECT_EQ(w_of(block(15 + j)), -8) << j;
        }
        for (uint32_t j = 1; j < 5; j++) {
            EXPECT_EQ(rd32(block(15 + j) + E::kColour), 0xFF000000u | j) << j;
            EXPECT_EQ(on(block(15 + j)), c.shown && j != 3 ? 1 : 0) << j;
        }
    }
}

TEST_F(P2Gauge, TheFixedSixteenItemBlockGetsNoMeterPieces) {
    // With no block in memory, the next request picks one anew, and the check below makes sure it
    // is the fixed one.
    coop_el_mem = 0;
    set_switch("MK_COOP_OLDELMEM", "");
    ASSERT_EQ(coop_el_block(), HudModel::kFixedBlock);
    const uint32_t after = HudModel::kFixedBlock + HudModel::kFixedBytes;
    // The fixed block ends after item 15, so pieces 16 to 19 would land in these four items. The
    // pattern shows any write there.
    for (uint32_t at = 0; at < 4 * HudModel::kItemBytes; at += 4) wr32(after + at, 0xA5A5A5A5u);
    plant_record(12500);
    coop_p2_meter_ok = 1;
    // With meter and pieces on, the size of the block is what keeps them from being written.
    for (uint32_t j = 1; j < 5; j++) set_meter_on(j, 1);
    coop_hud_p2_gauge();
    for (uint32_t at = 0; at < 4 * HudModel::kItemBytes; at += 4) ASSERT_EQ(rd32(after + at), 0xA5A5A5A5u) << at;
    EXPECT_EQ(on(block(10)), 1);  // the gauge itself is there
}

// --- the Perfect glow -----------------------------------------------------------

TEST_F(P2Gauge, ThePerfectGlowIsLentFromList20WithTheMirroredGlowsAndGivenBack) {
    plant_record(12500, 9, 0.0f, 0.25f);
    now() = 0;  // sin 0: alpha 70
    LogLines log;
    coop_hud_p2_gauge();
    // Glow items 7 to 9 are copied into a table of their own, which HUD list 20 shows for the
    // frame.
    ASSERT_EQ(coop_glow_slot.list, 20);
    const uint32_t table = hud_list_table(20);
    EXPECT_EQ(hud_list_count(20), 3u);
    EXPECT_TRUE(hud_list_on(20));
    for (uint32_t k = 0; k < 3; k++) {
        const uint32_t glow = hud_item(table, k), from = gauge(7 + k);
        EXPECT_EQ(x_of(glow), 640 - x_of(from)) << k;
        EXPECT_EQ(w_of(glow), -10) << k;
        // The low three bytes keep the source's colour, and the top byte becomes the pulse's alpha
        // of 70.
        EXPECT_EQ(rd32(glow + E::kColour), (rd32(from + E::kColour) & 0x00FFFFFFu) | (70u << 24)) << k;
        EXPECT_EQ(on(glow), 1) << k;
        EXPECT_EQ(rd32(glow + E::kPicture), rd32(from + E::kPicture)) << k;
    }
    EXPECT_TRUE(log.has("[COOPGLOW] player 2's Perfect glow through HUD slot 20\n"));
    const app::HudComponent& list20 = app::Hud::kGroups[20];
    mk_coop_hud_post();
    EXPECT_EQ(coop_glow_slot.list, -1);
    // Giving back means three things: the list points at its own table again, has its own count,
    // and is off.
    EXPECT_EQ(hud_list_table(20), list20.live);
    EXPECT_EQ(hud_list_count(20), list20.items);
    EXPECT_FALSE(hud_list_on(20));
}

TEST_F(P2Gauge, TheGlowPulsesBetweenAlpha10And130OverTheClock) {
    plant_record(12500, 9, 0.0f, 1.0f);
    int lowest = 255, highest = 0;
    // 700 steps of 1 ms cover a little more than one full pulse.
    for (uint32_t t = 100000; t < 100000 + 700; t++) {  // one period is 698 ms
        now() = t;
        coop_hud_p2_gauge();
        ASSERT_GE(coop_glow_slot.list, 0);
        // Byte 0x23 is the top byte of the colour word, which holds the alpha.
        const int a = rd8(hud_item(hud_list_table(coop_glow_slot.list), 0) + 0x23);
        ASSERT_GE(a, 10) << t;
        ASSERT_LE(a, 130) << t;
        lowest = std::min(lowest, a);
        highest = std::max(highest, a);
        // The post pass does not run in this loop, so the slot is given back by hand before the
        // next lending.
        hud_give_back(coop_glow_slot);
    }
    EXPECT_EQ(lowest, 10);
    // Samples at whole milliseconds need not hit the very top of the curve, so 129 is enough.
    EXPECT_GE(highest, 129);
}

TEST_F(P2Gauge, TheGlowNeedsHisRecordsPerfectValueTheGaugeAndNoMeterOfHisOwn) {
    struct Case {
        const char* name;
        float perfect;
        uint32_t rec_ok;
        int32_t meter_ok;
        uint8_t gauge0;
        bool noglow;
    };
    const Case cases[] = {
        {"not Perfect", 0.0f, 1, 0, 1, false},  {"below 0", -1.0f, 1, 0, 1, false},
        {"no record", 1.0f, 0, 0, 1, false},    {"his meter drawn", 1.0f, 1, 1, 1, false},
        {"gauge hidden", 1.0f, 1, 0, 0, false}, {"switched off", 1.0f, 1, 0, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set_switch("MK_COOP_NOP2GLOW", c.noglow ? "" : nullptr);
        plant_record(12500, 9, 0.0f, c.perfect);
        // Cleared after planting, since plant_record sets it to 1.
        coop_p2rec_ok = c.rec_ok;
        coop_p2_meter_ok = c.meter_ok;
        set_on(gauge(0), c.gauge0);
        coop_hud_p2_gauge();
        EXPECT_EQ(coop_glow_slot.list, -1);
        // The slot is free and no list from 2 up is on, so the glow was not lent through another
        // list either.
        for (int n = 2; n < HudModel::kLists; n++) EXPECT_FALSE(hud_list_on(n)) << n;
    }
}

TEST_F(P2Gauge, TheGlowLineIsWrittenTheFirstThreeTimesPerPlayer) {
    plant_record(12500, 9, 0.0f, 1.0f);
    LogLines log;
    for (int frame = 0; frame < 5; frame++) {
        coop_hud_p2_gauge();
        // Each frame gives the slot back, so all five lend it afresh, yet three lines are written.
        mk_coop_hud_post();
    }
    EXPECT_EQ(count_of(log.text(), "[COOPGLOW]"), 3u);
}

// --- the name popup -----------------------------------------------------------------

class P2GaugeName : public P2Gauge {
protected:
    void SetUp() override {
        P2Gauge::SetUp();
        game_text_ = plant_text("GAMENAME");
        wr32(gauge(15) + E::kText, game_text_);
        coop_p2name_on = 1;
        // The popup counts as his while the game's item still holds this same text address. The
        // text, time, move id and hero together make up a valid popup, and each test changes one
        // part or more.
        coop_p2name_txt = game_text_;
        coop_p2name_t = static_cast<uint32_t>(now());
        coop_p2name_id = 30;
        mk_coop_p2_char_now = "ithvane";
        by_id_ = std::make_unique<FakeFn>(0x0003FA60, 4);
        // An answer of 0 means that no text was found, so the game's own text is shown unless a
        // test sets another answer.
        by_id_->returns_eax(0);
    }
    void TearDown() override {
        // The fake function goes before the base fixture is torn down.
        by_id_.reset();
        P2Gauge::TearDown();
    }
    // The name ids of the three heroes for every move: 0x100 + 16 move + column.
    static void plant_name_ids() {
        // Each move has a row of 16 bytes, with one id per hero in its first three words. The ids
        // differ throughout, so the id asked for reveals both row and column: move 30, column 1
        // gives 0x2E1.
        for (uint32_t move = 0; move < 40; move++)
            for (uint32_t r = 0; r < 3; r++) wr32(app::Hud::kMovePopup + 16 * move + 4 * r, 0x100 + 16 * move + r);
    }
    uint32_t game_text_ = 0;
    std::unique_ptr<FakeFn> by_id_;  // the game's text by id
};

TEST_F(P2GaugeName, HisMoveNameShowsOnHisSideAndTheGamesIsHiddenForTheFrame) {
    plant_name_ids();
    const uint32_t name = plant_text("SHADOWSTEP");
    FakeFn& by_id = *by_id_;
    by_id.returns_eax(name);
    coop_hud_p2_gauge();
    ASSERT_EQ(by_id.count(), 1u);
    // This hero reads column 1 of the row for move 30.
    EXPECT_EQ(by_id.calls[0].arg(0), 0x100u + 16 * 30 + 1);
    EXPECT_EQ(by_id.calls[0].ecx, 0x003A7B44u);
    EXPECT_EQ(by_id.calls[0].ra, 0x000D19A2u);
    EXPECT_EQ(rd32(block(15) + E::kText), name);
    // Ten letters of 15 make 150, so the text starts at 280 and ends at 430, the mirror image of
    // the game's left edge at 210.
    EXPECT_EQ(x_of(block(15)), 640 - 15 * 10 - 210);  // ten letters; the game's x is 210
    EXPECT_EQ(on(block(15)), 1);
    EXPECT_EQ(on(gauge(15)), 0);
    // The first flag tells the post pass that the game's popup was hidden, the second keeps the on
    // value to put back.
    EXPECT_EQ(coop_nm_hid, 1);
    EXPECT_EQ(coop_nm_saved, 1);
    EXPECT_EQ(coop_p2name_on, 1u);
    mk_coop_hud_post();
    EXPECT_EQ(on(gauge(15)), 1);
    EXPECT_EQ(coop_nm_hid, 0);
}

TEST_F(P2GaugeName, APopupReplacedInTheGameEndsHisAtOnce) {
    // The item now points at another text, which ends his popup at once, without the 400 ms grace
    // of a hidden one.
    wr32(gauge(15) + E::kText, plant_text("OTHER"));
    coop_hud_p2_gauge();
    EXPECT_EQ(coop_p2name_on, 0u);
    EXPECT_EQ(on(block(15)), 0);
    EXPECT_EQ(on(gauge(15)), 1);
    EXPECT_EQ(coop_nm_hid, 0);
}

TEST_F(P2GaugeName, AHiddenPopupStaysHisFor400Ms) {
    set_on(gauge(15), 0);
    advance_ms(400);
    coop_hud_p2_gauge();
    EXPECT_EQ(coop_p2name_on, 1u);
    EXPECT_EQ(on(block(15)), 1);
    // The saved value is 0 because the game had hidden its popup itself, so the post pass must not
    // switch it on.
    EXPECT_EQ(coop_nm_saved, 0);
    mk_coop_hud_post();
    // At 401 ms since the stamp his popup ends. The step at 400 ms did not renew the stamp,
    // because the game's popup was hidden.
    advance_ms(1);
    coop_hud_p2_gauge();
    EXPECT_EQ(coop_p2name_on, 0u);
    EXPECT_EQ(on(block(15)), 0);
    EXPECT_EQ(coop_nm_hid, 0);
}

TEST_F(P2GaugeName, TheNameTextByHeroMoveAndHisOwnWording) {
    plant_name_ids();
    const uint32_t looked_up = plant_text("LOOKED"), own = plant_text("OWN");
    // The cases that look a name up each have their own pair of move and hero. The last lookup is
    // kept for such a pair, so repeating one could skip the call that the case counts.
    struct Case {
        const char* name;
        const char* hero;
        const char* patched;  // what the patched text reads
        uint32_t move;
        uint32_t pxname;   // 1: his own wording
        uint32_t found;    // 1: the lookup finds a text, 2: an invalid address, 0: none
        uint32_t answers;  // 1: the extra heroes patch the text (an upgrade name)
        uint32_t asked_id; // 0: no lookup
        uint32_t text;     // 0: the game's, 1 looked up, 2 patched, 3 own
    };
    const Case cases[] = {
        {"caldrin's column", "caldrin", "", 27, 0, 1, 0, 0x100 + 16 * 27 + 0, 1},
        {"borrik's column, patched", "borrik", "Borrik's Dash", 35, 1, 1, 1, 0x100 + 16 * 35 + 2, 2},
        {"not found: the game's patched", "ithvane", "Ithvane' Dash", 30, 1, 0, 1, 0x100 + 16 * 30 + 1, 2},
        {"invalid address", "ithvane", "", 31, 0, 2, 0, 0x100 + 16 * 31 + 1, 0},
        {"move 26: own wording", "ithvane", "", 26, 1, 1, 1, 0, 3},
        {"move 36: patched", "ithvane", "Ithvane' Dash", 36, 0, 1, 1, 0, 2},
        {"no hero: own wording", nullptr, "", 30, 1, 1, 1, 0, 3},
        {"other hero: the game's", "Ithvane", "", 30, 0, 1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeFn& by_id = *by_id_;
        // The fake function is shared by the cases, so its calls are cleared to count each case on
        // its own.
        by_id.calls.clear();
        // An address that is not valid is treated like no text at all: the game's text is shown.
        by_id.returns_eax(c.found == 1 ? looked_up : c.found == 2 ? 0x88000000u : 0u);
        mk_coop_p2_char_now = c.hero;
        coop_p2name_id = c.move;
        // His own wording comes in where no lookup is made: at move 26 and without a hero it wins
        // over a patched text. After a lookup that finds nothing, the game's text is used, patched
        // if there is a patch.
        coop_pxname_b = c.pxname ? own : 0;
        // Both possible sources are patched, so the patched text appears whether the name was
        // looked up or is the game's.
        if (c.answers) upgrade_places({looked_up, game_text_});
        else upgrade_places({});
        coop_p2name_on = 1;
        // The stamp and the flag are renewed for each case, so none depends on how the one before
        // it ended.
        coop_p2name_t = static_cast<uint32_t>(now());
        coop_hud_p2_gauge();
        const uint32_t expected[4] = {game_text_, looked_up, 0, own};
        if (c.text == 2) {
            // Compared by its words, as the patched text has an address of its own; the other
            // sources are compared by address.
            EXPECT_EQ(text_of(rd32(block(15) + E::kText)), c.patched);
        } else {
            EXPECT_EQ(rd32(block(15) + E::kText), expected[c.text]);
        }
        // Moves 27 to 35 ask for a name and 26 and 36 do not. A hero's name must match exactly, so
        // "Ithvane" with a capital asks for nothing. The assertion stops the test before calls[0]
        // is read from an empty list.
        ASSERT_EQ(by_id.count(), c.asked_id ? 1u : 0u);
        if (c.asked_id) {
            EXPECT_EQ(by_id.calls[0].arg(0), c.asked_id);
        }
        mk_coop_hud_post();
    }
    upgrade_names_reset();
}

TEST_F(P2GaugeName, TheLookedUpTextIsKeptForTheSameMoveAndHero) {
    plant_name_ids();
    FakeFn& by_id = *by_id_;
    by_id.returns_eax(plant_text("NAME"));
    frame();
    frame();
    // The second frame uses the kept text. A change of move and then of hero each cost one more
    // lookup.
    EXPECT_EQ(by_id.count(), 1u);
    coop_p2name_id = 31;
    frame();
    mk_coop_p2_char_now = "borrik";
    frame();
    ASSERT_EQ(by_id.count(), 3u);
    EXPECT_EQ(by_id.calls[1].arg(0), 0x100u + 16 * 31 + 1);
    EXPECT_EQ(by_id.calls[2].arg(0), 0x100u + 16 * 31 + 2);
}

TEST_F(P2GaugeName, TheLetterWidthComesFromItsSwitch) {
    // With no hero there is no lookup, so the game's eight letters are measured: 640 - 72 - 210 =
    // 358.
    mk_coop_p2_char_now = nullptr;
    set_switch("MK_COOP_POPCW", "9");
    coop_hud_p2_gauge();
    EXPECT_EQ(x_of(block(15)), 640 - 9 * 8 - 210);  // "GAMENAME"
}

// --- the rating popup -------------------------------------------------------------

class P2GaugePopup : public P2Gauge {
protected:
    void SetUp() override {
        P2Gauge::SetUp();
        word_ = plant_text("GREAT");
        wr32(gauge(14) + E::kText, word_);
        // Item 14 is the word and item 10 its box. The word's place follows from its letters and
        // not from this width of 80.
        set_xw(gauge(14), 100, 80);
        set_xw(gauge(10), 150, 90);
        // As with the name, the popup is his while the game's item holds this text address, and
        // here also until the time given below.
        coop_p2pop_txt = word_;
        coop_p2pop_until = static_cast<uint32_t>(now()) + 2600;
    }
    uint32_t word_ = 0;
};

TEST_F(P2GaugePopup, HisRatingWordEndsWhereTheGamesMirrorImageBegins) {
    coop_hud_p2_gauge();
    EXPECT_EQ(x_of(block(12)), 465);  // 640 - 100 - 5 * 15
    EXPECT_EQ(x_of(block(11)), 400);  // 640 - (150 + 90)
    EXPECT_EQ(on(block(11)), 1);
    EXPECT_EQ(on(block(12)), 1);
    // Both of the game's items are hidden for the frame, and their on values are kept for the post
    // pass.
    EXPECT_EQ(on(gauge(10)), 0);
    EXPECT_EQ(on(gauge(14)), 0);
    EXPECT_EQ(coop_pop_hid, 1);
    EXPECT_EQ(coop_pop_saved[0], 1);
    EXPECT_EQ(coop_pop_saved[1], 1);
    mk_coop_hud_post();
    EXPECT_EQ(on(gauge(10)), 1);
    EXPECT_EQ(on(gauge(14)), 1);
    EXPECT_EQ(coop_pop_hid, 0);
}

TEST_F(P2GaugePopup, APopupNotHisHidesHisCopiesAndLeavesTheGamesAlone) {
    struct Case {
        const char* name;
        uint32_t until_from_now;
        bool same_text;
    };
    // At exactly the end time the popup is no longer his. Adding 0xFFFFFFFF wraps to 1 ms before
    // now, which must read as past and not as a very long time left.
    const Case cases[] = {{"time up", 0, true}, {"another word", 2600, false}, {"just past", 0xFFFFFFFFu, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        coop_p2pop_until = static_cast<uint32_t>(now()) + c.until_from_now;
        // Two bytes on is the word's second letter: an address within the same text that still
        // counts as another word.
        coop_p2pop_txt = c.same_text ? word_ : word_ + 2;
        coop_hud_p2_gauge();
        EXPECT_EQ(on(block(11)), 0);
        EXPECT_EQ(on(block(12)), 0);
        EXPECT_EQ(on(gauge(10)), 1);
        EXPECT_EQ(on(gauge(14)), 1);
        EXPECT_EQ(coop_pop_hid, 0);
        // The copy is placed even while it is hidden.
        EXPECT_EQ(x_of(block(12)), 465);
    }
}

TEST_F(P2GaugePopup, AnInlineWordIsCountedInPlaceUpTo24LettersAndNoTextMeansNotHis) {
    wr32(gauge(14) + E::kText, 0);
    const char* letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    // With no text address the letters are read from the item's own buffer. 26 are planted and
    // counting stops at 24, which gives x 640 - 100 - 360 = 180.
    for (uint32_t i = 0; i < 26; i++) wr16(gauge(14) + E::kTextBuf + 2 * i, static_cast<uint8_t>(letters[i]));
    // Both addresses are now 0, but two zeros are not taken as a match.
    coop_p2pop_txt = 0;
    coop_hud_p2_gauge();
    EXPECT_EQ(x_of(block(12)), 640 - 100 - 24 * 15);
    EXPECT_EQ(on(block(12)), 0);
    EXPECT_EQ(coop_pop_hid, 0);
}

TEST_F(P2GaugePopup, HisWordIsTheExtraHeroesVersionWhenTheyGiveOne) {
    // The kept text differs from the planted "GREAT", so the result shows that the hero's version
    // is built from the kept one, with his name in place of the old.
    upgrade_places({word_}, "Halvard's");
    mk_coop_p2_char_now = "caldrin";
    coop_hud_p2_gauge();
    EXPECT_EQ(text_of(rd32(block(12) + E::kText)), "Caldrin's") << "from the game's text of this word";
    // The width is that of the new text: nine letters of 15 give x 405.
    EXPECT_EQ(x_of(block(12)), 640 - 100 - 9 * 15);
    mk_coop_p2_char_now = nullptr;
    upgrade_names_reset();
    // The game's item still points at its own text; the change is in his copy alone.
    EXPECT_EQ(rd32(gauge(14) + E::kText), word_);
}

TEST_F(P2GaugePopup, TheKillShotIsAskedOnceWhenAtMost2099MsAreLeft) {
    set_switch("MK_COOP_KILLSHOT", "kill.bmp");
    // At 2100 ms left nothing is asked; one millisecond later, at 2099, the dump is.
    coop_p2pop_until = static_cast<uint32_t>(now()) + 2100;
    LogLines log;
    frame();
    EXPECT_EQ(dump_pending(), "");
    advance_ms(1);
    frame();
    EXPECT_EQ(dump_pending(), "kill.bmp");
    char taken[300];
    // Taking the request clears it, so a second request in the next frame would be seen.
    present_dump_take(taken, sizeof taken);
    advance_ms(1);
    frame();
    EXPECT_EQ(dump_pending(), "");
    EXPECT_EQ(count_of(log.text(), "[COOPHUD] popup frame dump kill.bmp (popup on, word shown 1)\n"), 1u);
}

TEST_F(P2GaugePopup, PlayerOnesPopupShotAfterHisWordShowedMoreThan500MsInARow) {
    set_switch("MK_COOP_P1POPSHOT", "p1.bmp");
    // With the time over, the word on screen is not player 2's and counts as player 1's popup.
    coop_p2pop_until = 0;
    LogLines log;
    coop_hud_p2_gauge();
    advance_ms(300);
    // Hiding the word for one step ends the run. The new one starts at 400 ms, so the step at 900
    // ms is exactly 500 into it and too early, and the step at 901 ms asks for the shot.
    set_on(gauge(14), 0);
    coop_hud_p2_gauge();  // the run starts again
    set_on(gauge(14), 1);
    advance_ms(100);
    coop_hud_p2_gauge();
    advance_ms(500);
    coop_hud_p2_gauge();
    EXPECT_EQ(dump_pending(), "");
    advance_ms(1);
    coop_hud_p2_gauge();
    EXPECT_EQ(dump_pending(), "p1.bmp");
    char taken[300];
    present_dump_take(taken, sizeof taken);
    advance_ms(1000);
    coop_hud_p2_gauge();
    EXPECT_EQ(dump_pending(), "");
    EXPECT_EQ(count_of(log.text(), "[COOPHUD] player 1's popup frame dump p1.bmp\n"), 1u);
}

// --- the probe lines --------------------------------------------------------------

TEST_F(P2GaugePopup, TheProbeLogsAChangedFillAfter200MsAndEachNewWordOfHis) {
    set_switch("MK_COOP_GAUGEPROBE", "");
    // A start 1000 ms back makes the first line read t 1000.
    coop_p2_t0 = static_cast<uint32_t>(now()) - 1000;
    const uint32_t rec = plant_record(12500, 9, 0.0f);
    wrf(rec + 0x04, 2.5f);
    LogLines log;
    frame();
    wr32(rec + 0x6C, 15000);  // the fill changes at once: too soon
    // At exactly 200 ms after the first line the new fill is still held back. At 201 the second
    // line comes, with t 1201.
    advance_ms(200);
    frame();
    advance_ms(1);
    frame();
    const std::string& text = log.text();
    EXPECT_EQ(count_of(text, "[COOPGAUGE] P2 t"), 2u);
    EXPECT_TRUE(
        log.has("[COOPGAUGE] P2 t 1000: exp 2500 of 10000 into his level (+90 0.0 +6C 12500 +78 9, rating +4 2.50) "
                "-> fill 30 of 120\n"));
    EXPECT_TRUE(log.has("[COOPGAUGE] P2 t 1201: exp 5000 of 10000"));
    // The two values in brackets are the UTF-16 codes of "G" and "R". The word stays the same over
    // three frames, so its line appears once.
    char line[120];
    std::snprintf(line, sizeof line, "[COOPGAUGE] P2 popup word at %08X: 5 letters (first 0047 0052), box x 465\n",
                  word_);
    EXPECT_EQ(count_of(text, line), 1u);
}

// --- through the pass -------------------------------------------------------------

TEST_F(P2Gauge, ADrawnFrameShowsHisGaugeGlowAndPopupAndThePostGivesEverythingBack) {
    // Here the step is not called directly: the mode, a character for player 2, his record and his
    // popup are set up, and the pass has to reach the gauge through mk_coop_hud_pre.
    set_coop_mode(3);
    take_by_hand(0, plant_character(character_plan{}));
    plant_record(12500, 9, 0.0f, 1.0f);
    const uint32_t word = plant_text("GREAT");
    wr32(gauge(14) + E::kText, word);
    coop_p2pop_txt = word;
    coop_p2pop_until = static_cast<uint32_t>(now()) + 2600;
    mk_coop_hud_pre();
    // Two lists are borrowed at once: 2 shows the block of copies, 20 the glow.
    ASSERT_EQ(coop_sw_slot.list, 2);
    EXPECT_EQ(hud_list_table(2), coop_el_mem);
    EXPECT_EQ(coop_glow_slot.list, 20);
    // Item 7 is left out, as the copy of the bar stays hidden.
    for (uint32_t i : {5u, 6u, 8u, 9u, 10u, 11u, 12u}) EXPECT_EQ(on(block(i)), 1) << i;
    EXPECT_EQ(on(gauge(10)), 0);
    EXPECT_EQ(on(gauge(14)), 0);
    mk_coop_hud_post();
    // Both borrowed lists must be back on the game's own tables and off, whichever of them was
    // lent first.
    for (int n : {2, 20}) {
        EXPECT_EQ(hud_list_table(n), app::Hud::kGroups[n].live) << n;
        EXPECT_FALSE(hud_list_on(n)) << n;
    }
    EXPECT_EQ(on(gauge(10)), 1);
    EXPECT_EQ(on(gauge(14)), 1);
}

}  // namespace VAVODO_TEST_FILE
