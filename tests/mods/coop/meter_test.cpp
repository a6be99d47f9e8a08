// Player 2's rating meter: his health losses answered by the game's rating
// response in his context; his record mirrored into his hero record area;
// the Perfect tests and the stuck-glow watch.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "mods/coop/coop_context.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop/coop_step.h"
#include "mods/coop/coop_test.h"
#include "mods/coop_hud/meters.h"
#include "runtime/guest_args.h"
#include "runtime/guest_context.h"
#include "support/fake_fn.h"
#include "support/image_planter.h"
#include "support/log_lines.h"

namespace VAVODO_TEST_FILE {

using namespace vavodo_test;

// Entry 2 at an 840-byte stride, 0x004ABC28. Player 1's values are read here in guest memory.
// Player 2's lie in coop_s2 from kCoopRecordAt until his context brings them in at this same
// address.
constexpr uint32_t kRecord = 0x004AB598 + 2 * 840;  // player 1's hero record
// Byte offsets into a hero record. Both fields are floats, and they apply alike to the guest
// record, the image record and the HUD copy area.
constexpr uint32_t kMeter = 0x04, kPerfectLeft = 0x5C;
constexpr uint32_t kHealth = 0x2FC;
constexpr uint32_t kPerfectBand = 0x00175324;
// 77.25 and the 77.75 the tests expect are exact in a float, so EXPECT_EQ can compare them without
// a tolerance.
constexpr float kBand = 77.25f;  // the Perfect band, off its image value
constexpr uint32_t kGlowA = 0x0043B25C, kGlowB = 0x0043B260, kGlowNode = 0x0043B240;
constexpr uint32_t kResponse = 0x00098EF0;

// Reads player 2's saved bytes straight from the host array coop_s2, with no context entered.
// memcpy avoids an aliased or misaligned float access.
float image_float(uint32_t at) {
    float f;
    std::memcpy(&f, coop_s2 + at, 4);
    return f;
}
void put_image_float(uint32_t at, float f) { std::memcpy(coop_s2 + at, &f, 4); }
uint32_t image_word(uint32_t at) {
    uint32_t v;
    std::memcpy(&v, coop_s2 + at, 4);
    return v;
}
void put_image_word(uint32_t at, uint32_t v) { std::memcpy(coop_s2 + at, &v, 4); }

// Fixture for a player 2 taken over 10 s ago in mode 3. A test changes guest memory for player 1
// or coop_s2 for player 2, moves now(), then runs coop_p2_meter through pass() or a whole frame
// through coop_exp_frame. Time stands still unless a test moves it, so window edges can be hit to
// the millisecond.
class CoopMeter : public CoopTest {
protected:
    void SetUp() override {
        CoopTest::SetUp();
        set_coop_mode(3);
        set_players(2);
        ImagePlanter().f32(kPerfectBand, kBand);
        p1_ = plant_character(0, 0, 1);
        p2_ = plant_character(2, 0, 1);
        coop_first_char = p1_;
        wr32(kPlayer, p1_);
        take_by_hand(0, p2_);
        coop_rec_addr = kRecord;
        // The take-over stamp. The Perfect tests count their delay from it, the glow reports print
        // the time since it, and 0 stands for no take-over yet.
        coop_p2_t0 = static_cast<uint32_t>(now()) - 10000;
        // The two meters start at different values, 50 for player 1 and 10 for player 2, so a
        // write to the wrong record shows in the number itself.
        wrf(kRecord + kMeter, 50.0f);
        put_image_float(kCoopRecordAt + kMeter, 10.0f);
        // The block is larger than a hero record and must start as zeros, because the first mirror
        // refuses an area that holds anything within the record's length.
        area_ = guest_ram(1024);
        coop_p2rec_mem_[0] = area_;
        // The game's response: records its argument and where it ran, and
        // moves the meter of the record that is live by 4.
        response_ = std::make_unique<FakeFn>(kResponse, 0);
        // The returned 0xDEADBEEF is bait: a caller that fails to restore g_eax would leave it
        // visible.
        response_->args(1).returns_eax(0xDEADBEEF).body([this](const FakeCall&) {
            // Bit 0 of coop_depth is set while player 2's context is entered, so this catches a
            // response run against player 1's bytes.
            in_context_ = coop_depth & 1;
            slot_at_call_ = coop_slot_cur;
            // coop_rec_addr is the same in and out of his context. The bytes behind it decide
            // whose meter moves: 10 to 14 inside, 50 to 54 outside.
            wrf(coop_rec_addr + kMeter, rdf(coop_rec_addr + kMeter) + 4.0f);
        });
    }
    void TearDown() override {
        // The fake refers to this fixture and to the planted guest state, so it goes before the
        // base class takes that state down.
        response_.reset();
        CoopTest::TearDown();
    }
    // A case of a table from the fixture's start.
    void fresh() {
        // gtest has already run SetUp once, so that one is undone first. After the last case the
        // fixture stands again for gtest's own TearDown.
        TearDown();
        SetUp();
    }
    // One look at his health. coop_p2_meter compares it with the health seen on the look before,
    // so a test needs a first pass to set the baseline and a second, lower one to make a loss.
    void pass(int32_t h) {
        wr32(p2_ + kHealth, static_cast<uint32_t>(h));
        coop_p2_meter();
    }
    // Stamps are 32-bit, so the clock is cut to the same width before ages are taken by unsigned
    // subtraction.
    uint32_t clock() const { return static_cast<uint32_t>(now()); }
    // Player 2's glow words, written inside his context so they land in his image.
    void his_glow(uint32_t a, uint32_t b) {
        // ASSERT_EQ leaves this helper alone, not the calling test. On a refused entry the glow
        // words stay unwritten, rather than landing in player 1's bytes.
        ASSERT_EQ(mk_coop_enter_ctx(), 1);
        wr32(kGlowA, a);
        wr32(kGlowB, b);
        wr32(kGlowNode, 0x0000BEEF);
        mk_coop_leave();
    }

