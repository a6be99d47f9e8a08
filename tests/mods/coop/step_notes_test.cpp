// The step's notes: the stance multipliers read once a second from the
// current hero's record, the level experience history after the take-over,
// and the checkpoint watch of every slot.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "coop_test.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop/coop_step.h"
#include "mods/coop/coop_step_notes.h"
#include "runtime/guest_context.h"
#include "support/fake_fn.h"
#include "support/log_lines.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Record 3 lies 840 * 3 = 2520 bytes after the first one, at 0x004ABF70.
constexpr uint32_t kRecord = 0x004AB598 + 840 * 3;  // player 1's hero record
constexpr uint32_t kLevelExperience = 0x90;
constexpr uint32_t kCheckpoint = 0x001BB354;
constexpr uint32_t kScreen = 0x004AD050, kLevelNumber = 0x001BB2A4;

// Writes a float into a slot's saved byte image. Copying the bytes works at any offset, also one
// that is not aligned for a float.
void put_image_float(unsigned char* image, uint32_t at, float f) { std::memcpy(image + at, &f, 4); }

// The game's current-record query is faked and answers with a planted record. Its three
// multipliers stand in a row from +0x84, and the tests change them, the answer or the clock
// between reads.
class CoopStance : public CoopTest {
protected:
    void SetUp() override {
        CoopTest::SetUp();
        set_coop_mode(3);
        set_players(3);
        record_ = guest_ram(0x400);
        set_stance(1.2f, 0.8f, 1.0f);
        current_ = std::make_unique<FakeFn>(0x00098EE0, 0);
        // The answer is looked up at the time of the call, so a test can change it later without a
        // new fake.
        current_->body([this](const FakeCall&) { g_eax = answer_; });
        answer_ = record_;
    }
    void TearDown() override {
        current_.reset();
        CoopTest::TearDown();
    }
    void set_stance(float a, float b, float c) {
        wrf(record_ + 0x84, a);
        wrf(record_ + 0x88, b);
        wrf(record_ + 0x8C, c);
    }
    static void expect_stance(float a, float b, float c) {
        EXPECT_EQ(coop_stance[0], a);
        EXPECT_EQ(coop_stance[1], b);
        EXPECT_EQ(coop_stance[2], c);
    }

    uint32_t record_ = 0, answer_ = 0;
    std::unique_ptr<FakeFn> current_;
};

TEST_F(CoopStance, ReadOnceASecondAndLoggedOncePerSlot) {
    LogLines log;
    coop_stance_read();
    expect_stance(1.2f, 0.8f, 1.0f);
    ASSERT_EQ(current_->count(), 1u);
    set_stance(1.5f, 0.5f, 2.0f);
    now() += 1000;
    coop_stance_read();
    EXPECT_EQ(current_->count(), 1u) << "1000 ms are not more than a second";
    expect_stance(1.2f, 0.8f, 1.0f);
    now() += 1;
    coop_stance_read();
    EXPECT_EQ(current_->count(), 2u);
    expect_stance(1.5f, 0.5f, 2.0f);
    // Slot 0 has read at this very clock value. Slot 1 may still read because each slot keeps its
    // own time, and it logs the multipliers as they are now. Slot 0's second read logged nothing.
    coop_slot_set(1);  // player 3's step: his own time and his own line
    coop_stance_read();
    EXPECT_EQ(current_->count(), 3u);
    coop_slot_set(0);
    EXPECT_EQ(log.text(),
              "[COOPDMG] the stance multipliers: 1.200 0.800 1.000\n"
              "[COOPDMG] the stance multipliers: 1.500 0.500 2.000\n");
}

TEST_F(CoopStance, TheStepsClosingPhasesReadIt) {
    coop_closing_phases();
    expect_stance(1.2f, 0.8f, 1.0f);
}

