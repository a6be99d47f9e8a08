// The targeting state: the level-start reset against the whole block, the
// list-membership tests and the AimList test's second entry, the recent-
// target table's update over frames and the target weight.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "guest/targeting/targeting_bench.h"
#include "support/entry_probe.h"
#include "support/expected_report.h"
#include "support/guest_snapshot.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Runs guest routines by address against planted guest memory and checks the registers, words and
// bytes they leave. TargetingState covers the reset of the block from kBlock up to, not including,
// kBlockEnd, and the list scans, whose second entry takes its count from ecx. RecentTargets drives
// the update with a clock, attack slots and the player's new target, while a fake stands in for
// the actors' running test. TargetWeight sets up lists, brains, maps and distances before each
// call and reads the weight from the x87 stack. Inputs must be planted before the routine runs,
// and cases in one loop share the same memory, so each case rewrites what it depends on.
constexpr uint32_t kBlock = 0x00410EB8, kBlockEnd = 0x00411510;

// Adds nothing to the bench; it only gives these tests their own suite name.
class TargetingState : public TargetingBench {};

TEST_F(TargetingState, ResetWritesItsWordsAndNothingElse) {
    // 0x5A differs from every byte the reset should store, so a skipped write shows up as well as
    // a stray one.
    for (uint32_t a = kBlock; a < kBlockEnd; a++) wr8(a, 0x5A);
    GuestCallResult r = GuestCall(0x000575F0).pops(0).result(Result::Regs).run();
    EXPECT_EQ(r.eax, 0u);
    EXPECT_EQ(r.ecx, 1u);
    const struct {
        // Width matters as much as value: the one-byte entries must leave the three bytes after
        // them alone.
        uint32_t address, bytes, value;
    } written[] = {
        {0x411394, 4, 0}, {0x4114A4, 4, 0}, {0x41149C, 4, 0x40020000 /* 3.25 x 0.625 */}, {0x4114AC, 4, 0},
        {0x4110BC, 4, 0}, {0x4110B8, 4, 1}, {0x411244, 4, 0}, {0x4114BC, 1, 0}, {0x4114B8, 4, 0x40D00000 /* 6.5 */},
        {0x41134C, 4, 3}, {0x411240, 4, 0}, {0x411498, 4, 0}, {0x4114BD, 1, 0}, {0x411504, 4, 0},
        {0x4114A0, 1, 0}, {0x411248, 1, 1}, {0x411390, 4, 0}, {0x4114B0, 4, 0},
    };
    // One mark per byte of the block, set below for the bytes the reset owns.
    std::vector<bool> expected(kBlockEnd - kBlock, false);
    for (const auto& w : written) {
        EXPECT_EQ(w.bytes == 1 ? rd8(w.address) : rd32(w.address), w.value) << std::hex << w.address;
        // For 0x4114A0 with one byte only offset 0x5E8 is marked, so 0x4114A1 to 0x4114A3 must
        // still read 0x5A.
        for (uint32_t b = 0; b < w.bytes; b++) expected[w.address + b - kBlock] = true;
    }
    for (uint32_t a = kBlock; a < kBlockEnd; a++)
        if (!expected[a - kBlock]) {
            // ASSERT ends the test at the first changed byte; otherwise a wide overwrite would
            // print a line for each byte.
            ASSERT_EQ(rd8(a), 0x5A) << "changed: " << std::hex << a;
        }
}

