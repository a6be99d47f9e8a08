// Special-move meters per player and the rating gauge: the gauge's fill and
// span by level, in versus and through the game's level thresholds; the
// meter update run for player 1, player 2 and players 3 and 4 through the
// game's real update with each player's set swapped in; the rebuild from
// the recorded meter, the skips, the meter queries, the gauge question and
// the two log lines.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "coop_hud_test.h"
#include "guest/app/hud.h"
#include "guest/app/menu_element.h"
#include "guest/characters/player_state.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop/coop_test.h"
#include "mods/coop_hud/hud_model.h"
#include "mods/coop_hud/meters.h"
#include "runtime/guest_args.h"
#include "runtime/guest_memory.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/image_planter.h"
#include "support/log_lines.h"

namespace VAVODO_TEST_FILE {
using namespace vavodo_test;
using app::Hud;
using app::MenuElement;

// Word that holds the current screen: the tests write 6 for the play screen, and 5 stands for
// another screen, on which the extra meters are skipped.
constexpr uint32_t kScreenId = 0x004AD050;
constexpr uint32_t kRing = HudModel::gauge_item(5), kMark = HudModel::gauge_item(6);

// The meter's sweep for a meter value, as the game's update computes it
// with the planted scale 60, full pie 6.5 and trim 0.5.
float sweep_of(float meter) { return static_cast<float>(static_cast<double>(meter) / 60.0f * (6.5 - 0.5)); }

// Reads one word from a saved item set. The set is packed and starts at item 5, so item k lies at
// kItemBytes * (k - 5). k must be 5 or more, because the subtraction is unsigned and would wrap.
// The copy through memcpy allows any byte offset.
uint32_t set_word(const uint8_t* items, uint32_t k, uint32_t offset) {
    uint32_t v;
    std::memcpy(&v, items + HudModel::kItemBytes * (k - 5) + offset, 4);
    return v;
}
// Same place as set_word, with the four bytes taken as a float's bits and not converted as a
// number.
float set_float(const uint8_t* items, uint32_t k, uint32_t offset) {
    const uint32_t v = set_word(items, k, offset);
    float f;
    std::memcpy(&f, &v, 4);
    return f;
}

// Fixture with two players on the play screen, player 1 as the game's own player and player 2 in
// slot 0. The fake hero getter serves both as the source of the current record and as a probe: it
// notes what the guest words hold while an extra player's context is live, which can't be seen any
// more once the update has returned.
class Meters : public CoopHudTest {
protected:
    void SetUp() override {
        CoopHudTest::SetUp();
        set_coop_mode(3);
        set_players(2);
        wr32(kScreenId, 6);
        // The update reads its constants from the guest image, so they are planted here. kZero and
        // kOne get values other than 0 and 1, so a result worked out with plain literals in their
        // place can differ.
        ImagePlanter()
            .f32(Hud::kZero, -0.0625f)
            .f32(Hud::kOne, 1.25f)
            .f32(Hud::kAlphaScale, 200.0f)
            .f32(0x17B574, 2.0f)   // the mark's glow time
            .f32(0x170334, -1.5f)  // a reversed pie's factor
            .f32(0x1711FC, 4.0f)   // the mark's offset
            .f64(0x17B670, 0.5)    // the sweep's trim
            .f64(0x17B628, 3.0)    // the pulse's length
            .f32(0x174EFC, 1.0f)
            .f32(0x17B620, 0.5f)
            .f32(0x17B618, 10.0f)
            .f32(0x17B61C, 100.0f);
        // Each run takes 0.5 off a running glow: the planted glow time 2.0 reads 1.5 after the
        // frame that starts it.
        wrf(Hud::kFrameTime, 0.5f);
        // With the trim 0.5 and the scale 60 set below, a sweep is meter / 60 * (6.5 - 0.5), a
        // tenth of the meter: 10 gives 1.0 and 2.5 gives 0.25.
        wrf(Hud::kFullPie, 6.5f);
        wrf(Hud::kMeterScale, 60.0f);
        wr32(kRing + MenuElement::kW, 28);
        // Player 1 with his record at meter 10, his mark lit.
        p1_ = plant_character({});
        wr32(kPlayer, p1_);
        p1_record_ = guest_ram(840);
        coop_rec_addr = p1_record_;
        // Record offset 0x04 is the meter and 0x60 the upper figure that the meter log prints as
        // "of 5.00".
        wrf(p1_record_ + 0x04, 10.0f);
        wrf(p1_record_ + 0x60, 5.0f);
        // Meter, previous meter and record all agree, so player 1's own run sees no rise and his
        // words stay at 10 through every frame.
        wrf(Hud::kMeter, 10.0f);
        wrf(Hud::kMeterPrevious, 10.0f);
        wrf(Hud::kMeterGlow, 100.0f);  // his mark stays lit
        wr8(kMark + MenuElement::kOn, 1);
        // Player 2 in slot 0 with his record copy filled at meter 2.5.
        p2_ = plant_character({});
        take_by_hand(0, p2_);
        // Player 2's meter is only run while this is set; the record copy at coop_p2rec_va() then
        // stands for his record.
        coop_p2rec_ok = 1;
        wrf(coop_p2rec_va() + 0x04, 2.5f);
        wrf(coop_p2rec_va() + 0x60, 5.0f);
        sound_ = std::make_unique<FakeFn>(0x000C3640, 0);
        // The current hero's record: player 1's, or inside an extra
        // player's context the live slot's copy.
        hero_ = std::make_unique<FakeFn>(0x00098EE0, 0);
        hero_->body([this](const FakeCall& call) {
            // The low bit of coop_depth tells whether an extra player's context is live.
            const bool his = coop_depth & 1;
            // The update calls the getter three times per run. Keeping only the call with this
            // return address gives one entry in in_context_ per run, so its size counts the runs
            // and its order is the order of the slots.
            if (his && call.ra == kMeterRead) {
                in_context_.push_back(coop_slot_cur);
                // Taken before the getter returns the record, so these are the words as they were
                // swapped in, not yet replaced by the meter being read.
                seen_words_[0] = rd32(Hud::kMeter), seen_words_[1] = rd32(Hud::kMeterPrevious);
                seen_player_ = rd32(kPlayer);
                seen_mark_ = rd8(kMark + MenuElement::kOn);
            }
            g_eax = his ? coop_p2rec_va() : p1_record_;
        });
    }
    // The fakes go first: as members they would otherwise live until the fixture's destructor,
    // after the base TearDown has already run.
    void TearDown() override {
        hero_.reset();
        sound_.reset();
        CoopHudTest::TearDown();
    }
    static constexpr uint32_t kMeterRead = 0x000CF911;  // the update's read of the record's meter
    // One call of the game's update. Player 1's run and those of the extra players all happen
    // inside it, so the tests can check every set as soon as it returns.
    static void frame() { GuestCall(0x000CF910).pops(0).result(Result::None).run(); }
    // Slot `slot`'s player with his record's meter value in his image.
    uint32_t plant_extra(int slot, float meter) {
        const uint32_t c = plant_character({});
        take_by_hand(slot, c);
        // coop_s2 and the other slot state belong to the live slot, so the slot must be switched
        // before writing and put back afterwards.
        const int live = coop_slot_cur;
        coop_slot_set(slot);
        // The record sits at 0x400 in the slot's image: 0x404 is its meter (0x04) and 0x460 its
        // upper figure (0x60).
        std::memcpy(coop_s2 + 0x404, &meter, 4);
        const float most = 5.0f;
        std::memcpy(coop_s2 + 0x460, &most, 4);
        coop_slot_set(live);
        return c;
    }
    // The player-1 fields the update leaves after his own run.
    void expect_player_one_kept() {
        EXPECT_EQ(rdf(Hud::kMeter), 10.0f);
        EXPECT_EQ(rdf(Hud::kMeterPrevious), 10.0f);
        EXPECT_EQ(rdf(kRing + MenuElement::kSweep), sweep_of(10.0f));
        EXPECT_EQ(rd8(kMark + MenuElement::kOn), 1);
        EXPECT_EQ(rd32(kPlayer), p1_);
    }
    uint32_t p1_ = 0, p2_ = 0, p1_record_ = 0;
    std::vector<int> in_context_;  // the live slot at each getter call inside a context
    uint32_t seen_words_[2] = {0, 0}, seen_player_ = 0;
    // Starts as neither 0 nor 1, so a check for a hidden mark fails if no run in a context was
    // ever seen.
    uint8_t seen_mark_ = 0xEE;
    std::unique_ptr<FakeFn> sound_, hero_;
};

// --- the rating gauge --------------------------------------------------------------

TEST_F(Meters, RatingGaugeByLevelVersusAndTheGamesThresholds) {
    using hero_progress::kLevelEntryBytes;
    using hero_progress::kLevelTable;
    // Level k starts at 1000 * k + 37, so level 8 runs from 8037 to 9037: 8500 points give fill
    // 463 of span 1000.
    for (uint32_t k = 0; k <= 9; k++) wr32(kLevelTable + kLevelEntryBytes * k, 1000 * k + 37);
    // Entry 4 now equals entry 3, and below entry 6 falls under entry 5. A width of zero or less
    // must come out as span 1, which keeps the span usable as a divisor.
    wr32(kLevelTable + kLevelEntryBytes * 4, 3037);  // level 3 has no width
    wr32(kLevelTable + kLevelEntryBytes * 6, 4000);  // level 5 runs backwards
    const uint32_t record = guest_ram(840);
    struct Case {
        const char* what;
        float experience;
        int32_t banked, level;
        bool versus, own;
        int32_t fill, span;
    } cases[] = {
        {"level 9 wraps", 0.0f, 23456, 9, false, false, 3456, 10000},
        {"above 9 too", 1500.9f, 20000, 12, false, false, 1500, 10000},
        {"a signed remainder", 0.0f, -12345, 9, false, false, -2345, 10000},
        {"level 8 by the table", 0.75f, 8500, 8, false, false, 8500 - 8037, 9037 - 8037},
        {"level 0", -0.5f, 10, 0, false, false, 10 - 37, 1000},
        {"no width", 0.0f, 3100, 3, false, false, 3100 - 3037, 1},
        {"backwards", 0.0f, 5100, 5, false, false, 5100 - 5037, 1},
        {"versus: full", 0.0f, 23456, 9, true, false, 10000, 10000},
        {"versus, level 2: full", 0.0f, 2100, 2, true, false, 10000, 10000},
        {"versus with his own points", 0.0f, 2100, 2, true, true, 2100 - 2037, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The experience is cut toward zero before the banked points are added: -0.5 with 10
        // banked counts as 10 and gives 10 - 37 = -27, where cutting the sum 9.5 would give -28.
        wrf(record + 0x90, c.experience);
        wr32(record + 0x6C, static_cast<uint32_t>(c.banked));
        wr32(record + 0x78, static_cast<uint32_t>(c.level));
        set_versus_on(c.versus ? 1 : 0);
        set_switch("MK_VS_OWNEXP", c.own ? "1" : nullptr);
        // The gauge is worked out beside the running guest, so the registers and the stack pointer
        // must come back unchanged. The marks planted here show any change.
        g_ecx = 0x1111, g_eax = 0x2222, g_edx = 0x3333;
        const uint32_t esp = g_esp;
        // No case expects -7, so an output that is never written shows up.
        int32_t fill = -7, span = -7;
        coop_rec_gauge(record, &fill, &span);
        EXPECT_EQ(fill, c.fill);
        EXPECT_EQ(span, c.span);
        EXPECT_EQ(g_ecx, 0x1111u);
        EXPECT_EQ(g_eax, 0x2222u);
        EXPECT_EQ(g_edx, 0x3333u);
        EXPECT_EQ(g_esp, esp);
    }
}

// --- player 2 ------------------------------------------------------------------------

TEST_F(Meters, AFreshMeterStartsFromHisRecordWithTheMarkHidden) {
    frame();
    // Set once his set is current; the queries for slot 0 answer only while it is.
    EXPECT_EQ(coop_p2_meter_ok, 1);
    // The level number the set was built for. A later difference from coop_level_n forces a
    // rebuild.
    EXPECT_EQ(coop_gm_lv, static_cast<int32_t>(coop_level_n));
    // His update ran once, in his context, with his words in place.
    EXPECT_EQ(in_context_, (std::vector<int>{0}));
    EXPECT_EQ(seen_player_, p2_);
    // Both words come from the record, so the first run sees no rise from some older value and
    // doesn't light the mark.
    EXPECT_EQ(seen_words_[0], vavodo_bits(2.5f));
    EXPECT_EQ(seen_words_[1], vavodo_bits(2.5f));
    // Player 1's mark is lit at this point, so the 0 was put in for player 2 and is not left over
    // from the live item.
    EXPECT_EQ(seen_mark_, 0);
    // The words saved after his run: meter, previous meter and glow, as float bits.
    EXPECT_EQ(coop_gm_p2s[0], vavodo_bits(2.5f));
    EXPECT_EQ(coop_gm_p2s[1], vavodo_bits(2.5f));
    EXPECT_EQ(coop_gm_p2s[2], vavodo_bits(-0.5f));  // no glow: run down from 0 once
    EXPECT_EQ(set_float(coop_gm_p2a, 5, MenuElement::kSweep), sweep_of(2.5f));
    // kOn is a single byte, while set_word reads four.
    EXPECT_EQ(set_word(coop_gm_p2a, 6, MenuElement::kOn) & 0xFF, 0u);
    expect_player_one_kept();
    EXPECT_EQ(coop_depth & 1, 0);
    // The marker pushed for his context has been popped again.
    EXPECT_EQ(coop_slot_sp, 0);
    EXPECT_EQ(hero_->count(), 6u);  // three calls for each
}

TEST_F(Meters, HisRiseLightsHisMarkAloneAndALevelChangeRebuilds) {
    frame();
    wrf(coop_p2rec_va() + 0x04, 4.0f);
    wr8(kMark + MenuElement::kOn, 0);  // player 1's mark out
    // Player 1's glow has run out. It must still read -1.0 afterwards, which shows that player 2's
    // restarted glow stayed in his own words.
    wrf(Hud::kMeterGlow, -1.0f);
    frame();
    EXPECT_EQ(coop_gm_p2s[0], vavodo_bits(4.0f));
    EXPECT_EQ(coop_gm_p2s[1], vavodo_bits(2.5f));
    EXPECT_EQ(coop_gm_p2s[2], vavodo_bits(1.5f));  // his glow restarted at 2.0, run down once
    EXPECT_EQ(set_word(coop_gm_p2a, 6, MenuElement::kOn) & 0xFF, 1u);
    EXPECT_EQ(rd8(kMark + MenuElement::kOn), 0);
    EXPECT_EQ(rdf(Hud::kMeterGlow), -1.0f);
    // Without a rebuild the next run would start from previous meter 2.5, a lit mark and a glow of
    // 1.5 going to 1.0. The rebuild gives 4.0, a hidden mark and 0 run down to -0.5.
    ++coop_level_n;
    frame();
    EXPECT_EQ(coop_gm_lv, static_cast<int32_t>(coop_level_n));
    EXPECT_EQ(seen_words_[1], vavodo_bits(4.0f));
    EXPECT_EQ(seen_mark_, 0);
    EXPECT_EQ(coop_gm_p2s[2], vavodo_bits(-0.5f));
}

TEST_F(Meters, ASkippedFrameRebuildsHisMeter) {
    frame();
    wrf(coop_p2rec_va() + 0x04, 4.0f);
    // The skipped frame drops the set, so the rise to 4.0 made meanwhile doesn't count as one when
    // play resumes: the previous meter would otherwise still be 2.5.
    wr32(kScreenId, 5);
    frame();
    EXPECT_EQ(coop_p2_meter_ok, 0);
    wr32(kScreenId, 6);
    frame();
    EXPECT_EQ(seen_words_[1], vavodo_bits(4.0f));  // both words from the record again
    EXPECT_EQ(coop_p2_meter_ok, 1);
}

// A full slot stack takes no marker for his update, and none of its
// entries is popped in its place.
TEST_F(Meters, AFullSlotStackKeepsItsEntries) {
    // Eight entries fill the stack. They alternate between -1 and 0, so a lost or moved entry
    // changes the sequence.
    for (int i = 0; i < 8; i++) coop_slot_push(i % 2 ? 0 : -1);
    frame();
    EXPECT_EQ(in_context_, (std::vector<int>{0}));
    EXPECT_EQ(coop_slot_sp, 8);
    for (int i = 0; i < 8; i++) EXPECT_EQ(coop_slot_ret[i], i % 2 ? 0 : -1) << i;
    EXPECT_EQ(coop_depth & 1, 0);
}

// Each case breaks one condition. Player 1's update must still run, while player 2's set is
// dropped and his queries answer 0.
TEST_F(Meters, SkipsPlayerTwoWithoutAMeterOfHisOwn) {
    struct Case {
        const char* what;
        std::function<void()> plant;
    } cases[] = {
        {"ally mode", [&] { set_coop_mode(2); }},
        {"no character", [&] { coop_p2 = coop_twin = 0xFFFF; }},
        {"beyond the guest", [&] { coop_p2 = coop_twin = 0x88000000; }},
        {"a context live", [&] { coop_depth = 1; }},
        {"the game's player", [&] { wr32(kPlayer, p2_); }},
        {"player 1's meter only", [&] { set_switch("MK_COOP_P1METER", "1"); }},
        {"no record copy", [&] { coop_p2rec_ok = 0; }},
        {"not the play screen", [&] { wr32(kScreenId, 5); }},
        {"not a hero", [&] { wr32(p2_, 0x00174980); }},
        {"not his twin", [&] { coop_twin = p1_; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.plant();
        // Set by hand, so that the 0 checked after the frame comes from the skip itself.
        coop_p2_meter_ok = 1;
        hero_->calls.clear();
        frame();
        EXPECT_EQ(coop_p2_meter_ok, 0);
        EXPECT_EQ(hero_->count(), 3u);  // player 1's update alone
        EXPECT_EQ(coop_p2_meter_el(5, MenuElement::kSweep), 0u);
        // Everything any case touches is put back after each one, so the cases don't build on each
        // other.
        coop_depth = 0;
        wr32(kPlayer, p1_);
        wr32(kScreenId, 6);
        wr32(p2_, 0x001741C0);
        coop_p2 = coop_twin = p2_;
        coop_p2rec_ok = 1;
        set_coop_mode(3);
        set_switch("MK_COOP_P1METER", nullptr);
    }
    // With everything restored the meter comes back, so the skips above were due to the cases and
    // not to the setup.
    frame();
    EXPECT_EQ(coop_p2_meter_ok, 1);
}

// --- players 3 and 4 -------------------------------------------------------------------

TEST_F(Meters, PlayersThreeAndFourFromTheirRecordAreas) {
    // Both slots are filled from the start, so only the player count decides who is drawn: slot 1
    // needs three players and slot 2 needs four.
    plant_extra(1, 3.0f);
    plant_extra(2, 6.0f);
    const uint32_t tail = 0xA5C3E1F7;
    struct Case {
        int players;
        int drawn3, drawn4;
    } cases[] = {{2, 0, 0}, {3, 1, 0}, {4, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.players);
        set_players(c.players);
        in_context_.clear();
        frame();
        EXPECT_EQ(coop_slot_cur, 0);
        std::vector<int> slots{0};
        if (c.drawn3) slots.push_back(1);
        if (c.drawn4) slots.push_back(2);
        EXPECT_EQ(in_context_, slots);
        EXPECT_EQ(coop_px_meter_el(1, 5, MenuElement::kSweep), c.drawn3 ? vavodo_bits(sweep_of(3.0f)) : 0u);
        EXPECT_EQ(coop_px_meter_el(2, 5, MenuElement::kSweep), c.drawn4 ? vavodo_bits(sweep_of(6.0f)) : 0u);
        // Slot 0 through this query is player 2's own set.
        EXPECT_EQ(coop_px_meter_el(0, 5, MenuElement::kSweep), vavodo_bits(sweep_of(2.5f)));
        expect_player_one_kept();
        if (c.players == 4) {
            // His record copy holds the 840 bytes of his image's record and no more.
            coop_slot_set(1);
            // The address depends on the live slot, so it must be fetched while slot 1 is live.
            const uint32_t copy = coop_p2rec_va();
            EXPECT_EQ(coop_p2rec_ok, 1u);
            EXPECT_EQ(rdf(copy + 0x04), 3.0f);
            coop_slot_set(0);
            // A mark in the word right after the 840 bytes. The next frame fills the copy again,
            // and a longer copy would overwrite it.
            wr32(copy + 840, tail);
            frame();
            EXPECT_EQ(rd32(copy + 840), tail);
        }
    }
}

// Items 5 to 9 belong to the meter, and offset 216 is the last one tried that answers. Anything
// outside returns 0 and reads nothing from the set.
TEST_F(Meters, MeterQueriesAnswerOnlyForTheMetersItems) {
    set_players(4);
    plant_extra(1, 3.0f);
    frame();
    const uint32_t ring_x = static_cast<uint32_t>(CoopHudTest::item_i32(kRing, MenuElement::kX));
    struct Case {
        int k;
        uint32_t offset;
        bool answers;
    } cases[] = {{4, MenuElement::kX, false}, {5, MenuElement::kX, true}, {9, MenuElement::kX, true},
                 {10, MenuElement::kX, false}, {5, 216, true},         {5, 217, false},
                 {-1, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.k << " +" << c.offset);
        // set_word is only reached for cases that answer, so the item -1 never becomes a wrapped
        // index.
        const uint32_t want =
            c.answers ? set_word(coop_gm_p2a, static_cast<uint32_t>(c.k), c.offset) : 0u;
        EXPECT_EQ(coop_p2_meter_el(c.k, c.offset), want);
        EXPECT_EQ(coop_px_meter_el(0, c.k, c.offset), want);
    }
    EXPECT_EQ(coop_px_meter_el(1, 5, MenuElement::kX), ring_x);
    EXPECT_EQ(coop_px_meter_el(1, 4, MenuElement::kX), 0u);
    EXPECT_EQ(coop_px_meter_el(1, 10, MenuElement::kX), 0u);
    EXPECT_EQ(coop_px_meter_el(2, 5, MenuElement::kX), 0u);  // slot 2 has no player
    EXPECT_EQ(coop_px_meter_el(3, 5, MenuElement::kX), 0u);
    EXPECT_EQ(coop_px_meter_el(-1, 5, MenuElement::kX), 0u);
    // The set itself is still in memory, but slot 0 answers nothing once the flag is cleared.
    coop_p2_meter_ok = 0;
    EXPECT_EQ(coop_px_meter_el(0, 5, MenuElement::kX), 0u);
}

// A slot whose saved character is no guest object is skipped, and a meter
// drawn for it before answers no longer.
TEST_F(Meters, ASlotWithoutAValidCharacterIsSkipped) {
    set_players(3);
    plant_extra(1, 3.0f);
    frame();
    // The meter must have been drawn once, or the zeros checked below would prove nothing.
    ASSERT_NE(coop_px_meter_el(1, 5, MenuElement::kSweep), 0u);
    coop_slot_set(1);
    const uint32_t copy = coop_p2rec_va();
    coop_slot_set(0);
    // One address past the guest's range and one just below 0x10000, the lowest address that
    // passes for a character.
    for (uint32_t bad : {0x88000000u, 0xFFFFu}) {
        SCOPED_TRACE(bad);
        coop_slot_set(1);
        coop_p2 = bad;
        coop_s2[0x404] ^= 0xFF;
        coop_slot_set(0);
        const uint32_t kept = rd32(copy + 0x04);
        in_context_.clear();
        frame();
        EXPECT_EQ(in_context_, (std::vector<int>{0}));
        EXPECT_EQ(coop_px_meter_el(1, 5, MenuElement::kSweep), 0u);
        // A skipped slot's record copy is not filled again from its image.
        EXPECT_EQ(rd32(copy + 0x04), kept);
        EXPECT_EQ(coop_slot_cur, 0);
    }
}

// Each case closes one gate and reopens it through undo, since later cases rely on the others
// being open.
TEST_F(Meters, PlayersThreeAndFourGates) {
    const uint32_t p3 = plant_extra(1, 3.0f);
    set_players(3);
    struct Case {
        const char* what;
        std::function<void()> plant, undo;
    } cases[] = {
        {"not from slot 0", [] { coop_slot_set(2); }, [] { coop_slot_set(0); }},
        {"a context live", [] { coop_depth = 1; }, [] { coop_depth = 0; }},
        {"not the play screen", [] { wr32(kScreenId, 5); }, [] { wr32(kScreenId, 6); }},
        {"no meters for them", [&] { set_switch("MK_COOP_NOPXMETER", "1"); },
         [&] { set_switch("MK_COOP_NOPXMETER", nullptr); }},
        {"the game's player", [&] { wr32(kPlayer, p3); }, [&] { wr32(kPlayer, p1_); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.plant();
        in_context_.clear();
        frame();
        // Only slot 1 is ruled out, because not every gate here also stops player 2's run.
        for (int slot : in_context_) EXPECT_NE(slot, 1);
        c.undo();
    }
    in_context_.clear();
    frame();
    EXPECT_EQ(in_context_, (std::vector<int>{0, 1}));
}

TEST_F(Meters, ATestMeterValueIsForcedIntoTheirRecords) {
    set_players(3);
    plant_extra(1, 3.0f);
    // Replaces the planted 3.0 with 7.5, which gives a sweep of 0.75. The value must reach both
    // the record copy and the slot's image, from which that copy is filled.
    set_switch("MK_COOP_TESTPXMETER", "7.5");
    frame();
    EXPECT_EQ(coop_px_meter_el(1, 5, MenuElement::kSweep), vavodo_bits(sweep_of(7.5f)));
    coop_slot_set(1);
    EXPECT_EQ(rdf(coop_p2rec_va() + 0x04), 7.5f);
    float image;
    std::memcpy(&image, coop_s2 + 0x404, 4);
    EXPECT_EQ(image, 7.5f);
}

// --- the gauge question and the logs --------------------------------------------------

TEST_F(Meters, GaugeOnNeedsCloneModeACharacterAndHisRecord) {
    // 0x10000 is the lowest address taken as a character and 0xFFFF is refused. Mode, address and
    // record flag must all hold at once.
    struct Case {
        int mode;
        uint32_t p;
        uint32_t ok;
        int on;
    } cases[] = {{3, 0x10000, 1, 1}, {3, 0xFFFF, 1, 0}, {3, 0x10000, 0, 0}, {2, 0x10000, 1, 0}, {0, 0x10000, 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << " " << std::hex << c.p << " " << c.ok);
        set_coop_mode(c.mode);
        coop_p2 = c.p;
        coop_p2rec_ok = c.ok;
        EXPECT_EQ(mk_coop_p2_gauge_on(), c.on);
    }
}

TEST_F(Meters, MeterLineEveryThreeHundredMilliseconds) {
    set_switch("MK_COOP_METERLOG", "1");
    // Puts the start 1234 ms back, which the line prints as "t 1234".
    coop_p2_t0 = coop_now() - 1234;
    LogLines log;
    frame();
    // Frames at 0, 300 and 301 ms give two lines, so the line is held back by time and not written
    // on each frame.
    advance_ms(300);
    frame();
    advance_ms(1);
    frame();
    const std::string& text = log.text();
    EXPECT_EQ(count_of(text, "[P2METER] "), 2u);
    // The angle is the sweep: 2.5 gives 0.250 for player 2 and 10 gives 1.000 for player 1. The
    // text is matched only up to the mark's state.
    EXPECT_NE(text.find("[P2METER] t 1234: P2 meter 2.50 (record 2.50, Perfect 0.00 of 5.00), angle 0.250, mark "),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("| P1 meter 10.00 (Perfect 0.00 of 5.00), angle 1.000, mark "), std::string::npos) << text;
}

TEST_F(Meters, SlotLineOncePerSecondPerSlot) {
    set_switch("MK_COOP_PXMETERLOG", "1");
    set_players(4);
    const uint32_t p3 = plant_extra(1, 3.0f), p4 = plant_extra(2, 6.0f);
    LogLines log;
    frame();
    // Three frames at 0, 1000 and 1001 ms must give two lines for each slot, so one slot's line
    // doesn't use up the other's turn.
    advance_ms(1000);
    frame();
    advance_ms(1);
    frame();
    const std::string& text = log.text();
    // The cam field is expected to show player 1's address, although the line is about another
    // slot's player.
    const std::string cam = hex_word(p1_);
    EXPECT_EQ(count_of(text, "[PXMETER] slot 1: actor " + hex_word(p3) + " rec ok 1 cam " + cam + " meter 3.00\n"), 2u)
        << text;
    EXPECT_EQ(count_of(text, "[PXMETER] slot 2: actor " + hex_word(p4) + " rec ok 1 cam " + cam + " meter 6.00\n"), 2u);
}

}  // namespace VAVODO_TEST_FILE
