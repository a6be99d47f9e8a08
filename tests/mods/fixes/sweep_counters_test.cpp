// The sweep counters by weapon kind with their lines and summaries, the head
// log's one-time owner search (none found, or a planted owner matrix found
// and published) with its tip and target lines, and the combat event counters.
#include <string>

#include "mods/fixes/sweep_counters.h"
#include "troll_bench.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Feeds sweeps and combat events straight to the logging functions and checks both the counters
// they keep and the text they write. The fixture turns the sweep log on, and the tests add
// switches for the further kinds of line. Time comes from a clock the tests move by hand, so the
// limits on repeated lines can be hit to the millisecond. The owner search is driven by planting,
// or not planting, a matrix in an object that the weapon points to. Log lines are compared as
// exact text, so a change of wording or rounding fails here.
size_t count_of(const std::string& text, const std::string& piece) {
    size_t n = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) n++;
    return n;
}

// Builds an expected line with up to two numbers; a format that uses fewer simply ignores the
// rest. Text beyond 199 characters would be cut.
std::string format(const char* f, uint32_t a = 0, uint32_t b = 0) {
    char text[200];
    std::snprintf(text, sizeof text, f, a, b);
    return text;
}

class SweepCounters : public TrollBench {
protected:
    void SetUp() override {
        TrollBench::SetUp();
        set_switch("MK_SWEEPLOG", "1");
    }
    // Rewrites the kind of the one shared weapon and then reports a sweep with it, so the kind
    // stays set for later calls.
    void sweep_kind(uint32_t kind, double result) {
        wr32(weapon + fixes::weapon::kKind, kind);
        mk_sweep(record, result);
    }
    // The owner's placement at +0x200 of the troll, the weapon's word +0x100 on him.
    void plant_owner(float z = 0.0f) {
        const uint32_t m = troll + 0x200;
        // Elements 0, 5, 10 and 15 become 1, an identity matrix. The translation follows in
        // elements 12 to 14, at byte offsets 48, 52 and 56.
        for (uint32_t k = 0; k < 16; k++) wrf(m + 4 * k, k % 5 == 0 ? 1.0f : 0.0f);
        wrf(m + 48, 5.0f);
        wrf(m + 52, 1.0f);
        wrf(m + 56, z);
        wr32(weapon + 0x100, troll);
    }
};