TEST_F(CoopStance, TheCallKeepsTheRegistersAndComesFromTheHostSite) {
    g_eax = 0x11111111;
    g_ecx = 0x22222222;
    g_edx = 0x33333333;
    g_ebx = 0x44444444;
    g_esi = 0x55555555;
    g_edi = 0x66666666;
    const uint32_t esp = g_esp;
    current_->body([this](const FakeCall&) {
        g_eax = answer_;
        // The fake destroys these registers on purpose. The checks below can only pass if the
        // reader saves them and puts them back.
        g_ebx = g_esi = g_edi = g_edx = 0;
    });
    coop_stance_read();
    ASSERT_EQ(current_->count(), 1u);
    const FakeCall call = current_->recorded()[0];
    EXPECT_EQ(call.ra, 0x000D19A2u);
    // The call goes out with ecx 0 although the register held 0x22222222, and that value must be
    // there again afterwards.
    EXPECT_EQ(call.ecx, 0u);
    EXPECT_EQ(g_eax, 0x11111111u);
    EXPECT_EQ(g_ecx, 0x22222222u);
    EXPECT_EQ(g_edx, 0x33333333u);
    EXPECT_EQ(g_ebx, 0x44444444u);
    EXPECT_EQ(g_esi, 0x55555555u);
    EXPECT_EQ(g_edi, 0x66666666u);
    EXPECT_EQ(g_esp, esp);
    expect_stance(1.2f, 0.8f, 1.0f);
}