// Both routines get the same cases, since they differ only in the list and the count word they
// read. Index 15 with count 15 is the bound: x is in memory but past the count. The counts
// 0xFFFFFFFF and 0x80000000 must find nothing although x stands first, so the count is taken as
// signed.
TEST_F(TargetingState, MembershipTestsScanBelowTheCount) {
    const uint32_t x = actor(), other = actor();
    const struct {
        uint32_t routine, list, count_word;
    } tests[] = {{0x00057670, targeting::kAimList, targeting::kAimListCount},
                 {0x000576A0, targeting::kAttackSlotList, targeting::kAttackSlotCount}};
    const struct {
        const char* what;
        uint32_t count;
        int at;  // where x stands, -1 nowhere
        bool found;
    } cases[] = {
        {"count 0, x first", 0, 0, false}, {"count 1, x first", 1, 0, true},  {"16, x last", 16, 15, true},
        {"15, x 16th", 15, 15, false},     {"16, no x", 16, -1, false},       {"negative, x first", 0xFFFFFFFF, 0, false},
        {"high bit, x first", 0x80000000, 0, false},
    };
    for (const auto& t : tests) {
        for (const auto& c : cases) {
            // Refills all sixteen places, so that an x left by the previous case cannot be found.
            for (uint32_t i = 0; i < 16; i++) wr32(t.list + 4 * i, other);
            if (c.at >= 0) wr32(t.list + 4 * c.at, x);
            wr32(t.count_word, c.count);
            GuestCallResult r = GuestCall(t.routine).args({x}).pops(0).result(Result::Al).run();
            // Only al carries the answer; the upper bytes of eax are masked off.
            EXPECT_EQ(r.eax & 0xFF, c.found ? 1u : 0u) << std::hex << t.routine << " " << c.what;
            // The count and the argument are still in ecx and edx on return, found or not.
            EXPECT_EQ(r.ecx, c.count) << c.what;
            EXPECT_EQ(r.edx, x) << c.what;
        }
    }
    // The second entry scans the count in ecx, not the AimList's.
    wr32(targeting::kAimList, other);
    // x stands at index 1. With the count word at 0 only ecx = 2 can reach it; with the word at 16
    // an ecx of 1 must stop before it.
    wr32(targeting::kAimList + 4, x);
    wr32(targeting::kAimListCount, 0);
    EXPECT_EQ(GuestCall(0x00057676).ecx(2).args({x}).pops(0).result(Result::Al).run().eax & 0xFF, 1u);
    wr32(targeting::kAimListCount, 16);
    EXPECT_EQ(GuestCall(0x00057676).ecx(1).args({x}).pops(0).result(Result::Al).run().eax, 0u);
    EXPECT_EQ(GuestCall(0x00057676).ecx(0xFFFFFFFF).args({x}).pops(0).result(Result::Al).run().eax, 0u);
}

// Runs the routine once from its start with a probe on the inner address, then enters at that
// address from the recorded state. Equal registers from both runs show that the second entry is
// the remainder of the same routine.
TEST_F(TargetingState, SecondEntryOfTheAimListTestIsTheTestAfterTheLoad) {
    const uint32_t x = actor();
    aim_list({actor(), actor(), x});
    const uint32_t top = 0x0119FF00;
    // Builds the stack a caller would leave: the argument first, then a return address on top of
    // it.
    auto from_start = [&](vavodo_fn f) {
        g_esp = top;
        vavodo_push32(x);
        vavodo_push32(0x00012345);
        f();
    };
    vavodo_gpr_snapshot whole{}, part{};
    {
        EntryProbe probe(0x00057676, 8);
        from_start(sub_00057670);
        whole = vavodo_save_gprs();
        // The snapshot read below means something only if the first run passed through the inner
        // entry.
        ASSERT_TRUE(probe.hit());
        EXPECT_EQ(probe.snapshot().gprs.ecx, 3u) << "ecx the count at the entry";
        EXPECT_EQ(probe.stack(0), 0x00012345u);
        EXPECT_EQ(probe.stack(1), x);
        // Spoils the registers the first run left, so that the second can match only through what
        // restore() puts back.
        g_eax = g_ecx = g_edx = 0x77777777;
        probe.restore();
        sub_00057676();
        part = vavodo_save_gprs();
    }
    EXPECT_EQ(whole.eax & 0xFF, 1u);
    EXPECT_EQ(part.eax, whole.eax);
    EXPECT_EQ(part.ecx, whole.ecx);
    EXPECT_EQ(part.edx, whole.edx);
    EXPECT_EQ(part.esp, whole.esp);
    // Two pushes take esp to top - 8 and the return pops one word, which leaves top - 4 with the
    // argument still there.
    EXPECT_EQ(whole.esp, top - 4) << "the caller removes the argument";
}

// The recent-target table.
class RecentTargets : public TargetingBench {
protected:
    void SetUp() override {
        TargetingBench::SetUp();
        // Answers in al alone, as the real test would, and keeps the rest of eax. The actor comes
        // in ecx, so one fake serves them all and says_no_ picks those that answer 0.
        running_.body([this](const FakeCall& c) { g_eax = (g_eax & ~0xFFu) | (says_no_.count(c.ecx) ? 0 : 1); });
    }
    // An actor whose slot +0xA0 runs the fake running test.
    uint32_t runner() {
        // The actor's first word is its vtable address, which is where the slot is replaced.
        const uint32_t a = actor();
        FakeVtable(rd32(a)).slot(0xA0, running_);
        return a;
    }
    void clock(float t) { wrf(targeting::kGameClock, t); }
    // Plants the table as the guest lays it out: eight bytes an entry, the actor's word and then
    // the time as a float. The count is set to match, so entries from an earlier call lie beyond
    // it.
    void hold(std::vector<std::pair<uint32_t, float>> entries) {
        for (uint32_t i = 0; i < entries.size(); i++) {
            wr32(targeting::kRecentTargets + 8 * i, entries[i].first);
            wrf(targeting::kRecentTargets + 8 * i + 4, entries[i].second);
        }
        wr32(targeting::kRecentTargetCount, static_cast<uint32_t>(entries.size()));
    }
    // Reads as many entries as the guest's own count says, so additions and removals both show.
    std::vector<std::pair<uint32_t, float>> held() const {
        std::vector<std::pair<uint32_t, float>> v;
        for (uint32_t i = 0; i < rd32(targeting::kRecentTargetCount); i++)
            v.push_back({rd32(targeting::kRecentTargets + 8 * i), rdf(targeting::kRecentTargets + 8 * i + 4)});
        return v;
    }
    void update() { GuestCall(0x000576D0).pops(0).result(Result::None).run(); }
    // The update takes the player's target from his brain; 0 stands for none.
    void new_target(uint32_t t) { wr32(brain(player()) + BrainField::kNewTarget, t); }