TEST_F(SweepCounters, KindsCountedAndHits) {
    const struct {
        uint32_t kind;
        double result;
        // The cases share their counters and so depend on their order: the second case of kind 63
        // expects two sweeps because the first has left one. A result of 0 or more counts as a
        // hit, -1 as a miss.
        uint32_t sweeps, hits;  // of that kind afterwards (kinds past 63 not counted)
    } cases[] = {{0, -1.0, 1, 0}, {63, 0.0, 1, 1}, {63, 2.0, 2, 2}, {64, 0.0, 0, 0}, {70, 0.0, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        sweep_kind(c.kind, c.result);
        // The counters end at kind 63, so the arrays must not be indexed with 64 or 70.
        if (c.kind < 64) {
            EXPECT_EQ(sweep_counts().sweeps[c.kind], c.sweeps);
            EXPECT_EQ(sweep_counts().hits[c.kind], c.hits);
        }
    }
    uint32_t all = 0;
    for (uint32_t k = 0; k < 64; k++) all += sweep_counts().sweeps[k];
    // One sweep of kind 0 and two of kind 63; a sum of 3 shows that the two kinds past the end
    // were not added to another slot.
    EXPECT_EQ(all, 3u);
}

TEST_F(SweepCounters, NothingWithoutTheSwitch) {
    set_switch("MK_SWEEPLOG", nullptr);
    LogLines log;
    mk_sweep(record, 0.0);
    mk_cbev(victim, 22);
    // Slot 1 is looked at because the bench's weapon is of kind 1, as the id in the log lines of
    // the next test shows.
    EXPECT_EQ(sweep_counts().sweeps[1], 0u);
    EXPECT_EQ(sweep_counts().events[22], 0u);
    EXPECT_EQ(log.text(), "");
}

TEST_F(SweepCounters, SweepLinesSummariesAndTheThirdSwordSweep) {
    set_switch("MK_SWEEPT", "1");
    wr32(weapon + fixes::weapon::kModel, 0xABCD);
    // Two objects that point at each other and differ in the word at +4: 0x01000000 is listed,
    // 0x00FFFFFF, one less, is not.
    const uint32_t listed = guest_ram(0x10), other = guest_ram(0x10);
    wr32(weapon + 0x10, listed);
    wr32(listed, other);
    wr32(listed + 4, 0x01000000);
    wr32(weapon + 0x14, other);
    wr32(other, listed);
    wr32(other + 4, 0x00FFFFFF);
    LogLines log;
    mk_sweep(record, 0.0);
    // The sweeps fall at 50000, 50100, 50101 and 55101. A gap of exactly 100 is still too short
    // for a new [SWT] line, 101 is enough.
    now() += 100;
    mk_sweep(record, -1.0);
    now() += 1;
    mk_sweep(record, -1.0);
    now() += 5000;
    mk_sweep(record, -1.0);
    const std::string& text = log.text();
    EXPECT_EQ(count_of(text, "[SWT] "), 3u) << text;  // not at 50100
    EXPECT_TRUE(log.has(format("[SWT] 50000 id 1 w %08X model 0000ABCD res 0.00\n", weapon))) << text;
    EXPECT_TRUE(log.has(format("[SWT] 50101 id 1 w %08X model 0000ABCD res -1.00\n", weapon))) << text;
    EXPECT_EQ(count_of(text, "[SWP] sword res 00000000 key 00000000\n"), 1u) << text;
    EXPECT_TRUE(log.has(format("[SWP]   w+010 -> %08X (+4 01000000)\n", listed))) << text;
    EXPECT_EQ(count_of(text, "[SWP]   w+"), 1u) << text;
    EXPECT_EQ(count_of(text, "[SWP] id 1 sweeps 1 hits 1\n"), 1u) << text;
    // The second summary comes with the sweep at 55101, 5101 after the first one, and covers all
    // four sweeps.
    EXPECT_EQ(count_of(text, "[SWP] id 1 sweeps 4 hits 1\n"), 1u) << text;
    EXPECT_EQ(count_of(text, "[SWP] id "), 2u) << text;
}

TEST_F(SweepCounters, NoOwnerFoundOnceAndNoHeadLines) {
    set_switch("MK_HEADLOG", "1");
    LogLines log;
    // Three sweeps but one search: the failure is remembered as offset -2, and without an owner no
    // tip line can follow.
    for (int k = 0; k < 3; k++) mk_sweep2(record, victim, 0.0);
    EXPECT_EQ(count_of(log.text(), "[HEAD] no owner found\n"), 1u);
    EXPECT_EQ(count_of(log.text(), "[HEAD"), 1u) << log.text();
    EXPECT_EQ(sweep_counts().owner_offset, -2);
    EXPECT_EQ(s_hl_own, 0u);
}

TEST_F(SweepCounters, APlantedOwnerFoundAndPublished) {
    set_switch("MK_SLOTLOG", "1");
    plant_owner();
    LogLines log;
    mk_sweep2(record, victim, 0.0);
    mk_sweep2(record, victim, -1.0);
    EXPECT_TRUE(log.has(format("[HEAD] owner at weapon +100 (%08X), matrix +200\n", troll))) << log.text();
    EXPECT_EQ(count_of(log.text(), "[HEAD] owner"), 1u);
    EXPECT_EQ(s_hl_w, weapon);
    EXPECT_EQ(s_hl_own, troll);
    EXPECT_EQ(s_hl_mo, 0x200);
    // Angle in degrees and distance, seen from the owner at (5, 1). The victim's figures fit an
    // offset of (-5, -1): atan2 gives -168.7 and the length is 5.1. The tip's fit (-5, 3): 149.0
    // and 5.8.
    EXPECT_TRUE(log.has("[HEAD] tip 149 5.8 victim -169 5.1 hit 1\n")) << log.text();
    EXPECT_TRUE(log.has("[HEAD] tip 149 5.8 victim -169 5.1 hit 0\n")) << log.text();
    EXPECT_EQ(log.text().find("[HEADZ]"), std::string::npos);
}

TEST_F(SweepCounters, TheOwnerMatrixMustBeUprightAndNear) {
    set_switch("MK_HEADLOG", "1");
    plant_owner();
    // Only the x of the translation changes, from the accepted 5 to just over the limit, so
    // distance alone makes the search fail.
    wrf(troll + 0x200 + 48, 8.01f);  // more than 8 from the weapon
    LogLines log;
    mk_sweep2(record, victim, 0.0);
    EXPECT_TRUE(log.has("[HEAD] no owner found\n")) << log.text();
}

TEST_F(SweepCounters, TheTargetIsNoOwner) {
    set_switch("MK_HEADLOG", "1");
    plant_owner();
    LogLines log;
    // The planted owner is passed as the target, which rules it out although its matrix is good.
    mk_sweep2(record, troll, 0.0);
    EXPECT_TRUE(log.has("[HEAD] no owner found\n")) << log.text();
}

TEST_F(SweepCounters, HeightsAroundTheOwner) {
    set_switch("MK_HEADLOG", "1");
    set_switch("MK_HEADZ", "1");
    plant_owner(0.5f);
    LogLines log;
    mk_sweep2(record, victim, 0.0);
    // Heights are relative to the owner, who stands at 0.5, so things at height 0 read -0.5.
    EXPECT_TRUE(log.has("[HEADZ] hand -0.5 tip -0.5 victim -0.5\n")) << log.text();
}

TEST_F(SweepCounters, CombatEvents) {
    set_switch("MK_CBRARE", "1");
    place(victim, 1.0f, 2.0f, 3.0f);
    LogLines log;
    for (int k = 0; k < 7; k++) mk_cbev(victim, 22);
    mk_cbev(victim, 24);
    mk_cbev(victim, 63);
    // Event 63 is the last one counted. Neither 63 nor 64 writes a [CB] line, hence the total of
    // eight: seven for event 22 and one for 24.
    mk_cbev(victim, 64);
    EXPECT_EQ(sweep_counts().events[22], 7u);
    EXPECT_EQ(sweep_counts().events[63], 1u);
    const std::string& text = log.text();
    EXPECT_EQ(count_of(text, "[CB] ev 22 count "), 7u);
    EXPECT_TRUE(log.has("[CB] ev 24 count 1\n"));
    EXPECT_EQ(count_of(text, "[CB] ev "), 8u);
    // Seven events of the kind, but only six of these detailed lines.
    EXPECT_EQ(count_of(text, "[CBR] t 50000 ev 22 "), 6u) << text;
    EXPECT_TRUE(log.has(format("[CBR] t 50000 ev 22 obj %08X (#1) at 0.0 0.0 0.0 / 1.0 2.0 3.0 player 10.0 0.0\n",
                               victim)))
        << text;
    EXPECT_EQ(count_of(text, "[CBH] "), 1u);
    // The row is written with the first event, so it shows a single 1 at index 22 of its 32
    // columns and none of the later events.
    EXPECT_TRUE(log.has("[CBH] 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 1 0 0 0 0 0 0 0 0 0 \n")) << text;
}

}  // namespace