TEST_F(CoopStance, AnUnfilledOrMissingRecordKeepsTheLastMultipliers) {
    coop_stance_read();
    expect_stance(1.2f, 0.8f, 1.0f);
    struct Case {
        const char* what;
        uint32_t record;  // 0: the planted one
        float first;
    };
    const Case cases[] = {
        {"first multiplier 0", 0, 0.0f},
        {"first multiplier below 0", 0, -1.0f},
        {"no record", 0xFFFFFFFFu, 1.5f},
        {"below the valid range", 0x0000FFFFu, 1.5f},
        {"beyond the valid range", 0x88000000u, 1.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // 0xFFFFFFFF stands for an answer of 0, since 0 in the table already means the planted
        // record. Other values are handed back as they are.
        answer_ = c.record == 0xFFFFFFFFu ? 0 : c.record ? c.record : record_;
        // The other two multipliers are valid and differ from the kept ones, so taking over even
        // part of a refused record would show.
        set_stance(c.first, 3.0f, 3.0f);
        now() += 1001;
        const size_t before = current_->count();
        coop_stance_read();
        // The refusal comes after the call. The query is made in every case, and only its result
        // is dropped.
        EXPECT_EQ(current_->count(), before + 1);
        expect_stance(1.2f, 0.8f, 1.0f);
    }
    // Any multiplier above 0 is taken.
    answer_ = record_;
    set_stance(0.001f, 3.0f, 4.0f);
    now() += 1001;
    coop_stance_read();
    expect_stance(0.001f, 3.0f, 4.0f);
}

TEST_F(CoopStance, NotInsideAContext) {
    // A depth above 0 means a player's context is open. The read must turn back before the call
    // and before it notes the time, or the second read at the same clock value would be refused as
    // well.
    coop_depth = 1;
    coop_stance_read();
    coop_depth = 0;
    EXPECT_EQ(current_->count(), 0u);
    expect_stance(0.0f, 0.0f, 0.0f);
    coop_stance_read();
    EXPECT_EQ(current_->count(), 1u) << "the time was not taken by the refused read";
}

// --- the history and the checkpoint watch ---

class CoopProgressNotes : public CoopTest {
protected:
    void SetUp() override {
        CoopTest::SetUp();
        set_coop_mode(3);
        set_players(3);
        coop_rec_addr = kRecord;
        wr32(kLevelNumber, 7);
        wr32(kScreen, 6);
        // Slot 0 is player 2 with 10 level experience, slot 1 player 3 with 20. Each slot must be
        // live while it is written, because coop_s2 then holds that player's image.
        for (int s = 0; s < 2; s++) {
            px_[s] = plant_character(2.0f * static_cast<float>(s), 0, 1);
            take_by_hand(s, px_[s]);
            coop_slot_set(s);
            put_image_float(coop_s2, kCoopRecordAt + kLevelExperience, 10.0f * static_cast<float>(s + 1));
        }
        coop_slot_set(0);
        wrf(kRecord + kLevelExperience, 120.0f);
        // The checkpoint record: id 3 and words off their natural values.
        const uint32_t words[10] = {3, 0xFFFFFFFE, 17, 0x42F00000, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0};
        for (uint32_t i = 0; i < 10; i++) wr32(kCheckpoint + 4 * i, words[i]);
    }
    // The take-over time of slot `s`.
    static void taken_over(int s, uint32_t t0) {
        // The slot that was live is restored, so a test can set any slot's time without changing
        // where its next call runs.
        const int live = coop_slot_cur;
        coop_slot_set(s);
        coop_p2_t0 = t0;
        coop_slot_set(live);
    }
    // The first three words are printed as signed numbers, so 0xFFFFFFFE reads -2, and the next
    // six in hex. The tenth planted word does not appear.
    static std::string line(uint32_t id) {
        return "[CHECKPT] 0x1BB354: id " + std::to_string(id) +
               ", -2, 17 | 42F00000 000000A1 000000A2 000000A3 000000A4 000000A5 (screen 6, level 7)\n";
    }

    uint32_t px_[2] = {};
};

TEST_F(CoopProgressNotes, TheHistoryOnlyAfterTheTakeOver) {
    // The take-over time is still 0 here, and that keeps the history empty although the character
    // is already in the slot.
    coop_xph_history();
    EXPECT_EQ(coop_xph_n, 0);
    taken_over(0, 1001);
    coop_xph_history();
    ASSERT_EQ(coop_xph_n, 1);
    EXPECT_EQ(coop_xph[0].p1, 120.0f);
    EXPECT_EQ(coop_xph[0].px, 10.0f);
}

TEST_F(CoopProgressNotes, ANewCheckpointLoggedOncePerSlotAndKeptAfterTheTakeOver) {
    taken_over(0, 1001);  // player 2 took his twin over, player 3 not yet
    LogLines log;
    // Each slot looks twice at the same record. The second look must add nothing, and slot 1 must
    // log the record even though slot 0 has done so.
    for (int s : {0, 1, 0, 1}) {
        coop_slot_set(s);
        coop_ckpt_watch();
    }
    coop_slot_set(0);
    EXPECT_EQ(coop_ck_valid, 1);
    EXPECT_EQ(coop_ck_level, 7);
    EXPECT_EQ(coop_ck_p1, 120.0f);
    EXPECT_EQ(coop_ck_p2, 10.0f);
    int valid = -1;
    // Slot 1's mark is read without making the slot live. The start value -1 would show if nothing
    // had been copied.
    coop_slot_peek(1, &coop_ck_valid, &valid, sizeof valid);
    EXPECT_EQ(valid, 0) << "before his take-over nothing is kept";
    EXPECT_EQ(log.text(), line(3) +
                              "[CHECKPT] checkpoint: level experience player 1 120, player 2 10 kept for a reload\n" +
                              line(3));
}

TEST_F(CoopProgressNotes, EachOfTheFourWordsAloneIsAChange) {
    // The first watch only takes the planted record in as known, so that the changes below are the
    // sole cause of the lines.
    coop_ckpt_watch();
    for (uint32_t i = 0; i < 4; i++) {
        SCOPED_TRACE(i);
        const uint32_t at = kCheckpoint + 4 * i;
        // Flipping one bit is a change whatever the word held. The earlier words keep their
        // change, so each round differs from the last in one word only.
        wr32(at, rd32(at) ^ 0x100);
        LogLines log;
        coop_ckpt_watch();
        coop_ckpt_watch();
        EXPECT_EQ(count_of(log.text(), "[CHECKPT] 0x1BB354: "), 1u) << log.text();
    }
    // The words after the fourth are logged, not watched.
    wr32(kCheckpoint + 4 * 4, 0xB1);
    LogLines log;
    coop_ckpt_watch();
    EXPECT_EQ(log.text(), "");
}

TEST_F(CoopProgressNotes, AFreshSlotLogsANonzeroRecordOnceAndAnEmptyOneNever) {
    // A fresh slot remembers four zeros. An empty record equals that and is no news, while the id
    // 4 below differs in its first word and is logged once.
    for (uint32_t i = 0; i < 4; i++) wr32(kCheckpoint + 4 * i, 0);
    LogLines quiet;
    coop_ckpt_watch();
    EXPECT_EQ(quiet.text(), "");
    wr32(kCheckpoint, 4);
    LogLines log;
    coop_ckpt_watch();
    coop_ckpt_watch();
    EXPECT_EQ(count_of(log.text(), "[CHECKPT] 0x1BB354: id 4, 0, 0 | 00000000 "), 1u) << log.text();
}

}  // namespace VAVODO_TEST_FILE