    FakeFn running_{0, 0};
    std::set<uint32_t> says_no_;
};

TEST_F(RecentTargets, NothingSeenNothingHeld) {
    attack_slots({});
    new_target(0);
    clock(10.0f);
    update();
    EXPECT_TRUE(held().empty());
}

// b is held from the start and only gets the new time. The first a is added after it, the second a
// finds that entry, and c is turned down by the running test, so the order is b, a.
TEST_F(RecentTargets, SightingsAreAddedOnceAndRefreshed) {
    const uint32_t a = runner(), b = runner(), c = runner();
    says_no_.insert(c);
    hold({{b, 1.0f}});
    attack_slots({a, b, a, c});
    new_target(0);
    clock(3.0f);
    update();
    EXPECT_EQ(held(), (std::vector<std::pair<uint32_t, float>>{{b, 3.0f}, {a, 3.0f}}));
    EXPECT_EQ(running_.calls.size(), 2u) << "a once, c once; b was held";
    EXPECT_EQ(running_.calls[0].ra, 0x000576D1u);
}

TEST_F(RecentTargets, EntriesExpireOnlyAfterTheirLife) {
    const uint32_t a = actor(), b = actor(), c = actor(), d = actor();
    attack_slots({});
    // No slots and no new target, so nothing is refreshed and the clock alone decides. At 10.0, a
    // (7.0 + 2.5 = 9.5) and c (8.5) go.
    new_target(0);
    // Life 2.5: 7.5 + 2.5 = 10 stays at 10, goes later; order kept on removal.
    hold({{a, 7.0f}, {b, 7.5f}, {c, 6.0f}, {d, std::numeric_limits<float>::quiet_NaN()}});
    clock(10.0f);
    update();
    ASSERT_EQ(held().size(), 2u);
    // Compares the actors only: a NaN time is unequal to itself, so comparing whole pairs would
    // fail even when d is kept.
    EXPECT_EQ(held()[0].first, b);
    EXPECT_EQ(held()[1].first, d) << "NaN never expires";
    // The next float above 10 is the smallest step that puts b past its life.
    clock(std::nextafter(10.0f, 11.0f));
    update();
    ASSERT_EQ(held().size(), 1u);
    EXPECT_EQ(held()[0].first, d);
}

TEST_F(RecentTargets, SixtyThreeHeldLeaveOnePlaceForThePlayersTarget) {
    std::vector<std::pair<uint32_t, float>> full;
    // The words 0x7000 and up are not actors; they only fill places. Time 5.0 lasts until 7.5, so
    // none expires at clock 6.0 and makes room.
    for (uint32_t i = 0; i < 63; i++) full.push_back({0x7000 + i, 5.0f});
    hold(full);
    const uint32_t newcomer = runner(), target = actor();
    // A sighting may fill the table only up to 63 entries; the 64th place is left to the player's
    // target, which is why newcomer is passed over and target gets in.
    attack_slots({newcomer});
    new_target(target);
    clock(6.0f);
    update();
    ASSERT_EQ(held().size(), 64u);
    EXPECT_EQ(held()[63].first, target);
    EXPECT_EQ(held()[63].second, 6.0f);
    EXPECT_EQ(running_.calls.size(), 1u) << "the test runs, the table has no room";
    // Full: a second new target finds no place, and nothing is written past the table.
    wr32(targeting::kRecentTargets + 64 * 8, 0x5A5A5A5A);
    // The clock has not moved, so no entry expires. The sentinel sits right after the 64th entry,
    // where a 65th would be written.
    new_target(actor());
    update();
    EXPECT_EQ(held().size(), 64u);
    EXPECT_EQ(rd32(targeting::kRecentTargets + 64 * 8), 0x5A5A5A5Au);
}