    uint32_t p1_ = 0, p2_ = 0, area_ = 0;
    std::unique_ptr<FakeFn> response_;
    // -1 means the response has not run, distinct from 0, which means outside the context or slot
    // 0.
    int in_context_ = -1, slot_at_call_ = -1;
};

// --- the meter's answer to his health losses --------------------------------------

TEST_F(CoopMeter, ALossIsAnsweredInHisContextWithTheHealthLost) {
    pass(100);
    // Distinct register values set just before the loss: the call is made between the game's own
    // instructions, so it must hand back eax, ecx, edx and the stack pointer as it found them.
    g_eax = 0x11111111;
    g_ecx = 0x22222222;
    g_edx = 0x33333333;
    const uint32_t esp = g_esp;
    LogLines log;
    pass(70);
    ASSERT_EQ(response_->count(), 1u);
    const FakeCall& c = response_->calls[0];
    // 100 - 70 = 30, passed as an integer. The game's routine turns it into a float itself, as the
    // next test shows.
    EXPECT_EQ(c.arg(0), 30u);
    EXPECT_EQ(c.ra, kResponse);
    EXPECT_EQ(in_context_, 1);
    EXPECT_EQ(slot_at_call_, 0);
    EXPECT_EQ(image_float(kCoopRecordAt + kMeter), 14.0f);  // his meter moved
    EXPECT_EQ(rdf(kRecord + kMeter), 50.0f);                // player 1's did not
    EXPECT_EQ(g_eax, 0x11111111u);
    EXPECT_EQ(g_ecx, 0x22222222u);
    EXPECT_EQ(g_edx, 0x33333333u);
    EXPECT_EQ(g_esp, esp);
    EXPECT_EQ(coop_depth & 1, 0);
    // The slot stack is level again, so the entry was matched by a leave.
    EXPECT_EQ(coop_slot_sp, 0);
    EXPECT_EQ(log.text(), "[COOPEXP] player 2 took 30: his rating meter +4 now 14.00\n");
}

TEST_F(CoopMeter, TheGamesOwnResponseMovesHisMeterNotPlayerOnes) {
    response_.reset();  // the game's routine runs; its hero record and rating step are faked
    FakeFn record_of(0x00098EE0, 0);
    record_of.returns_eax(kRecord);
    FakeFn rating_step(0x0009DEC0, 4);
    rating_step.body([](const FakeCall& c) {
        float amount;
        const uint32_t bits = c.arg(0);
        std::memcpy(&amount, &bits, 4);
        // A tenth of the amount, so a loss of 30 adds 3 and the meter goes from 10 to 13. The fake
        // uses the record in ecx, which shows that the routine passes the right one.
        wrf(c.ecx + kMeter, rdf(c.ecx + kMeter) + amount / 10.0f);
    });
    pass(100);
    pass(70);
    ASSERT_EQ(rating_step.count(), 1u);
    // The address is player 1's even though the meter moved is player 2's: the context swaps the
    // bytes and leaves the address alone.
    EXPECT_EQ(rating_step.calls[0].ecx, kRecord);
    EXPECT_EQ(rating_step.calls[0].arg(0), vavodo_bits(30.0f));
    EXPECT_EQ(image_float(kCoopRecordAt + kMeter), 13.0f);
    EXPECT_EQ(rdf(kRecord + kMeter), 50.0f);
    // The meter pass changes his record in the image. The HUD area follows at the next frame's
    // mirror.
    coop_exp_frame();
    EXPECT_EQ(rdf(area_ + kMeter), 13.0f);  // what his gauge draws
}

TEST_F(CoopMeter, TheGamesOwnDrainWithinItsWindowAnswersTheLoss) {
    struct Case {
        const char* what;
        uint32_t age;  // of the drain stamp, 0 = none
        bool stamp_ahead;
        const char* again;  // MK_COOP_P2DRAIN2
        bool called;
    } cases[] = {
        {"drained 100 ms ago", 100, false, nullptr, false},
        {"drained 249 ms ago", 249, false, nullptr, false},
        {"drained 250 ms ago", 250, false, nullptr, true},
        {"no drain", 0, false, nullptr, true},
        {"drained this millisecond, the stamp one past the clock", 0, true, nullptr, false},
        {"drained 100 ms ago with MK_COOP_P2DRAIN2", 100, false, "1", true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        fresh();
        set_switch("MK_COOP_P2DRAIN2", k.again);
        if (k.stamp_ahead) {
            now() = 60000;  // even: the stamp is the clock OR 1
            // Stamps are made odd so that a real one is never 0, the value for none. Here that
            // gives 60001 against a clock of 60000, and the unsigned age wraps to 0xFFFFFFFF; it
            // must still count as inside the window.
            coop_p2_drain_t = clock() | 1u;
        } else {
            coop_p2_drain_t = k.age ? (clock() - k.age) | 1u : 0;
            // Setting the low bit can move the stamp 1 ms forward, which would turn 250 into 249
            // and miss the edge. From a clock of 50000, 49750 becomes 49751, so the clock moves to
            // 50001 and the age is 250 again. For 249 the stamp 49751 is odd already and nothing
            // moves.
            if (k.age && !((clock() - k.age) & 1u)) now() += 1;  // the stamp's age exactly k.age
        }
        pass(100);
        LogLines log;
        pass(70);
        EXPECT_EQ(response_->count(), k.called ? 1u : 0u);
        if (!k.called) {
            // The meter still reads 10.00: a loss the game has answered must not be charged a
            // second time.
            EXPECT_EQ(log.text(), "[COOPEXP] player 2 took 30: the game drained his meter already (now 10.00)\n");
        }
    }
}

TEST_F(CoopMeter, HealthBelowZeroCountsAsZeroInTheArgumentNotInTheNote) {
    pass(20);
    {
        LogLines log;
        pass(-5);
        ASSERT_EQ(response_->count(), 1u);
        // 20 - 0, since the new health of -5 is raised to 0 for the argument. The note prints the
        // raw difference, 20 - (-5) = 25.
        EXPECT_EQ(response_->calls[0].arg(0), 20u);
        EXPECT_TRUE(log.has("[COOPEXP] player 2 took 25: his rating meter")) << log.text();
    }
    coop_p2_drain_t = (clock() - 10) | 1u;
    // Going from -5 back to 20 is a gain, so it makes no call and only sets the baseline for the
    // next loss.
    pass(20);
    LogLines log;
    pass(-5);
    EXPECT_EQ(response_->count(), 1u);
    EXPECT_TRUE(log.has("[COOPEXP] player 2 took 25: the game drained his meter already")) << log.text();
}

TEST_F(CoopMeter, OnlyALossAgainstAHealthAboveZeroCalls) {
    pass(70);  // the first pass only records
    EXPECT_EQ(response_->count(), 0u);
    pass(80);  // a potion: only the health seen changes
    EXPECT_EQ(response_->count(), 0u);
    pass(60);
    ASSERT_EQ(response_->count(), 1u);
    EXPECT_EQ(response_->calls[0].arg(0), 20u);
    pass(0);
    // The health last seen was 0, so a further drop is no new loss. Otherwise a dead player 2
    // would go on feeding his meter.
    pass(-10);  // against 0: nothing
    pass(1);
    pass(0);  // against 1: the last health that calls
    ASSERT_EQ(response_->count(), 3u);
    EXPECT_EQ(response_->calls[1].arg(0), 60u);
    EXPECT_EQ(response_->calls[2].arg(0), 1u);
}

TEST_F(CoopMeter, ARefusedContextStillRunsTheResponseAndSaysSo) {
    pass(100);
    // His bytes are already the live ones as far as the code can tell, and entering again would
    // swap the wrong way. The response then runs on whatever is live, here player 1's record in
    // this setup, hence 50 + 4 = 54.
    wr32(kPlayer, p2_);  // the guest player is already he: no entry
    LogLines log;
    pass(90);
    ASSERT_EQ(response_->count(), 1u);
    EXPECT_EQ(in_context_, 0);
    EXPECT_EQ(coop_slot_sp, 0);
    EXPECT_EQ(log.text(), "[COOPEXP] player 2 took 10: his rating meter +4 now 54.00 (NOT in his context)\n");
}

TEST_F(CoopMeter, NoAnswerWithoutHisRecordHisCharacterOrWithTheSwitch) {
    struct Case {
        const char* what;
        // A character of 0 stands for his own, p2_, filled in by the loop. 0xFFFF is the highest
        // value the code must refuse as a pointer.
        uint32_t record, character;
        const char* off;
    } cases[] = {
        {"no live record", 0, 0, nullptr},
        {"his character below 0x10000", kRecord, 0xFFFF, nullptr},
        {"MK_COOP_NOP2METER", kRecord, 0, "1"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        set_switch("MK_COOP_NOP2METER", k.off);
        coop_rec_addr = k.record;
        coop_p2 = k.character ? k.character : p2_;
        pass(100);
        pass(70);
        EXPECT_EQ(response_->count(), 0u);
        coop_p2 = p2_;
    }
}

TEST_F(CoopMeter, TheNotesStopAfterFourAndEightPerSlot) {
    auto losses = [this](int n) {
        int32_t h = 1000;
        pass(h);
        // Ten losses run from 1000 to 900 in steps of 10. The limit is on notes alone: the
        // response is still called ten times for eight lines.
        for (int i = 0; i < n; i++) pass(h -= 10);
    };
    {
        LogLines log;
        losses(10);
        EXPECT_EQ(response_->count(), 10u);
        EXPECT_EQ(count_of(log.text(), "his rating meter +4"), 8u);
    }
    {
        // The clock does not move during the six losses, so this one stamp covers them all.
        coop_p2_drain_t = clock() | 1u;
        LogLines log;
        losses(6);
        EXPECT_EQ(count_of(log.text(), "drained his meter already"), 4u);
    }
    // Player 3 has notes of his own.
    const uint32_t p3 = plant_character(4, 0, 1);
    take_by_hand(1, p3);
    // Slot 0 has used up both its limits by now. Three notes from slot 1 show that the counts are
    // kept per slot.
    coop_slot_set(1);
    coop_p2_drain_t = 0;
    LogLines log;
    int32_t h = 500;
    // Written out by hand because pass() sets the health of p2_, not of this character.
    wr32(p3 + kHealth, static_cast<uint32_t>(h));
    coop_p2_meter();
    for (int i = 0; i < 3; i++) {
        wr32(p3 + kHealth, static_cast<uint32_t>(h -= 10));
        coop_p2_meter();
    }
    coop_slot_set(0);
    EXPECT_EQ(count_of(log.text(), "his rating meter +4"), 3u);
}

// --- his hero record area ---------------------------------------------------------

TEST_F(CoopMeter, HisRecordIsMirroredWordByWordIntoHisArea) {
    // Each word carries its own offset, so a skipped, shifted or repeated word shows up as a wrong
    // value.
    for (uint32_t at = 0; at < kCoopRecordBytes; at += 4) put_image_word(kCoopRecordAt + at, 0xA0000000u + at);
    coop_exp_frame();
    EXPECT_EQ(coop_p2rec_ok, 1u);
    for (uint32_t at = 0; at < kCoopRecordBytes; at += 4) ASSERT_EQ(rd32(area_ + at), 0xA0000000u + at) << at;
    EXPECT_EQ(rd32(area_ + kCoopRecordBytes), 0u);  // the rest of the block is not his record
    // Mirrored every frame from then on, without the zero test.
    put_image_float(kCoopRecordAt + kMeter, 33.5f);
    coop_exp_frame();
    EXPECT_EQ(rdf(area_ + kMeter), 33.5f);
    EXPECT_EQ(coop_p2rec_ok, 1u);
}

TEST_F(CoopMeter, AnAreaInUseIsNeverWrittenAndNotedOnce) {
    struct Case {
        const char* what;
        // The zero test spans exactly the record's length: a value in its last word blocks the
        // mirror, a value one word later does not.
        uint32_t at;
        bool written;
    } cases[] = {
        {"the last word of the record's length taken", kCoopRecordBytes - 4, false},
        {"the first word beyond it taken", kCoopRecordBytes, true},
        {"the first word taken", 0, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        fresh();
        wr32(area_ + k.at, 0x00000100);
        put_image_float(kCoopRecordAt + kMeter, 12.0f);
        LogLines log;
        coop_exp_frame();
        // The second frame shows that the refusal holds and that its note is not repeated.
        coop_exp_frame();
        EXPECT_EQ(coop_p2rec_ok, k.written ? 1u : 0u);
        EXPECT_EQ(rdf(area_ + kMeter), k.written ? 12.0f : 0.0f);
        const std::string note = "[COOPEXP] HUD copy area " + hex_word(area_) + " not zero: no gauge for player 2\n";
        EXPECT_EQ(count_of(log.text(), note), k.written ? 0u : 1u) << log.text();
    }
}

TEST_F(CoopMeter, TheMirrorStopsOutsideCloneModeOrWithoutHim) {
    // A marker for his real character, whose address is known only at run time. It must differ
    // from 0 and 0xFFFF, which the table uses as themselves.
    constexpr uint32_t kHis = 1;
    struct Case {
        const char* what;
        int mode;
        uint32_t record, character;  // kHis: his own
    } cases[] = {
        {"mode 1", 1, kRecord, kHis},
        {"ally mode", 2, kRecord, kHis},
        {"no live record", 3, 0, kHis},
        {"his character 0xFFFF", 3, kRecord, 0xFFFF},
        {"no take-over", 3, kRecord, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        set_coop_mode(k.mode);
        coop_rec_addr = k.record;
        coop_p2 = k.character == kHis ? p2_ : k.character;
        // Set to 1 beforehand, so the 0 expected below proves that the frame cleared it.
        coop_p2rec_ok = 1;
        // With the area zeroed, a stray mirror would show as his 10.0 in the meter. It also lets
        // the restart after the loop pass the zero test.
        vavodo_fill(area_, 0, 1024);
        coop_exp_frame();
        EXPECT_EQ(coop_p2rec_ok, 0u);
        EXPECT_EQ(rdf(area_ + kMeter), 0.0f);
        coop_p2 = p2_;
        coop_rec_addr = kRecord;
    }
    set_coop_mode(3);
    coop_exp_frame();
    EXPECT_EQ(coop_p2rec_ok, 1u);
    EXPECT_EQ(rdf(area_ + kMeter), 10.0f);
}

TEST_F(CoopMeter, RecordSyncCopiesPlayerOnesRecordButHisOwnBytes) {
    set_switch("MK_COOP_RECSYNC", "1");
    for (uint32_t at = 0; at < kCoopRecordBytes; at += 4) {
        wr32(kRecord + at, 0x10000000u + at);
        put_image_word(kCoopRecordAt + at, 0x20000000u + at);
    }
    coop_exp_frame();
    for (uint32_t at = 0; at < kCoopRecordBytes; at += 4) {
        // Offsets of whole words, so his own bytes are 108 to 127 and 144 to 511. The rest is
        // taken from player 1.
        const bool his = (at >= 108 && at <= 124) || (at >= 144 && at <= 508);
        const uint32_t want = (his ? 0x20000000u : 0x10000000u) + at;
        ASSERT_EQ(image_word(kCoopRecordAt + at), want) << at;
        // The area already holds the synced values after one frame, so the sync comes before the
        // mirror.
        ASSERT_EQ(rd32(area_ + at), want) << at;
    }
    // Not while his bytes are the guest player's.
    put_image_word(kCoopRecordAt + 0, 0x20000000u);
    // With him as the guest player, the record at kRecord counts as his, and a sync would copy
    // from the wrong source. Word 0 would turn back to 0x10000000 if it ran.
    wr32(kPlayer, p2_);
    coop_exp_frame();
    EXPECT_EQ(image_word(kCoopRecordAt + 0), 0x20000000u);
}

TEST_F(CoopMeter, TheRecordDumpComesEvery2001Ms) {
    set_switch("MK_COOP_RECDUMP", "1");
    for (uint32_t i = 0; i < 26; i++) {
        wr32(kRecord + 4 * i, 0x100 + i);
        put_image_word(kCoopRecordAt + 4 * i, 0x200 + i);
    }
    // The 27th word, just past the 26 that are dumped. An overlong dump would print it and fail
    // the comparison.
    wr32(kRecord + 4 * 26, 0xBADBAD);
    put_image_word(kCoopRecordAt + 4 * 26, 0xBADBAD);
    std::string want = "[COOPREC] P1:";
    for (uint32_t i = 0; i < 26; i++) want += " " + hex_word(0x100 + i);
    want += "\n[COOPREC] P2:";
    for (uint32_t i = 0; i < 26; i++) want += " " + hex_word(0x200 + i);
    want += "\n";
    LogLines log;
    coop_exp_frame();  // 50000 ms since the dump stamp's 0
    now() += 2000;
    coop_exp_frame();
    now() += 1;
    coop_exp_frame();
    // Three frames, two dumps: the first at once, none after 2000 ms, the second after 2001.
    EXPECT_EQ(log.text(), want + want);
}

// --- the Perfect tests ----------------------------------------------------------

TEST_F(CoopMeter, ThePerfectTestsActAtTheirDelayAndEvery20s) {
    struct Case {
        const char* name;
        bool player2;
    } cases[] = {{"MK_COOP_TESTPERF1", false}, {"MK_COOP_TESTPERF2", true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        fresh();
        set_switch(k.name, "12000");  // the take-over was 10000 ms ago
        // Player 1's meter is read from guest memory and player 2's from the image, so one body
        // serves both switches.
        auto meter = [&] { return k.player2 ? image_float(kCoopRecordAt + kMeter) : rdf(kRecord + kMeter); };
        auto set_meter = [&](float v) {
            if (k.player2) put_image_float(kCoopRecordAt + kMeter, v);
            else wrf(kRecord + kMeter, v);
        };
        // 10000 + 1999 = 11999 ms since the take-over, one short of the delay. The next
        // millisecond reaches 12000 and acts.
        now() += 1999;
        coop_exp_frame();
        EXPECT_EQ(meter(), k.player2 ? 10.0f : 50.0f);
        now() += 1;
        LogLines log;
        coop_exp_frame();
        EXPECT_EQ(meter(), kBand + 0.5f);
        EXPECT_TRUE(log.has(k.player2 ? "[COOPEXP] test: player 2's meter set to 77.8 (glow "
                                      : "[COOPEXP] test: player 1's meter set to 77.8 (glow "))
            << log.text();
        EXPECT_EQ(rdf(kRecord + kMeter), k.player2 ? 50.0f : kBand + 0.5f);  // only his own meter
        // Moved off the target so that the next setting is visible. It comes 20000 ms after the
        // last one, not at 19999.
        set_meter(1.0f);
        now() += 19999;
        coop_exp_frame();
        EXPECT_EQ(meter(), 1.0f);
        now() += 1;
        coop_exp_frame();
        EXPECT_EQ(meter(), kBand + 0.5f);
    }
}

TEST_F(CoopMeter, ThePerfectTestsWaitWhileHisBytesAreLive) {
    // A delay of 0 is due at once, so what holds the test back below is the live player or the
    // missing take-over, not the time.
    set_switch("MK_COOP_TESTPERF1", "0");
    wr32(kPlayer, p2_);
    coop_exp_frame();
    EXPECT_EQ(rdf(kRecord + kMeter), 50.0f);
    wr32(kPlayer, p1_);
    const uint32_t t0 = coop_p2_t0;
    coop_p2_t0 = 0;  // before the take-over
    coop_exp_frame();
    EXPECT_EQ(rdf(kRecord + kMeter), 50.0f);
    coop_p2_t0 = t0;
    coop_exp_frame();
    EXPECT_EQ(rdf(kRecord + kMeter), kBand + 0.5f);
}

// --- the stuck-glow watch -------------------------------------------------------

TEST_F(CoopMeter, AGlowLeftUpAfterPerfectIsReportedAfter1001MsAtMostSixTimes) {
    const uint32_t t0 = coop_p2_t0;
    wr32(kGlowA, 0x00C0FFEE);
    wr32(kGlowNode, 0x00001234);
    wrf(kRecord + kPerfectLeft, 0.0f);
    wr32(p1_ + 0x408, 7);
    wr32(p1_ + 0x420, 0x421);
    wr32(p1_ + 0x424, 0x425);
    wr32(p1_ + 0x428, 0x429);
    wr32(p1_ + 0x110, 0x1000);
    now() += 1;  // odd: the first sight's stamp is the clock itself
    {
        LogLines log;
        coop_exp_frame();
        // Exactly 1000 ms after the first sight is still silent; the report needs more than that.
        now() += 1000;
        coop_exp_frame();
        EXPECT_EQ(log.text(), "");
    }
    now() += 1;
    LogLines log;
    for (int frame = 0; frame < 10; frame++, now() += 16) coop_exp_frame();
    // The loop has moved the clock on by 10 * 16 = 160 ms, so that is taken back to get the time
    // of the first report: 10000 + 1 + 1000 + 1 = 11002 ms after the take-over.
    const std::string first = "[GLOWSTUCK] P1 t " + std::to_string(clock() - 160 - t0) +
                              ": Perfect glow 00C0FFEE 00000000 (node 00001234) still up 1001 ms after his Perfect "
                              "ended; state 7, slots 00000421 00000425 00000429, +110 00001000\n";
    EXPECT_TRUE(log.has(first)) << log.text();
    EXPECT_EQ(count_of(log.text(), "[GLOWSTUCK] P1"), 6u);
    EXPECT_EQ(count_of(log.text(), "[GLOWSTUCK] P2"), 0u);
}

TEST_F(CoopMeter, TheGlowWatchStartsOverWhenThePerfectRunsOrTheGlowGoes) {
    wr32(kGlowB, 1);
    struct Step {
        float left;
        uint32_t glow;
        // Added to the clock before the frame runs. The amounts up to the last sighting are even,
        // which keeps the clock odd and each first-sight stamp exact.
        uint32_t advance;
        int reports;  // so far
    } steps[] = {
        {0.0f, 1, 0, 0},       // first sight
        {0.001f, 1, 900, 0},   // the Perfect runs: forgotten
        {-1.0f, 1, 16, 0},     // seen again
        {-1.0f, 0, 600, 0},    // the glow went: forgotten
        {-1.0f, 1, 400, 0},    // seen again
        {-1.0f, 1, 1000, 0},   // 1000 ms
        {-1.0f, 1, 1, 1},      // 1001 ms
    };
    int reports = 0;
    now() += 1;
    for (const Step& s : steps) {
        // Sightings start at 0, 916 and 1916 ms. If the lost glow had not been forgotten, the step
        // at 2916 would count 2000 ms from the second sighting and report too early.
        now() += s.advance;
        wrf(kRecord + kPerfectLeft, s.left);
        wr32(kGlowB, s.glow);
        LogLines log;
        coop_exp_frame();
        reports += static_cast<int>(count_of(log.text(), "[GLOWSTUCK] P1"));
        EXPECT_EQ(reports, s.reports) << log.text();
    }
}

TEST_F(CoopMeter, AGlowSeenTwiceInOneMillisecondIsNotStuck) {
    wr32(kGlowA, 1);
    // At 50000 the stamp is 50001, and the second frame's unsigned age wraps to 0xFFFFFFFF. Taken
    // as a plain number over 1000, it would report a glow that has just come up.
    ASSERT_EQ(clock() & 1u, 0u);  // the first sight's stamp lies one past the clock
    LogLines log;
    coop_exp_frame();
    coop_exp_frame();
    EXPECT_EQ(log.text(), "");
}

TEST_F(CoopMeter, PlayerTwosGlowIsReadFromHisBytesAgainstHisArea) {
    his_glow(0x00000ABC, 0);
    wr32(kGlowA, 0);  // player 1's is down
    wrf(area_ + kPerfectLeft, 0.0f);
    // Player 1's Perfect is still running. Were his time used for player 2's glow, the watch would
    // stay silent and the test would fail.
    wrf(kRecord + kPerfectLeft, 5.0f);
    wr32(p2_ + 0x408, 9);
    now() += 1;
    LogLines log;
    // Frames at 0, 600 and 1200 ms after the first sight, so the third is the one that reports,
    // with 1200 in its text.
    for (int i = 0; i < 3; i++, now() += 600) coop_exp_frame();  // his area mirrors his 0
    EXPECT_TRUE(log.has("[GLOWSTUCK] P2 t ")) << log.text();
    EXPECT_TRUE(log.has(": Perfect glow 00000ABC 00000000 (node 0000BEEF) still up 1200 ms after his Perfect ended; "
                        "state 9,"))
        << log.text();
    EXPECT_EQ(count_of(log.text(), "[GLOWSTUCK] P1"), 0u);
}

TEST_F(CoopMeter, TheGlowWatchIsOffWithTheSwitchBeforeTheTakeOverAndInHisContext) {
    struct Case {
        const char* what;
        const char* off;
        bool before_take_over, his_bytes_live;
    } cases[] = {
        {"MK_COOP_NOGLOWWATCH", "1", false, false},
        {"before the take-over", nullptr, true, false},
        {"his bytes live", nullptr, false, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        fresh();
        set_switch("MK_COOP_NOGLOWWATCH", k.off);
        if (k.before_take_over) coop_p2_t0 = 0;
        if (k.his_bytes_live) wr32(kPlayer, p2_);
        wr32(kGlowA, 1);
        LogLines log;
        // Frames at 0, 700, 1400 and 2100 ms: long enough for a running watch to report a glow
        // left up, so silence means it was off.
        for (int i = 0; i < 4; i++, now() += 700) coop_exp_frame();
        EXPECT_EQ(count_of(log.text(), "[GLOWSTUCK]"), 0u);
    }
}

}  // namespace VAVODO_TEST_FILE