TEST_F(RecentTargets, ThePlayersNewTargetIsRefreshedWhenHeld) {
    const uint32_t target = actor();
    // Held twice on purpose: the entry at 1.0 takes the clock's 2.0 and no third one is appended.
    hold({{target, 1.0f}, {target, 2.0f}});
    attack_slots({});
    new_target(target);
    clock(2.0f);
    update();
    EXPECT_EQ(held(), (std::vector<std::pair<uint32_t, float>>{{target, 2.0f}, {target, 2.0f}}));
}

TEST_F(RecentTargets, AnUnresolvedRunningTestIsANo) {
    const uint32_t a = actor();
    // Plants a slot address that no function answers to. The update must report it, go on, and
    // leave the actor out.
    wr32(rd32(a) + 0xA0, 0x00C0FFEE);
    attack_slots({a});
    new_target(0);
    clock(1.0f);
    {
        // Scoped to the one update that is meant to produce the report.
        ExpectedReport lost("[ICALL]");
        update();
    }
    EXPECT_TRUE(held().empty());
}

// The target weight.
class TargetWeight : public TargetingBench {
protected:
    // The routine removes both arguments itself, hence the 8 bytes popped, and returns its result
    // in st0.
    double weight(uint32_t a, uint32_t b) {
        return GuestCall(0x00058A30).args({a, b}).pops(8).result(Result::X87).run().st0;
    }
};

TEST_F(TargetWeight, AfterThePlayerByListAndNearByMap) {
    ImagePlanter().f32(kFactoryKey, 40.0f);
    const uint32_t a = actor(), b = actor(), p = player();
    wr32(b + ActorField::kMapIndex, 3);
    wr32(p + ActorField::kMapIndex, 4);
    wrf(brain(b) + BrainField::kDistanceKey, 50.0f);
    const struct {
        const char* what;
        bool after_player, in_aim, in_slots, free, near, same_map;
        double w;
    } cases[] = {
        {"plain", false, true, true, false, true, true, 1.25 * 0.375},
        {"after, aim list", true, true, true, false, false, false, 3.5},
        {"after, slots", true, false, true, false, false, false, 2.75},
        {"after, neither", true, false, false, false, false, false, 1.25},
        {"after, aim, free", true, true, false, true, true, true, 1.25},
        {"near, other map", false, false, false, false, true, false, 1.25},
        {"after, aim, near", true, true, false, false, true, true, 3.5 * 0.375},
    };
    for (const auto& c : cases) {
        wr32(brain(b) + BrainField::kCurrentTarget, c.after_player ? p : a);
        // b stands second, so the scan has to go past the first entry.
        aim_list({actor(), c.in_aim ? b : actor()});
        attack_slots({c.in_slots ? b : actor()});
        wr8(brain(a) + BrainField::kFree, c.free ? 1 : 0);
        // 40.0 equals the planted limit and must not count as near; the comparison is strict.
        wrf(brain(b) + BrainField::kDistanceKey, c.near ? 39.0f : 40.0f);
        wr32(b + ActorField::kMapIndex, c.same_map ? 4 : 3);
        EXPECT_EQ(weight(a, b), c.w) << c.what;
    }
    // NaN distance key: not less.
    wrf(brain(b) + BrainField::kDistanceKey, std::numeric_limits<float>::quiet_NaN());
    // The last case left b on the player's map, so only the NaN keeps the factor 0.375 out.
    wr32(brain(b) + BrainField::kCurrentTarget, a);
    EXPECT_EQ(weight(a, b), 1.25);
    // A brainless aimer is not free.
    wr32(a + ActorField::kBrain, 0);
    // With its brain word at 0, a has no free flag to read, and the aim-list base must still
    // apply. The key is still NaN, so no factor comes in.
    wr32(brain(b) + BrainField::kCurrentTarget, p);
    aim_list({b});
    EXPECT_EQ(weight(a, b), 3.5);
}

TEST_F(TargetWeight, ThePlayerIsNeverNearHimself) {
    ImagePlanter().f32(kFactoryKey, 40.0f);
    const uint32_t a = actor(), p = player();
    wrf(brain(p) + BrainField::kDistanceKey, 1.0f);
    wr32(brain(p) + BrainField::kCurrentTarget, a);
    // His key 1.0 is below 40 and his map is his own, so the usual rule would give 1.25 x 0.375 =
    // 0.46875.
    EXPECT_EQ(weight(a, p), 1.25);
    wr32(brain(p) + BrainField::kCurrentTarget, p);
    attack_slots({p});
    aim_list({});
    EXPECT_EQ(weight(a, p), 2.75) << "only a brain that targets him";
}

}  // namespace
